// The ACL entry calls: listing, adding, deleting, changing and looking up entries of the
// record's ACL copy.
#include <cctype>
#include <cstring>

#include "vantra/vacl.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "zkacl.h"
#include "zkacl/acl_copy.h"
#include "zksess/callframe.h"
#include "zksupp/lists/listiter.h"

namespace {

// The second list entry of each ACL entry in the kept listing: level, flags (32-bit each, host
// order) and the role bytes.
constexpr uint16_t kLevelFlagsRolesBytes = 8 + ZKACL_ROLE_BYTES;
constexpr uint32_t kHighestLevel = ACL_LEVEL_HIGHEST;
// The longest name without its terminator; one byte of the name field stays free for the NUL.
constexpr uint16_t kNameMax = ZKMAXLEN_USER_NAME - 1;

// Callback of ACLEnumEntries: context points to the list handle, and each ACL entry becomes two
// list entries, first the name, then the packed level, flags and roles. listEntry relies on this
// order and on the same offsets.
VSTATUS appendEntry(void *context, const char *name, uint16_t level, const ACL_ROLES *roles,
                    uint16_t flags) {
    const VHANDLE list = *static_cast<VHANDLE *>(context);
    unsigned char entry[kLevelFlagsRolesBytes];
    // The platform's 16-bit values are widened so that each fills the four bytes that listEntry
    // later copies straight into the 32-bit fields: level at offset 0, flags at 4, roles from 8.
    const uint32_t wideLevel = level, wideFlags = flags;
    std::memcpy(entry, &wideLevel, 4);
    std::memcpy(entry + 4, &wideFlags, 4);
    std::memcpy(entry + 8, roles->bits, ZKACL_ROLE_BYTES);
    VSTATUS status = ListAddEntry(list, VFALSE, name, static_cast<uint16_t>(std::strlen(name)));
    // Added by length, not as text, because the packed bytes may contain zeros. If adding the name
    // failed, this half is skipped and the failure goes back to the enumeration.
    if (status == VNOERROR) status = ListAddEntry(list, VFALSE, entry, sizeof entry);
    return status;
}

// The record's listing made anew from its ACL copy.
uint32_t buildListing(DATABASE *database) {
    // The old listing goes first, so a failure further down does not leave the caller stepping
    // through outdated entries.
    TextListRelease(&database->aclEntries);
    VHANDLE list = 0;
    if (const VSTATUS status = ListAllocate(VFALSE, &list); status != VNOERROR) return VERR(status);
    if (const VSTATUS status = ACLEnumEntries(database->acl, appendEntry, &list);
        status != VNOERROR) {
        // A partly filled list is thrown away; the record gets a listing once the enumeration has
        // succeeded.
        OSMemFree(list);
        return VERR(status);
    }
    TextListCopy(list, &database->aclEntries);
    // The outcome of TextListCopy is read from the cursor: no list there means that memory ran
    // out.
    return database->aclEntries.list != nullptr ? ZKSUCCESS : ZKFAIL_OUT_OF_MEMORY;
}

// Steps through a listing kept in the record between calls. The listing is a snapshot: entries
// added, deleted or updated after it was built show up when ZKLIST_FIRST builds it again.
uint32_t listEntry(SESSION *session, ZKHANDLE handle, uint32_t mode, ZKACLENTRY *entry) {
    if (entry == nullptr) return ZKFAIL_NULL_PARAMETER;
    // Cleared before anything else can fail, so the caller gets an empty entry, not old data, when
    // the record cannot be read.
    std::memset(entry, 0, sizeof *entry);
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIAclRecord(session, handle, &database); status != ZKSUCCESS)
        return status;
    TEXTLISTCURSOR &cursor = database->aclEntries;
    // ZKLIST_FIRST builds the listing anew even if there is one. Other modes build it when there
    // is none, except ZKLIST_CURRENT, which has no position to return to and gives
    // ZKFAIL_DATA_UNAVAIL.
    if (cursor.list == nullptr || mode == ZKLIST_FIRST) {
        if (cursor.list == nullptr && mode == ZKLIST_CURRENT) return ZKFAIL_DATA_UNAVAIL;
        if (const uint32_t status = buildListing(database); status != ZKSUCCESS) return status;
    }
    // One byte more than the packed entry, as room for a terminator after the data.
    char raw[kLevelFlagsRolesBytes + 1];
    // The two halves are fetched in turn: the name at the requested position, then the packed
    // bytes that appendEntry put right after it.
    uint32_t status = TextListIterate(&cursor, mode, 2, entry->name, kNameMax);
    if (status == ZKSUCCESS)
        status = TextListIterate(&cursor, ZKLIST_NEXT, 1, raw, kLevelFlagsRolesBytes);
    if (status != ZKSUCCESS) {
        // The name may already be filled when fetching the second half fails, so it is emptied
        // again; an error never comes with a name.
        entry->name[0] = '\0';
        return status;
    }
    std::memcpy(&entry->level, raw, 4);
    std::memcpy(&entry->flags, raw + 4, 4);
    std::memcpy(entry->roles, raw + 8, ZKACL_ROLE_BYTES);
    return ZKSUCCESS;
}

