// Role names of the record's ACL copy, and the role bits of a caller's entry.
#include <cstring>

#include "vantra/vacl.h"
#include "vantra/vstatus.h"
#include "zkacl.h"
#include "zkacl/acl_copy.h"
#include "zksess/callframe.h"

namespace {

constexpr std::size_t kRoleNameMax = ZKMAXLEN_ROLE_NAME - 1;  // 17 bytes
// Role names are shown in 15 bytes: a character that would run past them is left out.
constexpr std::size_t kShownBytes = 15;

bool validRole(uint32_t role) {
    return role >= 1 && role <= ZKMAX_ROLE;
}

// Lead bytes of the stored character set: two-byte and three-byte characters.
bool opensTwo(unsigned char byte) {
    return byte >= 0x01 && byte <= 0x0F && byte != 0x09 && byte != 0x0A && byte != 0x0D;
}
bool opensThree(unsigned char byte) {
    return byte >= 0x10 && byte <= 0x17;
}
bool opensCharacter(unsigned char byte) {
    return opensTwo(byte) || opensThree(byte);
}

// Where a role name of 15 bytes or more is cut so that no character runs past its 15th byte; its
// length when it is kept whole.
std::size_t shownLength(const unsigned char *name, std::size_t length) {
    if (length < kShownBytes) return length;
    if (opensCharacter(name[14])) return opensThree(name[13]) ? 13 : 14;
    if (opensThree(name[13]) && !opensCharacter(name[12])) return 13;
    return length;
}

uint32_t getRoleName(SESSION *session, ZKHANDLE handle, uint32_t role, char *buffer) {
    if (buffer == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (!validRole(role)) return ZKFAIL_OVERFLOW;
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIAclRecord(session, handle, &database); status != ZKSUCCESS)
        return status;
    const VSTATUS status = ACLGetPrivName(database->acl, static_cast<uint16_t>(role - 1), buffer);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t setRoleName(SESSION *session, ZKHANDLE handle, uint32_t role, const char *name) {
    if (name == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (name[0] == '\0') return ZKFAIL_BAD_FORMAT;
    if (!validRole(role)) return ZKFAIL_OVERFLOW;
    const std::size_t length = strnlen(name, kRoleNameMax + 1);
    if (length > kRoleNameMax) return ZKFAIL_OVERFLOW;
    // The cut is made in a copy: the caller's text may be read-only and stays as it was.
    char shown[kRoleNameMax + 1];
    const std::size_t kept = shownLength(reinterpret_cast<const unsigned char *>(name), length);
    std::memcpy(shown, name, kept);
    shown[kept] = '\0';
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIAclRecord(session, handle, &database); status != ZKSUCCESS)
        return status;
    return ZKIAclChanged(database,
                         ACLSetPrivName(database->acl, static_cast<uint16_t>(role - 1), shown));
}

// The byte and bit of a role (1-based) in an entry's role bytes.
uint8_t roleBit(uint32_t role) {
    return static_cast<uint8_t>(1u << ((role - 1) % 8));
}

// The role calls run in the calling thread's session (when it has one), where a missing entry is
// reported; false for a missing entry.
bool enterRoleCall(const ZKACLENTRY *entry) {
    SESSION *session = nullptr;
    const bool entered = ZKIEnterCall(&session) == ZKSUCCESS;
    if (entry != nullptr) return true;
    if (entered) ZKError(ZKFAIL_NULL_PARAMETER);
    return false;
}

}  // namespace

extern "C" {

ZKSTATUS ZKACLGetRoleName(ZKHANDLE handle, uint32_t role, char *buffer) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return getRoleName(session, handle, role, buffer); });
}

ZKSTATUS ZKACLSetRoleName(ZKHANDLE handle, uint32_t role, const char *name) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return setRoleName(session, handle, role, name); });
}

uint32_t ZKACLGetRole(const ZKACLENTRY *entry, uint32_t role) {
    return ZKIValueBoundary([&]() -> uint32_t {
        if (!enterRoleCall(entry) || !validRole(role)) return 0;
        return (entry->roles[(role - 1) / 8] & roleBit(role)) != 0 ? 1 : 0;
    });
}

uint32_t ZKACLSetRole(ZKACLENTRY *entry, uint32_t role, uint32_t on) {
    return ZKIValueBoundary([&]() -> uint32_t {
        if (!enterRoleCall(entry) || !validRole(role)) return 0;
        uint8_t &byte = entry->roles[(role - 1) / 8];
        const uint32_t had = (byte & roleBit(role)) != 0 ? 1 : 0;
        if (on != 0)
            byte = static_cast<uint8_t>(byte | roleBit(role));
        else
            byte = static_cast<uint8_t>(byte & ~roleBit(role));
        return had;
    });
}

}  // extern "C"
