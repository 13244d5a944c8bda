/*
 * Zelkon API access control lists.
 *
 * Every database carries an access control list (ACL): names (people, servers, groups) with an
 * access level (0 No Access to 6 Manager), access flags (ZKACLF_) and up to ZKMAX_ROLE roles each,
 * the names of the roles, an administration server, a flag word and a history of changes.
 *
 * The calls on a database handle work on one copy of the ACL per handle: it is read the first
 * time a call needs it, changed in memory, and stored only when the handle is closed
 * (ZKDatabaseClose), which the platform refuses unless the ID in use has Manager access; the
 * close then reports the refusal and nothing is stored. ZKACLReset throws the copy and its
 * changes away. Names are passed to the platform in canonical form ("CN=Ann Lee/O=Org").
 *
 * A database handle belongs to the thread that opened it. Every call reports its failure through
 * ZKError. Plain C, usable from C and C++.
 */
#ifndef ZKACL_H
#define ZKACL_H

#include <stdint.h>

#include "zkbase.h" /* ZKSTATUS, ZKHANDLE, ZKAPI_EXPORT */

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the role bits of an entry: role n (1 to ZKMAX_ROLE) is bit (n - 1) % 8 of byte
 * (n - 1) / 8, bit 0 the lowest. */
#define ZKACL_ROLE_BYTES 10

/* One ACL entry. 276 bytes (274 in the Windows build, which packs public records). */
#if defined(_WIN32)
#pragma pack(push, 1)
#endif
typedef struct {
    char name[ZKMAXLEN_USER_NAME]; /* at most 255 characters */
    uint32_t level;                /* access level 0 to 6 */
    uint32_t flags;                /* ZKACLF_ bits */
    uint8_t roles[ZKACL_ROLE_BYTES];
} ZKACLENTRY;
#if defined(_WIN32)
#pragma pack(pop)
typedef char zkaclentry_size_check[sizeof(ZKACLENTRY) == 274 ? 1 : -1];
#else
typedef char zkaclentry_size_check[sizeof(ZKACLENTRY) == 276 ? 1 : -1];
#endif

/* Walks the entries by `mode` (ZKLIST_): ZKLIST_FIRST lists the ACL copy anew, other modes walk
 * the listing kept with the handle, which later changes do not alter.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_END_OF_DATA (past either end),
 *          ZKFAIL_DATA_UNAVAIL (ZKLIST_CURRENT before any listing), a platform status (the ACL
 *          cannot be read). The entry is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKACLList(ZKHANDLE database, uint32_t mode, ZKACLENTRY *entry);

/* Adds an entry: its name (leading blanks skipped, made canonical), level, flags (bits outside
 * the ZKACLF_ mask dropped) and roles.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_BAD_FORMAT (a blank name),
 *          ZKFAIL_ILLEGAL_ENUM (a level above 6), ZKFAIL_DUPLICATE (the name is in the ACL), a
 *          platform status (a malformed name). */
ZKAPI_EXPORT ZKSTATUS ZKACLAdd(ZKHANDLE database, const ZKACLENTRY *entry);

/* Deletes the entry of that name.
 * Fails:   ZKFAIL_NULL_PARAMETER (also an empty name), ZKFAIL_INVALID_DATABASE,
 *          ZKFAIL_NOT_FOUND, a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKACLDelete(ZKHANDLE database, const char *name);

/* Changes the fields ZKACLUPDATEF_ names of the entry `name` (null or empty: the entry named
 * entry->name) to those of `entry`; ZKACLUPDATEF_NAME renames it to entry->name (canonical).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_BAD_FORMAT (a rename without
 *          an old or a new name), ZKFAIL_ILLEGAL_ENUM (a level above 6), ZKFAIL_NO_ACTION (no
 *          ZKACLUPDATEF_ bit), ZKFAIL_NOT_FOUND, ZKFAIL_DUPLICATE (the new name is taken), a
 *          platform status. */
