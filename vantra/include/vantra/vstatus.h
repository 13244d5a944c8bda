/* Error numbers of the platform (status & VERR_MASK). Each has a text in the platform's
   string table, read with OSLoadString(0, number, ...). Bits 8-13 of a number are its package.
   A family adds its numbers in its own block at the end of this file and one row per number at
   the end of the table in vantra/src/runtime/status_texts.cpp (a test checks every number). */
#ifndef VANTRA_VSTATUS_H
#define VANTRA_VSTATUS_H

#include "vantra/vtypes.h"

/* Operating-system and runtime package (0x01xx). */
#define VERR_NOEXIST 0x0103         /* file does not exist */
#define VERR_EXISTS 0x0104          /* file already exists */
#define VERR_MEMORY 0x0107          /* insufficient memory */
#define VERR_INVALID_HANDLE 0x0110  /* invalid or freed handle */
#define VERR_BAD_PARAM 0x0111       /* invalid argument */
#define VERR_BUFFER_SMALL 0x0112    /* output buffer too small */
#define VERR_NOT_INITIALIZED 0x0113 /* platform not initialised */
#define VERR_BAD_SETTING 0x0114     /* invalid settings variable name or value */
#define VERR_IO 0x0115              /* file input/output failed */
#define VERR_HANDLES_FULL 0x0116    /* no free handles */
#define VERR_TIME_INVALID 0x0117    /* invalid date or time */
#define VERR_NOT_LOCKED 0x0118      /* memory block is not locked */
#define VERR_CONVERT 0x0119         /* value cannot be converted */
#define VERR_BAD_NAME 0x011A        /* invalid distinguished name */
#define VERR_ODS_TYPE 0x011B        /* unknown canonical structure type */
#define VERR_LIST_ENTRY 0x011C      /* list entry number out of range */
#define VERR_PROGRAM 0x011D         /* internal program error */
#define VERR_NO_INI 0x01A5          /* settings file (VANTRA.INI) not found */

/* Database and note package (0x02xx). */
#define VERR_ITEM_NOT_FOUND 0x0222  /* item not found */
#define VERR_NOTE_NOT_FOUND 0x0227  /* note does not exist or was deleted */
#define VERR_NO_MODIFIED 0x023C     /* no notes modified since the given time */
#define VERR_NO_PRIVATE_VIEW 0x0246 /* no right to create a private view or folder */

/* Index and access control package (0x04xx). */
#define VERR_NOT_FOUND 0x0404    /* entry not found in index */
#define VERR_ACL_EXISTS 0x0423   /* name already in the access control list */
#define VERR_ACL_NO_ENTRY 0x0424 /* no such access control list entry */

/* Full-text package (0x0Fxx). */
#define VERR_FT_NOT_INDEXED 0x0F02 /* database has no full-text index */
#define VERR_FT_NO_MATCH 0x0F22    /* full-text search found nothing */

/* Memory handles, lists and ID tables (0x014x). */
#define VERR_LIST_TOO_BIG 0x0140 /* list would exceed 65535 bytes */
#define VERR_LIST_BAD 0x0141     /* memory block does not hold a valid list */
#define VERR_IDTABLE_BAD 0x0142  /* memory block does not hold a valid ID table */

/* Formulas and computation (0x05xx). */
#define VERR_FORMULA_SYNTAX 0x0500           /* formula syntax error */
#define VERR_FORMULA_UNKNOWN_FUNCTION 0x0501 /* unknown @function */
#define VERR_FORMULA_ARGUMENTS 0x0502        /* wrong number of arguments for an @function */
#define VERR_FORMULA_UNTERMINATED 0x0503     /* text constant not terminated */
#define VERR_FORMULA_TOO_COMPLEX 0x0504      /* formula too long or nested too deeply */
#define VERR_FORMULA_NUMBER 0x0505           /* number constant out of range */
#define VERR_FORMULA_INVALID 0x0506          /* not a valid compiled formula */
#define VERR_FORMULA_STEPS 0x0507            /* formula stopped: step limit reached */
#define VERR_FORMULA_MEMORY 0x0508           /* formula stopped: memory limit reached */
#define VERR_FORMULA_EVALUATION 0x0509       /* formula evaluation gave an error value */
#define VERR_FORMULA_RESULT_TOO_BIG 0x050A   /* formula result too large */

