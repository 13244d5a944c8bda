/*
 * Zelkon API databases: opening and closing, the platform handle, database properties; listing,
 * locating, creating, copying, deleting and compacting databases, and their full-text indexes.
 *
 * A database handle belongs to the thread that opened it; only that thread may use or close it
 * (another thread gets ZKFAIL_INVALID_HANDLE). Indexes, documents and listings opened through a
 * handle are closed with it. Every call reports its failure through ZKError. Plain C, usable
 * from C and C++.
 */
#ifndef ZKDATABASE_H
#define ZKDATABASE_H

#include <stdint.h>

#include "zkbase.h"   /* ZKSTATUS, ZKHANDLE, ZKAPI_EXPORT */
#include "zkvalues.h" /* ZKDATETIME */

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the database at `path` on `server`: a null or empty server, or the session's
 * local-server name (ZKSESSION_LOCAL_SERVER, compared in canonical form without regard to case),
 * is this machine; a server name holding "!" is a complete network prefix joined with the path;
 * any other name is canonicalised and reached through its network path. `flags`: ZKDBOPENF_
 * (others are ignored). The new record copies the session's options (ZKSESSION_ codes 5-9, 17,
 * 18, 21).
 * Gives:   *handle, a new handle (0 after a failure); close it with ZKDatabaseClose.
 * Fails:   ZKFAIL_NULL_PARAMETER (no path or handle), ZKFAIL_INVALID_DATABASE (nothing at the
 *          path, or a directory), ZKFAIL_OVERFLOW (network path too long), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseOpen(const char *server, const char *path, uint32_t flags,
                                     ZKHANDLE *handle);

/* Closes the handle: first its indexes, then its documents (saved with ZKDBCLOSEF_SAVE_DOCS,
 * else their changes discarded), its listings and a changed access control list (stored), then
 * the platform database (with its server session under ZKDBCLOSEF_DISCONNECT). The handle is
 * gone afterwards even when a step failed.
 * Fails:   ZKFAIL_INVALID_DATABASE, the first failure of a step (the ACL store's included). */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseClose(ZKHANDLE handle, uint32_t flags);

/* A new handle of the calling thread over the database behind `handle`, which may belong to any
 * thread. `copyOptions` non-zero copies the options of that record, zero takes those of the
 * session that owns it.
 * Gives:   *newHandle (0 after a failure); close it with ZKDatabaseClose.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_HANDLE (no such open database), a platform
 *          status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseReopen(ZKHANDLE handle, uint32_t copyOptions, ZKHANDLE *newHandle);

/* The platform's 16-bit database handle. The mode is one of the top two bits of `flags`:
 * 0x40000000 lends it (the library keeps owning it); 0x80000000, with ZKDBCLOSEF_ bits in the
 * low two bits, hands it over: the database handle is closed
 * as ZKDatabaseClose does, except that the platform database stays open and belongs to the
 * caller (who closes it with the platform's VSFDbClose).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_NO_ACTION (no mode or both),
 *          and on hand-over the close's failures (the platform handle is handed over all the
 *          same). */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseGetVantraHandle(ZKHANDLE handle, uint32_t flags,
                                                uint16_t *vantraHandle);

/* Reads a database property (ZKDATABASE_ codes 1 to 32; codes above 28 need interface version
 * 0x40000, code 32 needs 0x40106). `value` (any alignment) receives a 32-bit number or flag, an
 * 8-byte stamp (codes 15, 20-23, 27) or a NUL-terminated text: code 6 needs 128 bytes, 7 256,
 * 8 130 (66 for callers older than 0x20306), 9-11 128. Codes 6-8 give the server, path and title
 * as the session's first open of the database knew them; codes 9-11 read the database afresh.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_PROPERTY, a platform
 *          status (the value is then zero or empty). */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseGetProperty(ZKHANDLE handle, uint32_t code, void *value);

/* Changes a database property. Codes 1-5, 28, 29 and 32 change this handle's options only (flags
 * are stored as 0 or 1; code 28 stores 0 as 1); the others change the database. The title,
 * categories and template names (8-11) hold at most 127 characters together. Code 12 or 13
 * makes the form or view with that note id the default (0: none).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_PROPERTY,
 *          ZKFAIL_READONLY_PROPERTY (codes 6, 7, 19-27, 31), ZKFAIL_OVERFLOW (code 1 above
 *          ZKMAXLEN_SUMMARY_DATA, information text too long), ZKFAIL_INVALID_FORM or
 *          ZKFAIL_INVALID_VIEW (codes 12, 13: no note of that kind; the default stays), a
 *          platform status. A refused change leaves the property as it was. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseSetProperty(ZKHANDLE handle, uint32_t code, const void *value);

/* ---- Listing and locating databases ----
 * Server names: null, empty or the session's local-server name mean this machine. Text outputs
 * may be null; a given one is emptied first. Titles hold at most 127 characters and a NUL
 * (ZKMAXLEN_DATABASE_INFO bytes), server names and paths at most 255 (ZKMAXLEN_FILEPATH). */