ACL_ROLES rolesOf(const ZKACLENTRY *entry) {
    ACL_ROLES roles{};
    std::memcpy(roles.bits, entry->roles, ZKACL_ROLE_BYTES);
    return roles;
}

// The entry's name: NUL-terminated within its field (a full field is taken whole).
void fieldName(const ZKACLENTRY *entry, char *out) {
    // strnlen stops at the end of the field, so a name without a terminator is not read past. The
    // output must therefore hold one byte more than the field, as the buffers of addEntry and
    // updateEntry do.
    const std::size_t length = strnlen(entry->name, sizeof entry->name);
    std::memcpy(out, entry->name, length);
    out[length] = '\0';
}

// The handle's record with its ACL copy, and `name` canonical in `canonical`.
uint32_t recordAndName(SESSION *session, ZKHANDLE handle, const char *name, DATABASE **database,
                       char *canonical) {
    // When this fails, neither the database pointer nor the canonical name may be used; callers
    // return the status at once.
    if (const uint32_t status = ZKIAclRecord(session, handle, database); status != ZKSUCCESS)
        return status;
    return ZKIAclCanonicalName(name, canonical);
}

// Checks the caller's entry first and reads the ACL copy afterwards, so bad input costs no
// platform read.
uint32_t addEntry(SESSION *session, ZKHANDLE handle, const ZKACLENTRY *entry) {
    if (entry == nullptr) return ZKFAIL_NULL_PARAMETER;
    char name[sizeof entry->name + 1];
    fieldName(entry, name);
    // Leading white space is skipped, so "  Ann" is added as "Ann", and a name of nothing but
    // white space is refused as ZKFAIL_BAD_FORMAT. The cast to unsigned char is needed because
    // isspace is undefined for negative values.
    const char *start = name;
    while (*start != '\0' && std::isspace(static_cast<unsigned char>(*start)) != 0) ++start;
    if (*start == '\0') return ZKFAIL_BAD_FORMAT;
    if (entry->level > kHighestLevel) return ZKFAIL_ILLEGAL_ENUM;
    DATABASE *database = nullptr;
    // The session's scratch buffer holds the canonical name just for this call; nothing that also
    // writes to scratch may run before ACLAddEntry has used it.
    char *canonical = session->scratch;
    if (const uint32_t status = recordAndName(session, handle, start, &database, canonical);
        status != ZKSUCCESS)
        return status;
    const ACL_ROLES roles = rolesOf(entry);
    // The level was checked against kHighestLevel above, so narrowing it to 16 bits loses nothing.
    // Flag bits outside ACL_FLAGS_MASK are dropped without an error.
    return ZKIAclChanged(
        database, ACLAddEntry(database->acl, canonical, static_cast<uint16_t>(entry->level), &roles,
                              static_cast<uint16_t>(entry->flags & ACL_FLAGS_MASK)));
}