/* Databases, notes and items (0x025x). */
#define VERR_DB_NOT_DATABASE 0x0250  /* file is not a database of this platform */
#define VERR_DB_DAMAGED 0x0251       /* database is damaged */
#define VERR_DB_IN_USE 0x0252        /* database is in use */
#define VERR_DB_PATH_OUTSIDE 0x0253  /* path leads outside the data directory */
#define VERR_DB_IS_DIRECTORY 0x0254  /* handle names a directory, not a database */
#define VERR_NOTE_CONFLICT 0x0255    /* note was saved by someone else since it was opened */
#define VERR_DB_BUSY 0x0256          /* database stayed locked by another process */
#define VERR_DB_FULL 0x0257          /* database or disk is full */
#define VERR_ITEM_TYPE 0x0258        /* item has the wrong type for this call */
#define VERR_ITEM_NAME 0x0259        /* invalid item name */
#define VERR_DB_NO_REPLICA 0x025A    /* no database with that replica id */
#define VERR_DB_NO_ENCRYPTION 0x025B /* local database encryption is not supported */
#define VERR_DB_STORAGE 0x025C       /* database storage failed */
#define VERR_DB_INFO_TOO_LONG 0x025D /* database information text too long */
#define VERR_DB_READONLY 0x025E      /* database file is read-only */
#define VERR_DB_NO_SERVER 0x025F     /* server not known */

/* Server add-in tasks, message queues and loaded libraries (0x015x). */
#define VERR_ADDIN_SESSION 0x0150 /* an add-in session is already running in this process */
#define VERR_MQ_NOT_FOUND 0x0151  /* no message queue of that name exists */
#define VERR_MQ_EXISTS 0x0152     /* a message queue of that name already exists */
#define VERR_MQ_BAD_NAME 0x0153   /* invalid message queue name */
#define VERR_LIB_NOT_FOUND 0x0154 /* library not found */
#define VERR_LIB_LOAD 0x0155      /* library could not be loaded */
#define VERR_LIB_BAD_NAME 0x0156  /* invalid library name */

/* Identities, keys and certificates (0x06xx). */
#define VERR_ID_BAD_PASSWORD 0x0601   /* wrong password for the ID file */
#define VERR_ID_BAD_FILE 0x0602       /* file is not a valid ID file */
#define VERR_ID_VERSION 0x0603        /* ID file or certificate format not supported */
#define VERR_ID_NOT_CERTIFIER 0x0604  /* ID is not a certifier */
#define VERR_ID_EXPIRED 0x0605        /* certificate expired or not yet valid */
#define VERR_ID_PASSWORD_SHORT 0x0606 /* password shorter than the required minimum */
#define VERR_ID_NO_ID 0x0607          /* no ID configured for this process */
#define VERR_ID_PASSWORD_FILE 0x0608  /* password file unreadable or open to other users */
#define VERR_ID_BAD_CERT 0x0609       /* certificate or certificate chain damaged or invalid */
#define VERR_ID_UNTRUSTED 0x060A      /* certificate not issued by a trusted certifier */
#define VERR_ID_BAD_SIGNATURE 0x060B  /* signature does not verify */
#define VERR_ID_NOT_RECIPIENT 0x060C  /* the ID has no key for this encrypted data */
#define VERR_ID_DECRYPT 0x060D        /* encrypted data damaged or wrong key */
#define VERR_ID_CERT_NOT_FOUND 0x060E /* no certificate for that name */
#define VERR_ID_CERT_AMBIGUOUS 0x060F /* several certificates for that name */
#define VERR_ID_CRYPTO 0x0610         /* cryptographic library failed */
#define VERR_ID_NAME_SCOPE 0x0611     /* name is not below the certifier's name */
#define VERR_ID_FILE_MISSING 0x0612   /* the ID file in use does not exist or cannot be read */

