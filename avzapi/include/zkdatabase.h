/*
 * Zelkon API databases: opening and closing, the platform handle, and database properties.
 *
 * A database handle belongs to the thread that opened it; only that thread may use or close it
 * (another thread gets ZKFAIL_INVALID_HANDLE). Indexes, documents and listings opened through a
 * handle are closed with it. Every call reports its failure through ZKError. Plain C, usable
 * from C and C++.
 */
#ifndef ZKDATABASE_H
#define ZKDATABASE_H

#include <stdint.h>

#include "avzapi.h" /* ZKSTATUS, ZKHANDLE, ZKAPI_EXPORT */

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

#ifdef __cplusplus
}
#endif

#endif
