/* Access control lists (ACLs). Every database may carry one: entries {name, access level 0-6,
   access flags, 80 role bits}, the names of the 80 roles, the name of the administration server,
   a flag word and a history of changes.

   An ACL lives in a memory handle as one self-contained, position-independent block (layout in
   docs/platform.md, "Access control lists"), so it can be copied, stored and read back as it is.
   The ACL calls work on such a handle; VSFDbReadACL gives a private, modifiable copy of a
   database's ACL and VSFDbStoreACL writes one back. Whoever receives an ACL handle frees it with
   OSMemFree. A block that is not a valid ACL is refused with VERR_ACL_DAMAGED and never changed.

   Names are compared without regard to ASCII case, each side in canonical form when it is a
   distinguished name. Every call is thread-safe. */
#ifndef VANTRA_VACL_H
#define VANTRA_VACL_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Access levels: a higher level grants everything a lower one does. */
#define ACL_LEVEL_NOACCESS 0
#define ACL_LEVEL_DEPOSITOR 1 /* create documents, read none */
#define ACL_LEVEL_READER 2
#define ACL_LEVEL_AUTHOR 3 /* change documents that name them in an Authors item */
#define ACL_LEVEL_EDITOR 4
#define ACL_LEVEL_DESIGNER 5
#define ACL_LEVEL_MANAGER 6
#define ACL_LEVEL_HIGHEST 6

/* Entry flags (16-bit); only the bits of ACL_FLAGS_MASK are kept. */
#define ACL_FLAG_AUTHOR_NOCREATE 0x0001 /* an Author who may not create documents */
#define ACL_FLAG_SERVER 0x0002
#define ACL_FLAG_NODELETE 0x0004        /* may not delete documents */
#define ACL_FLAG_CREATE_PRAGENT 0x0008  /* may create private agents */
#define ACL_FLAG_CREATE_PRFOLDER 0x0010 /* may create private views and folders */
#define ACL_FLAG_PERSON 0x0020
#define ACL_FLAG_GROUP 0x0040
#define ACL_FLAG_CREATE_FOLDER 0x0080 /* may create shared folders */
#define ACL_FLAG_CREATE_SCRIPT_AGENT 0x0100
#define ACL_FLAG_ADMIN_SERVER 0x8000
#define ACL_FLAGS_MASK 0x81FF

/* ACLUpdateEntry: which fields to change. */
#define ACL_UPDATE_NAME 0x0001
#define ACL_UPDATE_LEVEL 0x0002
#define ACL_UPDATE_ROLES 0x0004
#define ACL_UPDATE_FLAGS 0x0008
#define ACL_UPDATE_ALL 0x000F

/* Roles: role index i (0-79) is bit i % 8 of byte i / 8 (role number n = index + 1). */
#define ACL_ROLE_COUNT 80
#define ACL_ROLE_BYTES 10
#define ACL_ROLE_NAME_MAX 17  /* bytes of a role name */
#define ACL_ROLE_NAME_SIZE 18 /* buffer for a role name with its NUL */

typedef struct {
    uint8_t bits[ACL_ROLE_BYTES];
} ACL_ROLES;

#define ACL_ROLE_IS_SET(roles, index) (((roles)->bits[(index) / 8] >> ((index) % 8)) & 1)

/* Entry names, the administration server's name and the names of a names list: at most
   ACL_NAME_MAX bytes; buffers that receive one hold ACL_NAME_SIZE bytes. */
#define ACL_NAME_MAX 255
#define ACL_NAME_SIZE 256

/* The entry that gives the access of everyone no other entry names. */
#define ACL_DEFAULT_NAME "-Default-"

/* A names list (ACLLookupAccess): a memory block of ACL_NAMES_HEADER_SIZE bytes of header whose
   first 16-bit field (host order) is the name count n (the other header bytes 0), then n
   NUL-terminated names, the first the person's canonical name, the others further names of the
   same person (alternate names, groups). n = 0 asks for the access of an unnamed user. */
#define ACL_NAMES_HEADER_SIZE 16

/* The history keeps the newest ACL_HISTORY_MAX changes. */
#define ACL_HISTORY_MAX 100

/* Called once per entry by ACLEnumEntries, in the ACL's order: ACL_DEFAULT_NAME first, then the
   other names in ascending order without regard to ASCII case. `name` is NUL-terminated; name
   and roles are valid during the call only. A non-zero result ends the walk and is returned by
   ACLEnumEntries. The callback may change the ACL; the walk goes over the entries as they were
   when it started. */
typedef VSTATUS (*ACLENTRYPROC)(void *context, const char *name, uint16_t level,
                                const ACL_ROLES *roles, uint16_t flags);

/* ---- The ACL in memory ---- */

/* A new ACL for a new database: the ID in use (when it has a name) as Manager and
   ACL_DEFAULT_NAME with No Access; without a named ID, ACL_DEFAULT_NAME as Manager, so the
   creator can always manage its database. No role names, no administration server, flags 0, no
   history. An ID in use that cannot be read fails the call with the identity's status. */
VANTRA_API VSTATUS ACLCreate(VHANDLE *acl);

/* Calls `callback` for every entry (see ACLENTRYPROC). */
VANTRA_API VSTATUS ACLEnumEntries(VHANDLE acl, ACLENTRYPROC callback, void *context);

/* Adds an entry. The name is stored in canonical form (VERR_BAD_NAME for a malformed
   distinguished name, VERR_ACL_NAME when empty or over ACL_NAME_MAX bytes); `roles` may be NULL
   (no roles); flags outside ACL_FLAGS_MASK are dropped. VERR_ACL_EXISTS (0x423) when the name is
   already in the ACL, VERR_ACL_LEVEL for a level above 6; the ACL is then unchanged. */