/* Access control lists and their enforcement (0x043x). */
#define VERR_ACL_DAMAGED 0x0430    /* memory block does not hold a valid access control list */
#define VERR_ACL_LEVEL 0x0431      /* access level out of range */
#define VERR_ACL_NAME 0x0432       /* ACL name empty or too long */
#define VERR_ACL_ROLE_INDEX 0x0433 /* role number out of range */
#define VERR_ACL_ROLE_NAME 0x0434  /* role name too long */
#define VERR_ACL_NAMES_LIST 0x0435 /* names list does not fit its block */
#define VERR_ACL_NO_ACCESS 0x0436  /* no access to the database */
#define VERR_ACL_NO_READ 0x0437    /* not authorised to read the note */
#define VERR_ACL_NO_CREATE 0x0438  /* not authorised to create the note */
#define VERR_ACL_NO_UPDATE 0x0439  /* not authorised to change the note */
#define VERR_ACL_NO_DELETE 0x043A  /* not authorised to delete the note */
#define VERR_ACL_NOT_MANAGER \
    0x043B /* only a Manager may change the ACL or the database as a whole */
#define VERR_ACL_NO_MANAGER 0x043C /* the ACL would give nobody Manager access */

/* Servers, network paths and replication (0x027x). */
#define VERR_NS_NO_PORT 0x0270        /* network port not known */
#define VERR_NS_UNREACHABLE 0x0271    /* server cannot be reached */
#define VERR_NS_LOCAL_SERVER 0x0272   /* this server cannot replicate with itself */
#define VERR_REPL_NOT_REPLICA 0x0273  /* databases are not replicas of each other */
#define VERR_SEARCH_FILE_CLASS 0x0274 /* unknown file class or a formula in a file search */

/* Attachments and database objects (0x028x). */
#define VERR_OBJECT_NOT_FOUND 0x0280   /* object does not exist */
#define VERR_OBJECT_RANGE 0x0281       /* offset or length outside the object or the memory block */
#define VERR_OBJECT_IN_USE 0x0282      /* object belongs to a note */
#define VERR_OBJECT_TOO_BIG 0x0283     /* object or file too large to store */
#define VERR_OBJECT_COMPRESSED 0x0284  /* object holds compressed attachment data */
#define VERR_OBJECT_BAD 0x0285         /* item value is not a valid object record */
#define VERR_ATTACH_DAMAGED 0x0286     /* attachment data damaged */
#define VERR_ATTACH_NOT_FILE 0x0287    /* attachment source is not a regular file */
#define VERR_ATTACH_DESTINATION 0x0288 /* destination file cannot be written */

/* Note signatures (0x062x). */
#define VERR_SIG_NOT_SIGNED 0x0620 /* note is not signed */
#define VERR_SIG_DAMAGED 0x0621    /* signature item damaged */
#define VERR_SIG_VERSION 0x0622    /* signature format not supported */
#define VERR_SIG_FUTURE 0x0623     /* signing time lies in the future */

/* View indexes (0x041x). */
#define VERR_VIEW_NO_INDEX 0x0410 /* the view has no stored index (opened with "do not create") */
#define VERR_VIEW_NOT_VIEW 0x0411 /* the note is not a view, folder or design collection */
#define VERR_VIEW_FORMAT 0x0412   /* the view's format items cannot be read */
#define VERR_VIEW_KEY 0x0413 /* the key table is malformed or has more keys than sorted columns */

/* View navigation and design-note lookup (0x044x). */
#define VERR_VIEW_POSITION 0x0440  /* collection position has a level that is not valid */
#define VERR_VIEW_NAVIGATOR 0x0441 /* unknown navigator */