/* Walks the databases and directories below `directory` (null or empty: the data directory) of
 * a server by `mode` (ZKLIST_). `kind` 0-8 chooses the files listed; `flags` ZKDBLISTF_ bits.
 * The listing is kept by the thread: further calls with the same arguments walk it, ZKLIST_FIRST
 * or other arguments make it afresh. `entryKind` receives 0 for a directory, 1 for a database
 * (which alone has a title). Below a given directory, without ZKDBLISTF_RECURSIVE, the path is
 * the entry's own name.
 * Fails:   ZKFAIL_ILLEGAL_ENUM (kind or mode), ZKFAIL_DATA_UNAVAIL (ZKLIST_CURRENT without a
 *          listing), ZKFAIL_END_OF_DATA, ZKFAIL_OVERFLOW (network path), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseList(const char *server, const char *directory, uint32_t kind,
                                     uint32_t flags, uint32_t mode, uint32_t *entryKind,
                                     char *title, char *path);

/* Walks the entries of a server's catalog ("CATALOG.VSF", by title) by `mode`; the catalog stays
 * open for the thread until ZKLIST_FIRST or another server. `entryServer` receives the server the
 * entry names (empty when none).
 * Fails:   ZKFAIL_INVALID_DATABASE (no catalog), ZKFAIL_ILLEGAL_ENUM, ZKFAIL_DATA_UNAVAIL,
 *          ZKFAIL_END_OF_DATA, a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseListCatalog(const char *server, uint32_t mode, char *entryServer,
                                            char *title, char *path);

/* Finds the path of the database titled `title` (compared without regard to case): in the
 * server's catalog, then among the files below `directory`, as `flags` (ZKDBSEARCHF_) allow.
 * `foundServer` receives the server the catalog names, else `server`.
 * Fails:   ZKFAIL_NULL_PARAMETER (no title or path), ZKFAIL_NO_ACTION (both searches left out),
 *          ZKFAIL_NOT_FOUND, a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseLocateByTitle(const char *server, const char *directory,
                                              const char *title, uint32_t flags, char *foundServer,
                                              char *path);

/* Finds the path of a database by its replica id: in the server's catalog, then below
 * `directory` (null: the data directory), as `flags` (ZKDBSEARCHF_) allow.
 * Fails:   ZKFAIL_NULL_PARAMETER (no replica id or path), ZKFAIL_NO_ACTION, ZKFAIL_NOT_FOUND,
 *          a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseLocateByReplicaid(const char *server, const char *directory,
                                                  const ZKDATETIME *replicaId, uint32_t flags,
                                                  char *foundServer, char *path);

/* ---- Creating, copying, deleting and compacting databases ---- */

/* Creates a database at `path`: from the template at `templatePath` (with its design, documents
 * and ACL), or new with a new ACL and a default view; either way with its design collection.
 * `title` and `categories` (null or empty: the template's) and, with ZKDBCREATEF_INHERIT, the
 * template's template name hold at most 127 characters together. `dbClass` 0 (by the file's
 * extension) to 13. The database is not opened for the caller.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_ILLEGAL_ENUM, ZKFAIL_OVERFLOW (nothing is created),
 *          ZKFAIL_NOT_FOUND (no template), ZKFAIL_DUPLICATE (the file exists and
 *          ZKDBCREATEF_OVERWRITE is not given: it is left alone), a platform status (what the
 *          call created is removed again; a file that existed before the call never is). */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseCreate(const char *server, const char *path, const char *title,
                                       const char *categories, const char *templateServer,
                                       const char *templatePath, uint32_t dbClass, uint32_t flags);

/* Deletes the database file.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE (no such file), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseDelete(const char *server, const char *path);

/* Copies the notes of the classes in `noteClasses` (0: none) changed after `since` (null: all)
 * into the destination; with ZKDBCOPYF_CREATE a missing destination is created (with a default
 * view unless views are copied, and a new ACL unless ZKDBCOPYF_ACL). ZKDBCOPYF_DBINFO takes the
 * source's information text, `title` (null or empty: none) retitles the destination,
 * ZKDBCOPYF_ACL copies the ACL and ZKDBCOPYF_REPLICA the replication settings with the replica
 * id. An existing destination is never deleted.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE (no source, or no destination without
 *          ZKDBCOPYF_CREATE), ZKFAIL_OVERFLOW (title too long), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseCopy(const char *sourceServer, const char *sourcePath,
                                     const char *targetServer, const char *targetPath,
                                     const char *title, uint32_t flags, uint32_t noteClasses,
                                     const ZKDATETIME *since);

/* Compacts a database of this machine, keeping every note. `statistics` (may be null; two
 * values) receives its size in bytes before and after.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_REMOTE_SERVER (another server: nothing is done),
 *          ZKFAIL_INVALID_DATABASE (no such file), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseCompact(const char *server, const char *path, uint32_t *statistics);

/* Builds or brings up to date the database's full-text index (`flags` ZKFTINDEXF_; `stopWords`
 * null or empty: none). `statistics` (may be null; four values) receives the documents added,
 * updated and deleted and the bytes indexed.
 * Fails:   ZKFAIL_INVALID_DATABASE, a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseCreateFTIndex(ZKHANDLE handle, uint32_t flags,
                                              const char *stopWords, uint32_t *statistics);

/* Removes the database's full-text index.
 * Fails:   ZKFAIL_INVALID_DATABASE, a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDatabaseDeleteFTIndex(ZKHANDLE handle);

#ifdef __cplusplus
}
#endif

#endif