uint32_t deleteEntry(SESSION *session, ZKHANDLE handle, const char *name) {
    if (name == nullptr || name[0] == '\0') return ZKFAIL_NULL_PARAMETER;
    DATABASE *database = nullptr;
    char *canonical = session->scratch;
    if (const uint32_t status = recordAndName(session, handle, name, &database, canonical);
        status != ZKSUCCESS)
        return status;
    return ZKIAclChanged(database, ACLDeleteEntry(database->acl, canonical));
}

// updateFlags chooses which parts of the entry apply. The order of the checks decides which error
// is given when several things are wrong: name, then level, then nothing to do.
uint32_t updateEntry(SESSION *session, ZKHANDLE handle, const char *oldName,
                     const ZKACLENTRY *entry, uint32_t updateFlags) {
    if (entry == nullptr) return ZKFAIL_NULL_PARAMETER;
    // An empty old name counts as no name, so the tests below need to look for null alone.
    if (oldName != nullptr && oldName[0] == '\0') oldName = nullptr;
    char newName[sizeof entry->name + 1];
    fieldName(entry, newName);
    // A rename needs both the name to find and the name to give.
    if ((updateFlags & ZKACLUPDATEF_NAME) != 0 && (oldName == nullptr || newName[0] == '\0'))
        return ZKFAIL_BAD_FORMAT;
    // The level is checked when it is to be changed; otherwise the caller may leave anything in
    // that field.
    if ((updateFlags & ZKACLUPDATEF_LEVEL) != 0 && entry->level > kHighestLevel)
        return ZKFAIL_ILLEGAL_ENUM;
    const uint32_t accessFlags =
        (updateFlags & ZKACLUPDATEF_FLAGS) != 0 ? entry->flags & ACL_FLAGS_MASK : 0;
    // Unknown update bits are dropped. If no known bit remains, the call ends with
    // ZKFAIL_NO_ACTION and the ACL is not read.
    const uint32_t bits = updateFlags & ZKACLUPDATEF_ALL;
    if (bits == 0) return ZKFAIL_NO_ACTION;
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIAclRecord(session, handle, &database); status != ZKSUCCESS)
        return status;
    // Both names go to the platform canonical, so that a renamed entry still matches its
    // person.
    char oldCanonical[ZKMAXLEN_USER_NAME] = "";
    // Two local buffers, because both canonical names must exist at the same time and the one
    // scratch buffer could hold just one of them. Without a new name this stays empty.
    char newCanonical[ZKMAXLEN_USER_NAME] = "";
    if (oldName != nullptr)
        if (const uint32_t status = ZKIAclCanonicalName(oldName, oldCanonical); status != ZKSUCCESS)
            return status;
    if (newName[0] != '\0')
        if (const uint32_t status = ZKIAclCanonicalName(newName, newCanonical); status != ZKSUCCESS)
            return status;
    const ACL_ROLES roles = rolesOf(entry);
    return ZKIAclChanged(database,
                         ACLUpdateEntry(database->acl, oldName != nullptr ? oldCanonical : nullptr,
                                        static_cast<uint16_t>(bits), newCanonical,
                                        static_cast<uint16_t>(entry->level), &roles,
                                        static_cast<uint16_t>(accessFlags)));
}

