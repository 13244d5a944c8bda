// The ACL calls about the whole list: throwing the record's copy away, the administration server
// and the flag, the history of changes, and the access of the ID in use.
#include <cstring>

#include "vantra/vacl.h"
#include "vantra/vdb.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "zkacl.h"
#include "zkacl/acl_copy.h"
#include "zksess/callframe.h"
#include "zksupp/lists/listiter.h"

namespace {

// The one bit of the ACL's flag word that ZKACL_FLAGS stands for.
constexpr uint32_t kFlagBit = 0x1;

uint32_t platform(VSTATUS status) {
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Looks up the record without ZKIAclRecord, which would read a copy just to throw it away. Unsaved
// changes are lost, and the next call that needs the ACL reads it again. Without a copy this still
// succeeds.
uint32_t resetAcl(SESSION *session, ZKHANDLE handle) {
    DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) return ZKFAIL_INVALID_DATABASE;
    if (database->acl != 0) OSMemFree(database->acl);
    database->acl = 0;
    // The mark goes with the copy: left set, it would claim changes that no longer exist.
    database->aclModified = 0;
    return ZKSUCCESS;
}

bool knownProperty(uint32_t code) {
    return code == ZKACL_ADMIN_SERVER || code == ZKACL_FLAGS;
}

// The type behind value depends on the code: a text buffer for ZKACL_ADMIN_SERVER, 32 bits for
// ZKACL_FLAGS. No size is passed, so the caller must provide enough room.
uint32_t getProperty(SESSION *session, ZKHANDLE handle, uint32_t code, void *value) {
    if (value == nullptr) return ZKFAIL_NULL_PARAMETER;
    // Unknown codes are refused before the ACL is read, so past this point a code other than
    // ZKACL_ADMIN_SERVER must be ZKACL_FLAGS. A new property needs its own branch here and in
    // setProperty.
    if (!knownProperty(code)) return ZKFAIL_INVALID_PROPERTY;
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIAclRecord(session, handle, &database); status != ZKSUCCESS)
        return status;
    if (code == ZKACL_ADMIN_SERVER)
        return platform(ACLGetAdminServer(database->acl, static_cast<char *>(value)));
    uint32_t word = 0;
    if (const VSTATUS status = ACLGetFlags(database->acl, &word); status != VNOERROR)
        return VERR(status);
    const uint32_t flag = word & kFlagBit;
    // Copied as bytes, so the caller's pointer need not be aligned for a 32-bit value.
    std::memcpy(value, &flag, sizeof flag);
    return ZKSUCCESS;
}

uint32_t setProperty(SESSION *session, ZKHANDLE handle, uint32_t code, const void *value) {
    if (value == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (!knownProperty(code)) return ZKFAIL_INVALID_PROPERTY;
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIAclRecord(session, handle, &database); status != ZKSUCCESS)
        return status;
    if (code == ZKACL_ADMIN_SERVER) {
        const auto *name = static_cast<const char *>(value);
        char *canonical = session->scratch;
        // An empty name skips the conversion and reaches the platform as an empty string, so
        // scratch must be emptied first or it would still hold an earlier call's text.
        canonical[0] = '\0';
        if (name[0] != '\0')
            if (const uint32_t status = ZKIAclCanonicalName(name, canonical); status != ZKSUCCESS)
                return status;
        return ZKIAclChanged(database, ACLSetAdminServer(database->acl, canonical));
    }
    // Only the one bit changes; the platform keeps the word's other bits for others.
    uint32_t requested = 0;
    std::memcpy(&requested, value, sizeof requested);
    uint32_t word = 0;
    if (const VSTATUS status = ACLGetFlags(database->acl, &word); status != VNOERROR)
        return VERR(status);
    // Any nonzero request sets the bit: with a word of 0x6, a request of 5 gives 0x7. A request of
    // 0 turns 0x7 back into 0x6.
    word = requested != 0 ? word | kFlagBit : word & ~kFlagBit;
    return ZKIAclChanged(database, ACLSetFlags(database->acl, word));
}