/* Full text and folders (0x0F4x). */
#define VERR_FOLDER_NOT_FOLDER 0x0F40    /* note is not a folder */
#define VERR_FOLDER_SOURCE 0x0F41        /* source note is not a view or folder */
#define VERR_FOLDER_NAME 0x0F42          /* folder name empty, too long or holding a NUL */
#define VERR_FOLDER_NOT_DOCUMENT 0x0F43  /* note to put in a folder is not a document */
#define VERR_FT_QUERY_SYNTAX 0x0F44      /* full-text query is not valid */
#define VERR_FT_QUERY_TOO_COMPLEX 0x0F45 /* full-text query too long or nested too deeply */
#define VERR_FT_STOP_WORDS 0x0F46        /* stop-word file too large or not text */

/* Document encryption (0x063x). */
#define VERR_SEAL_NOT_SEALED 0x0630 /* note is not encrypted */
#define VERR_SEAL_DAMAGED 0x0631    /* encrypted items damaged */
#define VERR_SEAL_VERSION 0x0632    /* encrypted items' format not supported */
#define VERR_SEAL_OBJECT 0x0633     /* an attachment or object item cannot be encrypted */
#define VERR_SEAL_NO_KEY 0x0634     /* new sealed items on an encrypted note not decrypted */

/* Mail and routing (0x065x). */
#define VERR_MAIL_ITEM_NUMBER 0x0650     /* no mail header item has that number */
#define VERR_MAIL_BAD_VALUE 0x0651       /* mail header value of the wrong length or layout */
#define VERR_MAIL_NO_RECIPIENT 0x0652    /* the message names no recipient */
#define VERR_MAIL_NO_ADDRESS_BOOK 0x0653 /* the address book cannot be opened: mail waits */

/* Agents (0x066x). */
#define VERR_AGENT_NOT_AGENT 0x0660      /* note is not an agent */
#define VERR_AGENT_NO_CODE 0x0661        /* agent has neither a formula nor a native routine */
#define VERR_AGENT_DAMAGED 0x0662        /* agent's action or run information damaged */
#define VERR_AGENT_NO_SELECTION 0x0663   /* agent works on selected documents; none were given */
#define VERR_AGENT_NOT_REDIRECTED 0x0664 /* agent output not redirected to memory */
#define VERR_AGENT_BUSY 0x0665           /* run context in use by another run */
#define VERR_AGENT_OUTPUT_FULL 0x0666    /* agent output larger than the capture limit */
#define VERR_AGENT_NOT_OWNER 0x0667      /* private agent of another ID: only its owner runs it */

/* Server consoles (0x027A-0x027F). */
#define VERR_CONSOLE_REFUSED 0x027A /* server console is open to its own user only */
#define VERR_CONSOLE_UNKNOWN 0x027B /* server console does not know the command */
#define VERR_CONSOLE_NO_TASK 0x027C /* no add-in task of that name runs on the server */
#define VERR_CONSOLE_REPLY 0x027D   /* server console's reply damaged, too long or late */

/* Access to whole databases, limits of notes, damaged notes, formula contexts (0x06Cx). */
#define VERR_ACL_NOT_DESIGNER 0x06C0    /* only a Designer or Manager may do this to the database */
#define VERR_ITEM_TOO_BIG 0x06C1        /* item value larger than the item size limit */
#define VERR_SUMMARY_TOO_BIG 0x06C2     /* summary items of the note larger than the limit */
#define VERR_NOTE_TOO_MANY_ITEMS 0x06C3 /* note has more items than the limit */
#define VERR_NOTE_DAMAGED 0x06C4        /* note's stored items are damaged */
#define VERR_FORMULA_NOT_HERE 0x06C5    /* formula function not allowed where it runs */
#define VERR_NOTE_PRIVATE_OWNER 0x06C6  /* private design note must name the ID storing it alone */

/* Encrypted databases and sealed attachments (0x064x). */
#define VERR_DB_KEY_NOT_HELD 0x0640    /* database encrypted for other IDs: the ID in use has no key */
#define VERR_DB_NOT_ENCRYPTED 0x0641   /* database is not encrypted */
#define VERR_DB_KEY_SLOT_FULL 0x0642   /* database key cannot be sealed for that many IDs */
#define VERR_ATTACH_NO_KEY 0x0643      /* attachment is encrypted: no or the wrong document key */

#endif
