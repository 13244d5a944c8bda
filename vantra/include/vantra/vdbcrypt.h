/* Locally encrypted databases. Every call is thread-safe.

   A database created with VDB_CREATE_ENCRYPT (VSFDbCreateExtended) holds no clear text: every
   page of its file and of its write-ahead log is encrypted (XChaCha20-Poly1305) with a random
   database key, and the temporary files SQLite makes for it are encrypted with keys that live
   only as long as the files. The database key is sealed for the ID that created the database and
   for the further IDs a Manager names; any of those IDs, as the ID in use, opens the database as
   any other. Another ID gets VERR_DB_KEY_NOT_HELD, a process without an ID VERR_ID_NO_ID, and the
   file is left as it was. Notes, views, full text, replication, copies and compaction work on an
   encrypted database as on any other; a copy is encrypted only when its new database was
   created so. */
#ifndef VANTRA_VDBCRYPT_H
#define VANTRA_VDBCRYPT_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* What VSFDbEncryptionInfo gives (host order). */
typedef struct {
    uint16_t encrypted; /* 1 for an encrypted database, else 0 (and the other fields 0) */
    uint16_t strength;  /* VDB_ENCRYPT_SIMPLE, _MEDIUM or _STRONG as created */
    uint16_t idCount;   /* IDs the database key is sealed for */
    uint16_t reserved;  /* 0 */
} VDBENCRYPTIONINFO;

/* Whether the database is encrypted, and for how many IDs.
   Fails:   VERR_DB_IS_DIRECTORY for a directory handle. */
VANTRA_API VSTATUS VSFDbEncryptionInfo(VHANDLE db, VDBENCRYPTIONINFO *info);

/* Seals the database key also for `name` (a person or server; its certificate comes from the
   address book or the certs folder and must verify against the ID in use's organisation, as for
   document encryption). Needs Manager access. Adding an ID the key is already sealed for changes
   nothing. The new list of IDs is written beside the old one and takes over in one step.
   Fails:   VERR_DB_NOT_ENCRYPTED, VERR_ACL_NOT_MANAGER, VERR_ID_CERT_NOT_FOUND,
            VERR_ID_UNTRUSTED, VERR_DB_KEY_SLOT_FULL (about 270 IDs). */
VANTRA_API VSTATUS VSFDbEncryptionAddID(VHANDLE db, const char *name);

VANTRA_EXTERN_C_END

#endif
