// The effective access of a person: own entry, groups (nested), the default entry and roles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl/acl_test_support.h"

namespace vantra::test {
namespace {

class AclLookup : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        liveBefore = OSMemLiveHandles();
        useIdentity("CN=Admin/O=Org");
        acl = emptyAcl();
        add("-Default-", ACL_LEVEL_READER, 0, {1});
        add("CN=Ann Lee/O=Org", ACL_LEVEL_AUTHOR, ACL_FLAG_PERSON | 0x5, {2});
        add("Sales", ACL_LEVEL_EDITOR, ACL_FLAG_GROUP | ACL_FLAG_CREATE_PRFOLDER, {3});
        add("Managers", ACL_LEVEL_MANAGER, ACL_FLAG_GROUP, {});
        add("Writers", ACL_LEVEL_AUTHOR, ACL_FLAG_GROUP | ACL_FLAG_NODELETE | 0x8, {4});
        add("CN=Dan/O=Org", ACL_LEVEL_DEPOSITOR, ACL_FLAG_PERSON, {});
        add("CN=Fay/O=Org", ACL_LEVEL_AUTHOR, ACL_FLAG_NODELETE, {});
        ASSERT_EQ(ACLSetPrivName(acl, 0, "Visitor"), VNOERROR);
        ASSERT_EQ(ACLSetPrivName(acl, 1, "Ann"), VNOERROR);
        ASSERT_EQ(ACLSetPrivName(acl, 2, "Seller"), VNOERROR);  // role 4 stays unnamed
        groups.add("Sales", "Ann Lee/Org");                     // members in any form
        groups.add("Sales", "Team");
        groups.add("Team", "cn=bob/o=org");
        groups.add("Loop1", "Loop2");
        groups.add("Loop2", "Loop1");
        groups.add("Loop2", "CN=Cy/O=Org");
        groups.add("Writers", "Loop1");
        groups.add("Writers", "CN=Fay/O=Org");
    }
    void TearDown() override {
        OSMemFree(acl);
        EXPECT_EQ(OSMemLiveHandles(), liveBefore);
        DatabaseTest::TearDown();
    }
    void add(const char *name, uint16_t level, uint16_t flags, const std::vector<int> &roles) {
        ACL_ROLES bits = rolesOf(roles);
        ASSERT_EQ(ACLAddEntry(acl, name, level, &bits, flags), VNOERROR) << name;
    }

    uint32_t liveBefore = 0;
    ScopedGroups groups;
    VHANDLE acl = VNULLHANDLE;
};

struct Expected {
    uint16_t level;
    uint16_t flags;
    std::vector<int> roles;
    std::vector<std::string> roleNames;
};

TEST_F(AclLookup, HighestMatchingEntryWinsRolesAndRightsCombine) {
    const struct {
        std::vector<std::string> names;
        Expected expected;
    } cases[] = {
        // An unnamed user gets the default entry.
        {{}, {ACL_LEVEL_READER, 0, {1}, {"Visitor"}}},
        {{"CN=Nobody/O=Org"}, {ACL_LEVEL_READER, 0, {1}, {"Visitor"}}},
        // Own entry (Author, restricted) and a group (Editor): the group's level lifts the
        // restrictions, rights and roles add up.
        {{"CN=Ann Lee/O=Org"}, {ACL_LEVEL_EDITOR, 0x70, {2, 3}, {"Ann", "Seller"}}},
        // A group inside a group.
        {{"CN=Bob/O=Org"}, {ACL_LEVEL_EDITOR, 0x50, {3}, {"Seller"}}},
        // Groups that contain each other end the walk; the restriction of the only entry at the
        // level holds; a role without a name gives no name.
        {{"CN=Cy/O=Org"}, {ACL_LEVEL_AUTHOR, 0x4C, {4}, {}}},
        // Two entries at the level, both restricted: the restriction holds.
        {{"CN=Fay/O=Org"}, {ACL_LEVEL_AUTHOR, 0x4C, {4}, {}}},
        // Further names of the list count as the person's names.
        {{"CN=Eve/O=Org", "Managers"}, {ACL_LEVEL_MANAGER, ACL_FLAG_GROUP, {}, {}}},
        // A matching entry below the default entry still decides.
        {{"dan/org"}, {ACL_LEVEL_DEPOSITOR, ACL_FLAG_PERSON, {}, {}}},
    };
    for (const auto &c : cases) {
        std::string label = c.names.empty() ? "(unnamed)" : c.names.front();
        VHANDLE names = namesList(c.names);
        uint16_t level = 99, flags = 99;
        ACL_ROLES roles{};
        VHANDLE roleNames = VNULLHANDLE;
        ASSERT_EQ(ACLLookupAccess(acl, names, &level, &roles, &flags, &roleNames), VNOERROR)
            << label;
        EXPECT_EQ(level, c.expected.level) << label;
        EXPECT_EQ(flags, c.expected.flags) << label;
        EXPECT_EQ(numbersOf(roles), c.expected.roles) << label;
        EXPECT_EQ(listTexts(roleNames), c.expected.roleNames) << label;
        OSMemFree(roleNames);
        OSMemFree(names);
    }
}