VANTRA_API VSTATUS ACLAddEntry(VHANDLE acl, const char *name, uint16_t level,
                               const ACL_ROLES *roles, uint16_t flags);

/* Deletes the entry of that name; VERR_ACL_NO_ENTRY (0x424) when there is none. */
VANTRA_API VSTATUS ACLDeleteEntry(VHANDLE acl, const char *name);

/* Changes the fields of one entry named by `updateFlags` (ACL_UPDATE_ bits; other bits are
   ignored, none of the four gives VERR_BAD_PARAM). The entry is the one named `oldName`; with no
   old name (NULL or "") it is the one named `newName`, and the name bit then changes nothing but
   the spelling. VERR_ACL_NO_ENTRY (0x424) when that entry does not exist (also when neither name
   is given), VERR_ACL_EXISTS (0x423) when a rename would meet another entry. Values are checked
   as ACLAddEntry checks them; `roles` may be NULL without the roles bit. */
VANTRA_API VSTATUS ACLUpdateEntry(VHANDLE acl, const char *oldName, uint16_t updateFlags,
                                  const char *newName, uint16_t level, const ACL_ROLES *roles,
                                  uint16_t flags);

/* The access a person with the names of `namesList` (a memory handle, layout above) has: the
   highest level of the entries that match one of the names or a group the names belong to
   (groups of groups included); when none matches, the entry ACL_DEFAULT_NAME (none: No Access).
   Roles are the union of the matching entries' roles; flags the union of their flags, except
   ACL_FLAG_AUTHOR_NOCREATE and ACL_FLAG_NODELETE, which hold only when every matching entry at
   the resulting level carries them. `roleNames` receives a text list (vlist.h layout, no prefix)
   of the names of those roles that have a name, in role order; the caller frees it. Every output
   may be NULL. VERR_ACL_NAMES_LIST for a names list that does not fit its block. */
VANTRA_API VSTATUS ACLLookupAccess(VHANDLE acl, VHANDLE namesList, uint16_t *level,
                                   ACL_ROLES *roles, uint16_t *flags, VHANDLE *roleNames);

/* The name of role `index` (0-79) into `buffer` (ACL_ROLE_NAME_SIZE bytes); "" when unnamed. */
VANTRA_API VSTATUS ACLGetPrivName(VHANDLE acl, uint16_t index, char *buffer);

/* Names role `index` (0-79); "" or NULL removes the name. VERR_ACL_ROLE_INDEX for an index
   above 79, VERR_ACL_ROLE_NAME for a name over ACL_ROLE_NAME_MAX bytes. */
VANTRA_API VSTATUS ACLSetPrivName(VHANDLE acl, uint16_t index, const char *name);

/* The administration server's name into `buffer` (ACL_NAME_SIZE bytes); "" when none. */
VANTRA_API VSTATUS ACLGetAdminServer(VHANDLE acl, char *buffer);

/* Sets the administration server's name as given ("" or NULL: none); VERR_ACL_NAME when it is
   over ACL_NAME_MAX bytes. */
VANTRA_API VSTATUS ACLSetAdminServer(VHANDLE acl, const char *name);

/* The ACL's flag word. The platform gives its bits no meaning; they are kept and copied. */
VANTRA_API VSTATUS ACLGetFlags(VHANDLE acl, uint32_t *flags);
VANTRA_API VSTATUS ACLSetFlags(VHANDLE acl, uint32_t flags);

/* The change history, oldest first, in a new memory handle the caller frees: `count` entries one
   after another, each a NUL-terminated text followed by one zero byte, so the next entry starts
   2 bytes after the end of the previous text; the block is exactly that long. Each text reads
   "YYYY-MM-DD hh:mm:ss GMT WHO: WHAT". No history: handle 0 and count 0 (success). */
VANTRA_API VSTATUS ACLGetHistory(VHANDLE acl, VHANDLE *history, uint16_t *count);

/* ---- The ACL of a database ---- */

/* A private, modifiable copy of the database's ACL in a new handle. A database that has never
   stored an ACL gives one with the single entry ACL_DEFAULT_NAME at Manager (that is the access
   everyone has to it). VERR_ACL_NO_ACCESS when the ID in use has No Access. */
VANTRA_API VSTATUS VSFDbReadACL(VHANDLE db, VHANDLE *acl);

/* Stores `acl` as the database's ACL (`objectId` and `method` are accepted and ignored).
   VERR_ACL_NOT_MANAGER unless the ID in use has Manager access to the database as it stands;
   VERR_ACL_DAMAGED for a block that is no valid ACL (nothing stored). */
VANTRA_API VSTATUS VSFDbStoreACL(VHANDLE db, VHANDLE acl, uint32_t objectId, uint16_t method);

/* Stores the ACL of `source` as the ACL of `destination` (read and store rules as above). */
VANTRA_API VSTATUS VSFDbCopyACL(VHANDLE source, VHANDLE destination);

/* Stores the ACL of a template in a new database with ACL_DEFAULT_NAME at `defaultLevel`
   (VERR_ACL_LEVEL above 6) and `manager` (NULL or "": the ID in use, when it has a name) at
   Manager; either entry is added when missing. */
VANTRA_API VSTATUS VSFDbCopyTemplateACL(VHANDLE templ, VHANDLE destination, const char *manager,
                                        uint16_t defaultLevel);

/* The ID in use's access to the database: level and flags as ACLLookupAccess gives them for its
   name (a database without an ACL: Manager). Either output may be NULL. Here and in every check,
   an ID in use that cannot be read fails with the identity's status rather than falling back to
   the default entry. */
VANTRA_API VSTATUS VSFDbAccessGet(VHANDLE db, uint16_t *level, uint16_t *flags);

VANTRA_EXTERN_C_END

#endif
