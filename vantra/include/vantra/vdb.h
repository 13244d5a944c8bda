/* Databases: files below the data directory (the settings variable "Directory"), one SQLite file
   each, ".vsf" for databases and ".vtf" for templates. A path names a database relative to the
   data directory (a relative path can never leave it) or absolutely; '/' and '\' both separate
   components. A path naming a directory opens as a directory handle (mode VDB_MODE_DIRECTORY);
   the empty path names the data directory itself. Several handles and several processes may use
   one database at once; a handle sees what was saved through any other. Storage rules are
   described in docs/platform.md ("Databases, notes and items").
   Rules of every call below:
   Threads: any thread.
   Fails:   VERR_INVALID_HANDLE for a handle that names no open database (or ID table);
            VERR_BAD_PARAM for a required pointer that is NULL; VERR_MEMORY when memory runs out;
            a call that reads or writes the file also the store's statuses (VERR_DB_DAMAGED,
            VERR_IO, VERR_DB_FULL) and the refusals of the database's access control list. A
            failed call changes nothing it did not say it changes. */
#ifndef VANTRA_VDB_H
#define VANTRA_VDB_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Note classes (16-bit, one bit each). */
#define VNOTE_CLASS_DOCUMENT 0x0001
#define VNOTE_CLASS_INFO 0x0002   /* help-about */
#define VNOTE_CLASS_FORM 0x0004   /* forms and subforms */
#define VNOTE_CLASS_VIEW 0x0008   /* views, folders and navigators */
#define VNOTE_CLASS_ICON 0x0010   /* the icon note */
#define VNOTE_CLASS_DESIGN 0x0020 /* the design collection */
#define VNOTE_CLASS_HELP_INDEX 0x0080
#define VNOTE_CLASS_HELP 0x0100   /* help-using */
#define VNOTE_CLASS_FILTER 0x0200 /* agents */
#define VNOTE_CLASS_FIELD 0x0400  /* shared fields */
#define VNOTE_CLASS_REPLFORMULA 0x0800
#define VNOTE_CLASS_PRIVATE 0x1000 /* added to the class of a personal design note */
#define VNOTE_CLASS_DEFAULT 0x8000 /* the database's default note of its class */
#define VNOTE_CLASS_ALL 0x7FFF
#define VNOTE_CLASS_ALLNONDATA 0x7FFE

/* Special note ids: 0xFFFF0000 | class names the database's note of that class. */
#define VNOTEID_SPECIAL 0xFFFF0000u
#define VNOTEID_ICON 0xFFFF0010u
#define VNOTEID_DESIGN 0xFFFF0020u
/* Set in the ids of deleted notes (deletion stubs) in a modified-note table. */
#define VNOTEID_DELETED 0x80000000u

/* Database modes (VSFDbModeGet). */
#define VDB_MODE_DATABASE 1
#define VDB_MODE_DIRECTORY 2

/* Database classes: 0xFF00 + n. Creating with class 0 chooses by the file's extension: ".vtf"
   gives VDB_CLASS_TEMPLATE, anything else VDB_CLASS_DATABASE. Classes 0xFF00 to VDB_CLASS_LAST
   may be given. */
#define VDB_CLASS_BY_EXTENSION 0x0000
#define VDB_CLASS_DATABASE 0xFF01
#define VDB_CLASS_TEMPLATE 0xFF02
#define VDB_CLASS_LAST 0xFF0C

/* VSFDbCreateExtended options. VDB_CREATE_ENCRYPT makes a locally encrypted database: every page
   of the file and of its log is encrypted with a random database key, sealed for the ID in use
   (vdbcrypt.h). The strengths are kept and shown; all three use the same authenticated cipher
   (XChaCha20-Poly1305, 256-bit key), and 0 means strong. */
#define VDB_CREATE_ENCRYPT 0x0001
#define VDB_CREATE_MAX_SIZE 0x0004 /* enforce the maximum size (1-4 GB) */
#define VDB_ENCRYPT_SIMPLE 1
#define VDB_ENCRYPT_MEDIUM 2
#define VDB_ENCRYPT_STRONG 3