TEST_F(AclLookup, WithoutDefaultEntryAnUnlistedPersonHasNoAccess) {
    ASSERT_EQ(ACLDeleteEntry(acl, "-Default-"), VNOERROR);
    for (const std::vector<std::string> &list :
         {std::vector<std::string>{}, std::vector<std::string>{"CN=Nobody/O=Org"}}) {
        VHANDLE names = namesList(list);
        uint16_t level = 99, flags = 99;
        ACL_ROLES roles = rolesOf({7});
        ASSERT_EQ(ACLLookupAccess(acl, names, &level, &roles, &flags, nullptr), VNOERROR);
        EXPECT_EQ(level, ACL_LEVEL_NOACCESS);
        EXPECT_EQ(flags, 0);
        EXPECT_TRUE(numbersOf(roles).empty());
        OSMemFree(names);
    }
}

TEST_F(AclLookup, NamesListThatDoesNotFitItsBlockIsRefusedAndNothingLeaks) {
    auto block = [](const std::string &bytes) {
        VHANDLE h = VNULLHANDLE;
        EXPECT_EQ(OSMemAlloc(0, static_cast<uint32_t>(bytes.size()), &h), VNOERROR);
        std::memcpy(OSLockObject(h), bytes.data(), bytes.size());
        OSUnlockObject(h);
        return h;
    };
    std::string header(ACL_NAMES_HEADER_SIZE, '\0');
    header[0] = 2;  // two names (host order on the little-endian hosts this runs on)
    const std::string cases[] = {
        std::string(10, '\0'),                       // shorter than its header
        header + std::string("CN=Ann/O=Org\0", 13),  // one name of two
        header + "CN=Ann/O=Org",                     // a name without its terminator
    };
    for (const std::string &bytes : cases) {
        VHANDLE names = block(bytes);
        VHANDLE roleNames = 7;
        uint16_t level = 0;
        EXPECT_EQ(ACLLookupAccess(acl, names, &level, nullptr, nullptr, &roleNames),
                  VERR_ACL_NAMES_LIST);
        EXPECT_EQ(roleNames, VNULLHANDLE);
        OSMemFree(names);
    }
    EXPECT_EQ(ACLLookupAccess(acl, VNULLHANDLE, nullptr, nullptr, nullptr, nullptr),
              VERR_INVALID_HANDLE);
}

TEST_F(AclLookup, AGroupResolverFailureEndsTheLookup) {
    struct Failing : acl::GroupResolver {
        VSTATUS groupsOf(std::string_view, std::vector<std::string> &) override { return VERR_IO; }
    };
    acl::setGroupResolver(std::make_shared<Failing>());
    VHANDLE names = namesList({"CN=Ann Lee/O=Org"});
    uint16_t level = 99;
    EXPECT_EQ(ACLLookupAccess(acl, names, &level, nullptr, nullptr, nullptr), VERR_IO);
    OSMemFree(names);
}

}  // namespace
}  // namespace vantra::test