// The platform's names list for `count` names one after another: the first canonical (also
// given back in `first`), the others as they are, each at most 255 bytes.
uint32_t namesList(uint32_t count, const char *names, char *first, VHANDLE *list) {
    *list = 0;
    // The first pass measures and the second writes. With two names, the first 10 bytes long in
    // canonical form and the second 5, the size is the header plus 11 plus 6.
    uint32_t size = ACL_NAMES_HEADER_SIZE;
    const char *name = names;
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t length = strnlen(name, ZKMAXLEN_USER_NAME);
        // strnlen returns ZKMAXLEN_USER_NAME when it finds no terminator in that many bytes, which
        // is one more than kNameMax and so ends here, before the next name is looked for.
        if (length > kNameMax) return ZKFAIL_OVERFLOW;
        // An empty first name is not converted and is kept as a lone terminator.
        if (i == 0 && length > 0) {
            if (const uint32_t status = ZKIAclCanonicalName(name, first); status != ZKSUCCESS)
                return status;
            size += static_cast<uint32_t>(std::strlen(first)) + 1;
        } else {
            size += static_cast<uint32_t>(length) + 1;
        }
        // Steps by the length of the caller's own text, not by that of the canonical form, to
        // reach the next name.
        name += length + 1;
    }
    if (OSMemAlloc(0, size, list) != VNOERROR) return ZKFAIL_OUT_OF_MEMORY;
    // The block comes zero-filled: the header's other bytes stay 0.
    auto *block = static_cast<unsigned char *>(OSLockObject(*list));
    // The count fits in 16 bits because lookupAccess refuses more than UINT16_MAX names.
    const uint16_t count16 = static_cast<uint16_t>(count);
    std::memcpy(block, &count16, sizeof count16);
    unsigned char *out = block + ACL_NAMES_HEADER_SIZE;
    name = names;
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t length = std::strlen(name);
        // This must choose the same text as the measuring pass did; otherwise the writes would not
        // match the size of the block.
        const char *written = i == 0 && length > 0 ? first : name;
        const std::size_t writtenLength = std::strlen(written) + 1;
        std::memcpy(out, written, writtenLength);
        out += writtenLength;
        name += length + 1;
    }
    OSUnlockObject(*list);
    return ZKSUCCESS;
}

// Works out the access that a list of names has in the ACL copy; names holds count NUL-terminated
// texts back to back.
uint32_t lookupAccess(SESSION *session, ZKHANDLE handle, uint32_t count, const char *names,
                      ZKACLENTRY *entry) {
    if (entry == nullptr || names == nullptr) return ZKFAIL_NULL_PARAMETER;
    std::memset(entry, 0, sizeof *entry);
    if (count > UINT16_MAX) return ZKFAIL_OVERFLOW;
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIAclRecord(session, handle, &database); status != ZKSUCCESS)
        return status;
    VHANDLE list = 0;
    // The entry's name field doubles as the buffer for the canonical first name, so the caller
    // gets that name back, even when the lookup itself then fails.
    if (const uint32_t status = namesList(count, names, entry->name, &list); status != ZKSUCCESS)
        return status;
    uint16_t level = 0, flags = 0;
    ACL_ROLES roles{};
    VHANDLE roleNames = 0;
    const VSTATUS status = ACLLookupAccess(database->acl, list, &level, &roles, &flags, &roleNames);
    // The role names are not passed on, so their block is freed here, along with the names list,
    // before the status is checked; no path leaves either behind.
    if (roleNames != 0) OSMemFree(roleNames);
    OSMemFree(list);
    if (status != VNOERROR) return VERR(status);
    entry->level = level;
    entry->flags = flags;
    std::memcpy(entry->roles, roles.bits, ZKACL_ROLE_BYTES);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

ZKSTATUS ZKACLList(ZKHANDLE handle, uint32_t mode, ZKACLENTRY *entry) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return listEntry(session, handle, mode, entry); });
}

ZKSTATUS ZKACLAdd(ZKHANDLE handle, const ZKACLENTRY *entry) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return addEntry(session, handle, entry); });
}

ZKSTATUS ZKACLDelete(ZKHANDLE handle, const char *name) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return deleteEntry(session, handle, name); });
}

ZKSTATUS ZKACLUpdate(ZKHANDLE handle, const char *name, const ZKACLENTRY *entry, uint32_t flags) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return updateEntry(session, handle, name, entry, flags); });
}

ZKSTATUS ZKACLLookup(ZKHANDLE handle, uint32_t count, const char *names, ZKACLENTRY *entry) {
    return ZKIHandleCallBoundary(handle, [&](SESSION *session) {
        return lookupAccess(session, handle, count, names, entry);
    });
}

}  // extern "C"