/* VSFDbOpenExtended options (accepted; the store needs no fixup and keeps its files consistent). */
#define VDB_OPEN_PURGE 0x0002
#define VDB_OPEN_FORCE_FIXUP 0x0008
#define VDB_OPEN_FIXUP_FULL_SCAN 0x0010
#define VDB_OPEN_FIXUP_NO_DELETE 0x0020
#define VDB_OPEN_CLUSTER_FAILOVER 0x0080
#define VDB_OPEN_DISCONNECT_ON_ERROR 0x0100
#define VDB_OPEN_NO_ERROR_LOG 0x0200

/* The information text: four parts (title, categories, template name, inherited template name)
   joined with '\n', trailing empty parts left out. The parts hold at most VDB_INFO_PARTS_MAX
   characters together and no '\n'; a buffer of VDB_INFO_SIZE bytes holds any joined text. */
#define VDB_INFO_TITLE 0
#define VDB_INFO_CATEGORIES 1
#define VDB_INFO_TEMPLATE 2
#define VDB_INFO_INHERITED_TEMPLATE 3
#define VDB_INFO_PARTS_MAX 127
#define VDB_INFO_SIZE 131 /* 127 characters of parts, 3 separators, NUL */

/* The build number written into every database this platform creates (VSFDbGetBuildVersion). It
   is a fourth-release build (119 or later): such databases hold every kind of design note this
   platform reads and runs, new-format agents among them. */
#define VDB_BUILD_VERSION 166

/* Replication settings: 20 bytes. */
typedef struct {
    TIMEDATE id;             /* the replica id */
    uint16_t flags;          /* VDB_REPL_ bits; bits 14-15 the priority */
    uint16_t cutoffInterval; /* days */
    TIMEDATE cutoff;
} DBREPLICAINFO;

#define VDB_REPL_DISABLE 0x0004
#define VDB_REPL_NO_DELETIONS 0x0010
#define VDB_REPL_HIDE_DESIGN 0x0020
#define VDB_REPL_NOT_IN_CATALOG 0x0040
#define VDB_REPL_DELETE_AT_CUTOFF 0x0080
#define VDB_REPL_ABSTRACT 0x0200
#define VDB_REPL_NOT_IN_BROWSE 0x0400
#define VDB_REPL_NO_BACKGROUND 0x0800
#define VDB_REPL_PRIORITY_SHIFT 14

/* Originator id: the note's universal id, then the sequence number and time of its last save
   (both advance on every save). */
typedef struct {
    UNID unid; /* note part = the note's creation stamp */
    uint32_t sequence;
    TIMEDATE sequenceTime;
} OID;

VANTRA_CHECK_SIZE(DBREPLICAINFO, 20);
VANTRA_CHECK_SIZE(OID, 28);

/* ---- Opening and closing ---- */

/* Opens a database, template or directory.
   Gives:   *db, a new handle (0 after a failure); close it with VSFDbClose.
   Fails:   VERR_NOEXIST (0x103) when nothing is at the path, VERR_DB_PATH_OUTSIDE for a relative
            path that leaves the data directory, VERR_DB_NOT_DATABASE for a file that is no
            database of this platform. */
VANTRA_API VSTATUS VSFDbOpen(const char *path, VHANDLE *db);

/* As VSFDbOpen. `options` (VDB_OPEN_ bits), `namesList` and `modifiedSince` are accepted and have
   no effect; `dataModified` and `designModified` (either may be NULL) receive the times of
   VSFDbModifiedTime (zero for a directory).
   Gives:   *db, a new handle (0 after a failure); close it with VSFDbClose.
   Fails:   as VSFDbOpen. */
VANTRA_API VSTATUS VSFDbOpenExtended(const char *path, uint16_t options, VHANDLE namesList,
                                     const TIMEDATE *modifiedSince, VHANDLE *db,
                                     TIMEDATE *dataModified, TIMEDATE *designModified);

/* A second, independent handle on the database (or directory) behind `db`.
   Gives:   *newDb, a new handle (0 after a failure); close it with VSFDbClose. */
VANTRA_API VSTATUS VSFDbReopen(VHANDLE db, VHANDLE *newDb);

/* Closes the handle. Notes opened through it stay usable until they are closed. The handle is
   gone afterwards. */
VANTRA_API VSTATUS VSFDbClose(VHANDLE db);

/* As VSFDbClose (a local database has no server session to end). */
VANTRA_API VSTATUS VSFDbCloseSession(VHANDLE db);

/* VDB_MODE_DATABASE or VDB_MODE_DIRECTORY. */
VANTRA_API VSTATUS VSFDbModeGet(VHANDLE db, uint16_t *mode);

