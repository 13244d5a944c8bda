// Helpers for the ACL tests: entries as values, names lists, a chosen ID in use and groups.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acl/group_resolver.h"
#include "runtime/runtime_test_support.h"
#include "store/store_test_support.h"
#include "vantra/vacl.h"
#include "vantra/vantra.h"

namespace vantra::test {

struct AclRow {
    std::string name;
    uint16_t level = 0;
    uint16_t flags = 0;
    std::vector<int> roles;  // role numbers 1-80
    bool operator==(const AclRow &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const AclRow &row) {
    out << "{" << row.name << ", " << row.level << ", 0x" << std::hex << row.flags << std::dec
        << ", roles";
    for (int r : row.roles) out << " " << r;
    return out << "}";
}

inline ACL_ROLES rolesOf(const std::vector<int> &numbers) {
    ACL_ROLES roles{};
    for (int n : numbers) roles.bits[(n - 1) / 8] |= static_cast<uint8_t>(1u << ((n - 1) % 8));
    return roles;
}

inline std::vector<int> numbersOf(const ACL_ROLES &roles) {
    std::vector<int> numbers;
    for (int i = 0; i < ACL_ROLE_COUNT; ++i)
        if (ACL_ROLE_IS_SET(&roles, i)) numbers.push_back(i + 1);
    return numbers;
}

// Every entry in enumeration order.
inline std::vector<AclRow> aclRows(VHANDLE acl) {
    std::vector<AclRow> rows;
    VSTATUS st = ACLEnumEntries(
        acl,
        [](void *context, const char *name, uint16_t level, const ACL_ROLES *roles,
           uint16_t flags) -> VSTATUS {
            static_cast<std::vector<AclRow> *>(context)->push_back(
                {name, level, flags, numbersOf(*roles)});
            return VNOERROR;
        },
        &rows);
    EXPECT_EQ(st, VNOERROR);
    return rows;
}

// A names list in a new memory handle (the caller frees it).
inline VHANDLE namesList(const std::vector<std::string> &names) {
    std::string bytes(ACL_NAMES_HEADER_SIZE, '\0');
    uint16_t count = static_cast<uint16_t>(names.size());
    std::memcpy(bytes.data(), &count, sizeof count);
    for (const std::string &name : names) bytes += name + '\0';
    VHANDLE list = VNULLHANDLE;
    EXPECT_EQ(OSMemAlloc(0, static_cast<uint32_t>(bytes.size()), &list), VNOERROR);
    std::memcpy(OSLockObject(list), bytes.data(), bytes.size());
    OSUnlockObject(list);
    return list;
}

// The texts of a text list in a memory handle.
inline std::vector<std::string> listTexts(VHANDLE list) {
    std::vector<std::string> texts;
    const void *p = OSLockObject(list);
    for (uint16_t i = 0; i < ListGetNumEntries(p, VFALSE); ++i) {
        const char *text = nullptr;
        uint16_t length = 0;
        ListGetText(p, VFALSE, i, &text, &length);
        texts.emplace_back(text, length);
    }
    OSUnlockObject(list);
    return texts;
}

// Makes `name` the ID in use ("" = no ID) through the setting the platform falls back to when no
// ID file is configured. The platform must be started.
inline void useIdentity(const std::string &name) {
    ASSERT_EQ(OSSetEnvironmentVariable("ServerName", name.c_str()), VNOERROR);
}

// Groups held in memory until the end of the scope.
class ScopedGroups {
  public:
    ScopedGroups() : resolver_(std::make_shared<acl::MemoryGroupResolver>()) {
        acl::setGroupResolver(resolver_);
    }
    ~ScopedGroups() { acl::setGroupResolver(nullptr); }
    void add(const std::string &group, const std::string &member) {
        resolver_->addMember(group, member);
    }

  private:
    std::shared_ptr<acl::MemoryGroupResolver> resolver_;
};

// A fresh ACL holding only the entries added by the test (the default entry is deleted).
inline VHANDLE emptyAcl() {
    VHANDLE acl = VNULLHANDLE;
    EXPECT_EQ(ACLCreate(&acl), VNOERROR);
    for (const AclRow &row : aclRows(acl))
        EXPECT_EQ(ACLDeleteEntry(acl, row.name.c_str()), VNOERROR);
    return acl;
}

}  // namespace vantra::test
