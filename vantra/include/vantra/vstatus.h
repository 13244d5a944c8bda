/* Error numbers of the platform (status & VERR_MASK). Each has a text in the platform's
   string table, read with OSLoadString(0, number, ...). Bits 8-13 of a number are its package.
   A family adds its numbers in its own block at the end of this file and one row per number at
   the end of the table in vantra/src/runtime/status_texts.cpp (a test checks every number). */
#ifndef VANTRA_VSTATUS_H
#define VANTRA_VSTATUS_H

#include "vantra/vtypes.h"

/* Operating-system and runtime package (0x01xx). */
#define VERR_NOEXIST 0x0103          /* file does not exist */
#define VERR_EXISTS 0x0104           /* file already exists */
#define VERR_MEMORY 0x0107           /* insufficient memory */
#define VERR_INVALID_HANDLE 0x0110   /* invalid or freed handle */
#define VERR_BAD_PARAM 0x0111        /* invalid argument */
#define VERR_BUFFER_SMALL 0x0112     /* output buffer too small */
#define VERR_NOT_INITIALIZED 0x0113  /* platform not initialised */
#define VERR_BAD_SETTING 0x0114      /* invalid settings variable name or value */
#define VERR_IO 0x0115               /* file input/output failed */
#define VERR_HANDLES_FULL 0x0116     /* no free handles */
#define VERR_TIME_INVALID 0x0117     /* invalid date or time */
#define VERR_NOT_LOCKED 0x0118       /* memory block is not locked */
#define VERR_CONVERT 0x0119          /* value cannot be converted */
#define VERR_BAD_NAME 0x011A         /* invalid distinguished name */
#define VERR_ODS_TYPE 0x011B         /* unknown canonical structure type */
#define VERR_LIST_ENTRY 0x011C       /* list entry number out of range */
#define VERR_NO_INI 0x01A5           /* settings file (VANTRA.INI) not found */

/* Database and note package (0x02xx). */
#define VERR_ITEM_NOT_FOUND 0x0222   /* item not found */
#define VERR_NOTE_NOT_FOUND 0x0227   /* note does not exist or was deleted */
#define VERR_NO_MODIFIED 0x023C      /* no notes modified since the given time */
#define VERR_NO_PRIVATE_VIEW 0x0246  /* no right to create a private view or folder */

/* Index and access control package (0x04xx). */
#define VERR_NOT_FOUND 0x0404        /* entry not found in index */
#define VERR_ACL_EXISTS 0x0423       /* name already in the access control list */
#define VERR_ACL_NO_ENTRY 0x0424     /* no such access control list entry */

/* Full-text package (0x0Fxx). */
#define VERR_FT_NOT_INDEXED 0x0F02   /* database has no full-text index */
#define VERR_FT_NO_MATCH 0x0F22      /* full-text search found nothing */

/* Memory handles, lists and ID tables (0x014x). */
#define VERR_LIST_TOO_BIG 0x0140     /* list would exceed 65535 bytes */
#define VERR_LIST_BAD 0x0141         /* memory block does not hold a valid list */
#define VERR_IDTABLE_BAD 0x0142      /* memory block does not hold a valid ID table */

/* Formulas and computation (0x05xx). */
#define VERR_FORMULA_SYNTAX 0x0500        /* formula syntax error */
#define VERR_FORMULA_UNKNOWN_FUNCTION 0x0501 /* unknown @function */
#define VERR_FORMULA_ARGUMENTS 0x0502     /* wrong number of arguments for an @function */
#define VERR_FORMULA_UNTERMINATED 0x0503  /* text constant not terminated */
#define VERR_FORMULA_TOO_COMPLEX 0x0504   /* formula too long or nested too deeply */
#define VERR_FORMULA_NUMBER 0x0505        /* number constant out of range */
#define VERR_FORMULA_INVALID 0x0506       /* not a valid compiled formula */
#define VERR_FORMULA_STEPS 0x0507         /* formula stopped: step limit reached */
#define VERR_FORMULA_MEMORY 0x0508        /* formula stopped: memory limit reached */
#define VERR_FORMULA_EVALUATION 0x0509    /* formula evaluation gave an error value */
#define VERR_FORMULA_RESULT_TOO_BIG 0x050A /* formula result too large */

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
#define VERR_ADDIN_SESSION 0x0150    /* an add-in session is already running in this process */
#define VERR_MQ_NOT_FOUND 0x0151     /* no message queue of that name exists */
#define VERR_MQ_EXISTS 0x0152        /* a message queue of that name already exists */
#define VERR_MQ_BAD_NAME 0x0153      /* invalid message queue name */
#define VERR_LIB_NOT_FOUND 0x0154    /* library not found */
#define VERR_LIB_LOAD 0x0155         /* library could not be loaded */
#define VERR_LIB_BAD_NAME 0x0156     /* invalid library name */

#endif