/* ---- Creating, deleting, copying, compacting ---- */

/* Creates an empty database (no notes, a fresh replica id and database id). Missing directories
   on the way are created. `force` replaces an existing database (VERR_DB_IN_USE while any process
   has it open); without it an existing file gives VERR_EXISTS (0x104) and is left alone.
   Fails:   VERR_EXISTS, VERR_DB_IN_USE, VERR_DB_PATH_OUTSIDE. */
VANTRA_API VSTATUS VSFDbCreate(const char *path, uint16_t dbClass, VBOOL force);

/* As VSFDbCreate with options (VDB_CREATE_ bits), the encryption strength (0-3, only with
   VDB_CREATE_ENCRYPT) and, with VDB_CREATE_MAX_SIZE, the largest size in GB (1-4). An encrypted
   database needs an ID in use: VERR_ID_NO_ID (or the ID's own failure) without one. */
VANTRA_API VSTATUS VSFDbCreateExtended(const char *path, uint16_t dbClass, VBOOL force,
                                       uint16_t options, uint16_t encryptStrength,
                                       uint16_t maxSizeGB);

/* Deletes the database file.
   Fails:   VERR_NOEXIST when missing, VERR_DB_IN_USE while any process (this one included) has it
            open, VERR_DB_NOT_DATABASE for a file that is no database. */
VANTRA_API VSTATUS VSFDbDelete(const char *path);

/* Copies into `destination` every live note of `source` whose class is in `noteClassMask` and
   which was modified after `since` (the wildcard of TimeConstant: every note). Copies keep their
   universal ids and originator ids; a destination note with the same universal id is replaced.
   Deletion stubs are not copied. */
VANTRA_API VSTATUS VSFDbCopy(VHANDLE source, VHANDLE destination, TIMEDATE since,
                             uint16_t noteClassMask);

/* Copies one note of `source` into `destination`, keeping its universal id and originator id; a
   destination note with the same universal id is replaced. The database and replica ids are
   optional (NULL) and not used: the handles name the databases. Gives the note id in the
   destination and the note's class (each output may be NULL; 0 after a failure).
   Fails:   VERR_NOTE_NOT_FOUND (0x227) for a missing or deleted note, the statuses of
            VSFNoteOpen and VSFNoteUpdate (among them the access decisions of both databases). */
VANTRA_API VSTATUS VSFDbCopyNote(VHANDLE source, const TIMEDATE *sourceDbId,
                                 const TIMEDATE *sourceReplicaId, NOTEID noteId,
                                 VHANDLE destination, const TIMEDATE *destinationDbId,
                                 const TIMEDATE *destinationReplicaId, NOTEID *newNoteId,
                                 uint16_t *noteClass);

/* Compacts a database; `statistics` (may be NULL) receives its size in bytes before and after. */
VANTRA_API VSTATUS VSFDbCompact(const char *path, uint32_t options, uint32_t statistics[2]);

/* ---- Identity and information ---- */

/* The database id: 8 bytes, the same for every open of one database (its creation stamp). */
VANTRA_API VSTATUS VSFDbIDGet(VHANDLE db, TIMEDATE *dbId);

/* The information text into a buffer of VDB_INFO_SIZE bytes.
   Gives:   `buffer`, NUL-terminated. */
VANTRA_API VSTATUS VSFDbInfoGet(VHANDLE db, char *buffer);

/* Copies part `part` (VDB_INFO_ values) of an information text into `buffer` of `size` bytes:
   at most size - 1 characters and a NUL. A missing part gives "". */
VANTRA_API VSTATUS VSFDbInfoParse(const char *info, uint16_t part, char *buffer, uint16_t size);

/* Replaces part `part` of the information text in `info` (a buffer of VDB_INFO_SIZE bytes).
   VERR_DB_INFO_TOO_LONG when the parts would hold more than VDB_INFO_PARTS_MAX characters,
   VERR_BAD_PARAM for a text holding '\n'; the text is then unchanged.
   Fails:   VERR_DB_INFO_TOO_LONG, VERR_BAD_PARAM. */
VANTRA_API VSTATUS VSFDbInfoModify(char *info, uint16_t part, const char *text);

/* Stores the information text in the database (checked as VSFDbInfoModify checks). */
VANTRA_API VSTATUS VSFDbInfoSet(VHANDLE db, const char *info);