ZKAPI_EXPORT ZKSTATUS ZKACLUpdate(ZKHANDLE database, const char *name, const ZKACLENTRY *entry,
                                  uint32_t flags);

/* The access a person with `count` names would have: `names` holds them one after another, each
 * NUL-terminated, the person's own name first (made canonical and given back in entry->name),
 * then further names such as groups. A count of 0 gives the access of an unnamed person.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_OVERFLOW (a name over 255
 *          bytes), ZKFAIL_OUT_OF_MEMORY, a platform status. The entry is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKACLLookup(ZKHANDLE database, uint32_t count, const char *names,
                                  ZKACLENTRY *entry);

/* The name of role `role` (1 to ZKMAX_ROLE) into `buffer` (ZKMAXLEN_ROLE_NAME bytes); "" when
 * unnamed.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_OVERFLOW (a role number out of
 *          range), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKACLGetRoleName(ZKHANDLE database, uint32_t role, char *buffer);

/* Names role `role` (1 to ZKMAX_ROLE). A name of 15 bytes or more is stored without a character
 * that would run past its 15th byte; the caller's text is not changed.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_BAD_FORMAT (an empty name), ZKFAIL_OVERFLOW (a role
 *          number out of range, a name over 17 bytes), ZKFAIL_INVALID_DATABASE, a platform
 *          status. */
ZKAPI_EXPORT ZKSTATUS ZKACLSetRoleName(ZKHANDLE database, uint32_t role, const char *name);

/* 1 when the entry has role `role` (1 to ZKMAX_ROLE), else 0 (also for a role out of range).
 * A null entry reports ZKFAIL_NULL_PARAMETER in the calling thread and gives 0. */
ZKAPI_EXPORT uint32_t ZKACLGetRole(const ZKACLENTRY *entry, uint32_t role);

/* Gives the entry role `role` (1 to ZKMAX_ROLE) when `on` is not 0, else takes it away; returns
 * whether it had it (1 or 0). A role out of range changes nothing and gives 0; a null entry
 * reports ZKFAIL_NULL_PARAMETER in the calling thread and gives 0. */
ZKAPI_EXPORT uint32_t ZKACLSetRole(ZKACLENTRY *entry, uint32_t role, uint32_t on);

/* Throws away the handle's ACL copy with every change not stored; the next call reads the ACL
 * afresh. A kept listing (ZKACLList) stays.
 * Fails:   ZKFAIL_INVALID_DATABASE. */
ZKAPI_EXPORT ZKSTATUS ZKACLReset(ZKHANDLE database);

/* Reads an ACL property: ZKACL_ADMIN_SERVER, the administration server's name into `value`
 * (ZKMAXLEN_USER_NAME bytes; "" when none), or ZKACL_FLAGS, 0 or 1 into a uint32_t.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_PROPERTY, a platform
 *          status. */
ZKAPI_EXPORT ZKSTATUS ZKACLGetProperty(ZKHANDLE database, uint32_t code, void *value);

/* Sets an ACL property: ZKACL_ADMIN_SERVER from a text (made canonical; "" for none), or
 * ZKACL_FLAGS from a uint32_t (any value but 0 sets it); the ACL's other flag bits are kept.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_PROPERTY, a platform
 *          status. */
ZKAPI_EXPORT ZKSTATUS ZKACLSetProperty(ZKHANDLE database, uint32_t code, const void *value);

/* The ACL's history of changes as a text list (zkvalues.h layout), oldest first; null when there
 * is none. The list belongs to the handle: it stays valid until the next ZKACLGetHistoryLog on
 * the handle or its close, and the caller does not free it.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_BAD_FORMAT (a damaged history),
 *          ZKFAIL_OUT_OF_MEMORY, a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKACLGetHistoryLog(ZKHANDLE database, const void **list);

/* The access level and (when `flags` is not null) the ZKACLF_ flags the ID in use has to the
 * database as it is stored, whatever the handle's copy holds.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKACLGetAccessLevel(ZKHANDLE database, uint32_t *level, uint32_t *flags);

#ifdef __cplusplus
}
#endif

#endif