// The platform's history block (`count` NUL-terminated texts, each next one 2 bytes after the
// end of the text before it) as a platform text list. A text that does not end inside the block
// is damage: ZKFAIL_BAD_FORMAT.
uint32_t historyList(const char *block, uint32_t size, uint16_t count, VHANDLE *list) {
    // From here on the list belongs to the caller, also on failure: the error returns below leave
    // a partly filled list, which getHistory frees.
    if (const VSTATUS status = ListAllocate(VFALSE, list); status != VNOERROR) return VERR(status);
    uint32_t offset = 0;
    for (uint16_t i = 0; i < count; ++i) {
        // The search is limited to the bytes left in the block. An offset at or past the end
        // counts as a missing text, which also keeps size - offset from wrapping around.
        const void *end =
            offset < size ? std::memchr(block + offset, '\0', size - offset) : nullptr;
        if (end == nullptr) return ZKFAIL_BAD_FORMAT;
        const auto length = static_cast<uint32_t>(static_cast<const char *>(end) - block - offset);
        // A list entry's length is 16 bits wide; a longer text is refused, not cut short by the
        // cast.
        if (length > UINT16_MAX) return ZKFAIL_BAD_FORMAT;
        if (const VSTATUS status =
                ListAddEntry(*list, VFALSE, block + offset, static_cast<uint16_t>(length));
            status != VNOERROR)
            return VERR(status);
        // A text of 5 bytes at offset 0 has its terminator at 5, and the next text starts at 7.
        offset += length + 2;
    }
    return ZKSUCCESS;
}

// The returned list stays the record's own: the caller must not free it, and the next history call
// for the same record releases it.
uint32_t getHistory(SESSION *session, ZKHANDLE handle, const void **result) {
    if (result == nullptr) return ZKFAIL_NULL_PARAMETER;
    *result = nullptr;
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIAclRecord(session, handle, &database); status != ZKSUCCESS)
        return status;
    TextListRelease(&database->aclHistory);
    VHANDLE history = 0;
    uint16_t count = 0;
    if (const VSTATUS status = ACLGetHistory(database->acl, &history, &count); status != VNOERROR)
        return VERR(status);
    // An ACL without history is a success with a null result, so callers must test the pointer as
    // well as the status.
    if (history == 0) return ZKSUCCESS;
    const uint32_t size = OSMemGetSize(history);
    const auto *block = static_cast<const char *>(OSLockObject(history));
    VHANDLE list = 0;
    uint32_t status = block != nullptr ? historyList(block, size, count, &list) : ZKFAIL_PROGRAM;
    if (block != nullptr) OSUnlockObject(history);
    // The texts have been read into the list by now, so the platform's block is freed on success
    // and failure alike.
    OSMemFree(history);
    if (status != ZKSUCCESS) {
        // The list is still 0 if the block could not be locked or the list not allocated.
        if (list != 0) OSMemFree(list);
        return status;
    }
    TextListCopy(list, &database->aclHistory);
    if (database->aclHistory.list == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    *result = database->aclHistory.list;
    return ZKSUCCESS;
}

// Asks the platform about the open database and not about the record's ACL copy, so no copy is
// read for this call.
uint32_t getAccessLevel(SESSION *session, ZKHANDLE handle, uint32_t *level, uint32_t *flags) {
    if (level == nullptr) return ZKFAIL_NULL_PARAMETER;
    const DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) return ZKFAIL_INVALID_DATABASE;
    uint16_t access = 0, accessFlags = 0;
    if (const VSTATUS status = VSFDbAccessGet(database->vantraHandle, &access, &accessFlags);
        status != VNOERROR)
        return VERR(status);
    *level = access;
    // The flags are optional: a caller interested in the level alone passes null.
    if (flags != nullptr) *flags = accessFlags & ACL_FLAGS_MASK;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

ZKSTATUS ZKACLReset(ZKHANDLE handle) {
    return ZKIHandleCallBoundary(handle,
                                 [&](SESSION *session) { return resetAcl(session, handle); });
}

ZKSTATUS ZKACLGetProperty(ZKHANDLE handle, uint32_t code, void *value) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return getProperty(session, handle, code, value); });
}

ZKSTATUS ZKACLSetProperty(ZKHANDLE handle, uint32_t code, const void *value) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return setProperty(session, handle, code, value); });
}

ZKSTATUS ZKACLGetHistoryLog(ZKHANDLE handle, const void **list) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return getHistory(session, handle, list); });
}

ZKSTATUS ZKACLGetAccessLevel(ZKHANDLE handle, uint32_t *level, uint32_t *flags) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return getAccessLevel(session, handle, level, flags); });
}

}  // extern "C"