/* The replication settings. Setting them takes effect at once for every handle and process
   (VSFDbLocateByReplicaID finds the database under its new replica id). */
VANTRA_API VSTATUS VSFDbReplicaInfoGet(VHANDLE db, DBREPLICAINFO *info);
VANTRA_API VSTATUS VSFDbReplicaInfoSet(VHANDLE db, const DBREPLICAINFO *info);

/* The database class (0xFF00 + n). */
VANTRA_API VSTATUS VSFDbClassGet(VHANDLE db, uint16_t *dbClass);

/* The last save or deletion of a document (data) and of any other note (design); the database's
   creation stamp while there was none. Either output may be NULL. */
VANTRA_API VSTATUS VSFDbModifiedTime(VHANDLE db, TIMEDATE *dataModified, TIMEDATE *designModified);

/* Bytes the database file takes and bytes of it that are free (reclaimed by VSFDbCompact). */
VANTRA_API VSTATUS VSFDbSpaceUsage(VHANDLE db, uint32_t *allocated, uint32_t *freeBytes);

/* The build number of the platform that created the database; VDB_BUILD_VERSION for a
   directory handle. */
VANTRA_API VSTATUS VSFDbGetBuildVersion(VHANDLE db, uint16_t *build);

/* The note id of the database's special note: `classIndex` is VNOTE_CLASS_DEFAULT | one class
   bit (0x8004 the default form, 0x8008 the default view, 0x8010 the icon note, 0x8020 the design
   collection).
   Gives:   *noteId (0 after a failure).
   Fails:   VERR_NOTE_NOT_FOUND (0x227) when the database has none, VERR_BAD_PARAM for any other
            class index. */
VANTRA_API VSTATUS VSFDbGetSpecialNoteID(VHANDLE db, uint16_t classIndex, NOTEID *noteId);

/* Finds a database or template with the replica id below the directory of a directory handle,
   or below the data directory for a database handle. The path (relative to the data directory
   when below it, else absolute) goes to `path` (`size` bytes).
   Fails:   VERR_DB_NO_REPLICA when there is none, VERR_BUFFER_SMALL when the path does not fit. */
VANTRA_API VSTATUS VSFDbLocateByReplicaID(VHANDLE db, const TIMEDATE *replicaId, char *path,
                                          uint16_t size);

/* ---- Notes of a database ---- */

/* A new originator id: a new universal id whose note part is the current stamp, sequence 0. */
VANTRA_API VSTATUS VSFDbGenerateOID(VHANDLE db, OID *oid);

/* The originator id, last modification and class (default bit included) of a note; outputs may be
   NULL.
   Fails:   VERR_NOTE_NOT_FOUND (0x227) for note id 0, an unknown id or a deleted note. */
VANTRA_API VSTATUS VSFDbGetNoteInfo(VHANDLE db, NOTEID noteId, OID *oid, TIMEDATE *modified,
                                    uint16_t *noteClass);

/* As VSFDbGetNoteInfo, found by universal id; also gives the note id.
   Fails:   VERR_NOTE_NOT_FOUND for a universal id of no live note. */
VANTRA_API VSTATUS VSFDbGetNoteInfoByUNID(VHANDLE db, const UNID *unid, NOTEID *noteId, OID *oid,
                                          TIMEDATE *modified, uint16_t *noteClass);

/* A new ID table (caller frees it with IDDestroyTable) of the notes of the classes in
   `noteClassMask` saved or deleted after `since` (the wildcard: all); deleted notes appear with
   VNOTEID_DELETED set. `until` receives the stamp to pass as `since` next time: nothing saved
   later is missed and nothing before it is given again.
   Gives:   *table, a new ID table (0 after a failure); destroy it with IDDestroyTable.
   Fails:   VERR_NO_MODIFIED (0x23C), with no table, when there is none. */
VANTRA_API VSTATUS VSFDbGetModifiedNoteTable(VHANDLE db, uint16_t noteClassMask, TIMEDATE since,
                                             VHANDLE *table, TIMEDATE *until);

/* Deletes every note of the ID table in one transaction (`flags` as VSFNoteDelete); ids of
   notes that do not exist are passed over. */
VANTRA_API VSTATUS VSFDbDeleteDadid(VHANDLE db, VHANDLE table, uint16_t flags);

VANTRA_EXTERN_C_END

#endif
