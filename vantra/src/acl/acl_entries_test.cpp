// Entries, role names and the ACL's properties in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl/acl_test_support.h"

namespace vantra::test {
namespace {

// Gives each test an empty ACL under a known identity and checks for leaks: a test must free every
// other handle it makes, or the count in TearDown differs.
class AclEntries : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Counted before the ACL is made, so the ACL itself must be freed before the counts are
        // compared.
        liveBefore = OSMemLiveHandles();
        useIdentity("CN=Admin/O=Org");
        acl = emptyAcl();
    }
    void TearDown() override {
        OSMemFree(acl);
        // Compared before the base fixture is torn down, so both counts are taken while its own
        // set-up is in place.
        EXPECT_EQ(OSMemLiveHandles(), liveBefore);
        DatabaseTest::TearDown();
    }
    uint32_t liveBefore = 0;
    VHANDLE acl = VNULLHANDLE;
};

TEST_F(AclEntries, NewAclMakesItsCreatorManagerAndShutsOthersOut) {
    VHANDLE made = VNULLHANDLE;
    ASSERT_EQ(ACLCreate(&made), VNOERROR);
    EXPECT_EQ(aclRows(made),
              (std::vector<AclRow>{{"-Default-", ACL_LEVEL_NOACCESS, 0, {}},
                                   {"CN=Admin/O=Org", ACL_LEVEL_MANAGER, 0x198, {}}}));
    OSMemFree(made);

    useIdentity("");  // an ID without a name can only be the default entry
    // With no name to enter, the default entry itself becomes Manager. At No Access it would leave
    // a list that nobody could manage.
    ASSERT_EQ(ACLCreate(&made), VNOERROR);
    EXPECT_EQ(aclRows(made), (std::vector<AclRow>{{"-Default-", ACL_LEVEL_MANAGER, 0x198, {}}}));
    OSMemFree(made);
}

TEST_F(AclEntries, EntriesAreCanonicalAndEnumeratedDefaultFirstThenByName) {
    ACL_ROLES roles = rolesOf({1, 9, 80});
    // The outer spaces go, the middle part becomes OU=, and the case of "zoe" is kept. Of the
    // flags 0xFFFF only 0x81FF is stored, so the bits 0x7E00 are dropped.
    ASSERT_EQ(ACLAddEntry(acl, "  zoe Park/Sales/Org ", ACL_LEVEL_EDITOR, &roles, 0xFFFF),
              VNOERROR);
    // A name without slashes stays as it is, with no CN= put in front.
    ASSERT_EQ(ACLAddEntry(acl, "Admins", ACL_LEVEL_MANAGER, nullptr, ACL_FLAG_GROUP), VNOERROR);
    // Added third but listed first: the default entry's place does not depend on when it was added
    // or on its name.
    ASSERT_EQ(ACLAddEntry(acl, "-Default-", ACL_LEVEL_READER, nullptr, 0), VNOERROR);
    ASSERT_EQ(ACLAddEntry(acl, "CN=ann Lee/O=Org", ACL_LEVEL_AUTHOR, nullptr, 0x20), VNOERROR);
    EXPECT_EQ(aclRows(acl),
              (std::vector<AclRow>{
                  {"-Default-", ACL_LEVEL_READER, 0, {}},
                  {"Admins", ACL_LEVEL_MANAGER, ACL_FLAG_GROUP, {}},
                  {"CN=ann Lee/O=Org", ACL_LEVEL_AUTHOR, 0x20, {}},
                  {"CN=zoe Park/OU=Sales/O=Org", ACL_LEVEL_EDITOR, 0x81FF, {1, 9, 80}}}));
}

// Runs a table of calls that must all fail. Ann and Bob are the entries they collide with or try
// to change.
TEST_F(AclEntries, AddDeleteAndUpdateReportTheFixedStatusesAndChangeNothingOnFailure) {
    ASSERT_EQ(ACLAddEntry(acl, "CN=Ann Lee/O=Org", ACL_LEVEL_EDITOR, nullptr, 0x20), VNOERROR);
    ASSERT_EQ(ACLAddEntry(acl, "Bob/Org", ACL_LEVEL_READER, nullptr, 0), VNOERROR);
    ACL_ROLES roles = rolesOf({2});
    const struct {
        const char *what;
        // A plain function pointer, so the lambdas in the table cannot capture anything. The ACL
        // and the roles are passed in instead.
        VSTATUS (*call)(VHANDLE, const ACL_ROLES *);
        VSTATUS expected;
    } cases[] = {
        {"same name in another case and form",
         [](VHANDLE a, const ACL_ROLES *) { return ACLAddEntry(a, "ann lee/org", 1, nullptr, 0); },
         VERR_ACL_EXISTS},
        {"level 7", [](VHANDLE a, const ACL_ROLES *) { return ACLAddEntry(a, "X", 7, nullptr, 0); },
         VERR_ACL_LEVEL},
        {"blank name",
         [](VHANDLE a, const ACL_ROLES *) { return ACLAddEntry(a, "   ", 1, nullptr, 0); },
         VERR_ACL_NAME},
        {"name over 255 bytes",
         [](VHANDLE a, const ACL_ROLES *) {
             // 256 bytes is one over the limit. The temporary string lives until the call has
             // returned, so its pointer stays valid.
             return ACLAddEntry(a, std::string(256, 'x').c_str(), 1, nullptr, 0);
         },
         VERR_ACL_NAME},
        {"malformed name",
         [](VHANDLE a, const ACL_ROLES *) { return ACLAddEntry(a, "CN=A/X=B", 1, nullptr, 0); },
         VERR_BAD_NAME},
        {"delete absent",
         [](VHANDLE a, const ACL_ROLES *) { return ACLDeleteEntry(a, "CN=Carl/O=Org"); },
         VERR_ACL_NO_ENTRY},
        {"delete without name",
         [](VHANDLE a, const ACL_ROLES *) { return ACLDeleteEntry(a, nullptr); },
         VERR_ACL_NO_ENTRY},
        {"update absent",
         [](VHANDLE a, const ACL_ROLES *r) {
             // The entry is looked up by the old name. Giving the same name as the new one does
             // not create it.
             return ACLUpdateEntry(a, "Carl/Org", ACL_UPDATE_ALL, "Carl/Org", 1, r, 0);
         },
         VERR_ACL_NO_ENTRY},
        {"update with neither name",
         [](VHANDLE a, const ACL_ROLES *r) {
             // An empty old name makes the new name the one to look up, and here that is null, so
             // no entry is named.
             return ACLUpdateEntry(a, "", ACL_UPDATE_LEVEL, nullptr, 1, r, 0);
         },
         VERR_ACL_NO_ENTRY},
        {"rename onto another entry",
         [](VHANDLE a, const ACL_ROLES *r) {
             // The new name matches Ann's entry although its case differs, and the entry being
             // renamed is Bob's, so this is a clash.
             return ACLUpdateEntry(a, "Bob/Org", ACL_UPDATE_NAME, "CN=ANN LEE/O=ORG", 1, r, 0);
         },
         VERR_ACL_EXISTS},
        {"no update bit",
         [](VHANDLE a, const ACL_ROLES *r) {
             // 0x10 is not an update bit. A mask with no known bit is refused, while an unknown
             // bit beside a known one is ignored, as the next test shows with 0x12.
             return ACLUpdateEntry(a, "Bob/Org", 0x10, "Bob/Org", 1, r, 0);
         },
         VERR_BAD_PARAM},
        {"update to level 7",
         [](VHANDLE a, const ACL_ROLES *r) {
             return ACLUpdateEntry(a, "Bob/Org", ACL_UPDATE_LEVEL, nullptr, 7, r, 0);
         },
         VERR_ACL_LEVEL},
    };
    // One snapshot serves all cases, since each failed call must leave the list as it was. A case
    // that changed it would be reported under its own label.
    const std::vector<AclRow> before = aclRows(acl);
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(acl, &roles), c.expected) << c.what;
        EXPECT_EQ(aclRows(acl), before) << c.what;
    }
}

TEST_F(AclEntries, UpdateChangesOnlyTheFieldsItsBitsName) {
    ACL_ROLES roles = rolesOf({3});
    ASSERT_EQ(ACLAddEntry(acl, "CN=Ann Lee/O=Org", ACL_LEVEL_READER, &roles, 0x20), VNOERROR);
    // Differs from the entry's own roles, so it shows whether an update took the roles or left
    // them alone.
    ACL_ROLES other = rolesOf({4, 5});
    // 0x12: only the level bit counts; the other values are not looked at.
    ASSERT_EQ(ACLUpdateEntry(acl, "Ann Lee/Org", 0x12, "ignored", ACL_LEVEL_EDITOR, &other, 0x4),
              VNOERROR);
    EXPECT_EQ(aclRows(acl),
              (std::vector<AclRow>{{"CN=Ann Lee/O=Org", ACL_LEVEL_EDITOR, 0x20, {3}}}));
    // The level of 0 is not applied, because its bit is missing. The roles are replaced and not
    // merged, from {3} to {4, 5}, and the flags are cut to 0x81FF as on adding.
    ASSERT_EQ(ACLUpdateEntry(acl, "CN=Ann Lee/O=Org", ACL_UPDATE_ROLES | ACL_UPDATE_FLAGS, nullptr,
                             0, &other, 0xFFFF),
              VNOERROR);
    EXPECT_EQ(aclRows(acl),
              (std::vector<AclRow>{{"CN=Ann Lee/O=Org", ACL_LEVEL_EDITOR, 0x81FF, {4, 5}}}));
    // A rename moves the entry to its new place in the order.
    ASSERT_EQ(ACLAddEntry(acl, "Bob/Org", ACL_LEVEL_READER, nullptr, 0), VNOERROR);
    // The old name is matched without regard to case. Level, flags and roles move with the entry,
    // which now sorts after Bob.
    ASSERT_EQ(ACLUpdateEntry(acl, "cn=ann lee/o=org", ACL_UPDATE_NAME, "Zed/Org", 0, nullptr, 0),
              VNOERROR);
    EXPECT_EQ(aclRows(acl),
              (std::vector<AclRow>{{"CN=Bob/O=Org", ACL_LEVEL_READER, 0, {}},
                                   {"CN=Zed/O=Org", ACL_LEVEL_EDITOR, 0x81FF, {4, 5}}}));
    // Without an old name the new name names the entry; with the name bit only its spelling
    // changes.
    ASSERT_EQ(
        ACLUpdateEntry(acl, nullptr, ACL_UPDATE_LEVEL, "Bob/Org", ACL_LEVEL_AUTHOR, nullptr, 0),
        VNOERROR);
    // The new name matches the very entry being renamed, so this is no clash. The Author level set
    // just before must survive.
    ASSERT_EQ(ACLUpdateEntry(acl, "", ACL_UPDATE_NAME, "CN=BOB/O=Org", 0, nullptr, 0), VNOERROR);
    EXPECT_EQ(aclRows(acl).front(), (AclRow{"CN=BOB/O=Org", ACL_LEVEL_AUTHOR, 0, {}}));
}

TEST_F(AclEntries, EnumerationStopsAtTheCallbacksStatusAndSurvivesChangesMadeDuringIt) {
    for (const char *name : {"A", "B", "C"})
        ASSERT_EQ(ACLAddEntry(acl, name, ACL_LEVEL_READER, nullptr, 0), VNOERROR);
    // The callback is a plain function pointer and cannot capture, so the ACL and the list of
    // names seen travel through the context pointer.
    struct Walk {
        VHANDLE acl;
        std::vector<std::string> seen;
    } walk{acl, {}};
    VSTATUS st = ACLEnumEntries(
        acl,
        [](void *context, const char *name, uint16_t, const ACL_ROLES *, uint16_t) -> VSTATUS {
            auto *w = static_cast<Walk *>(context);
            w->seen.push_back(name);
            // Changes the ACL from inside its own enumeration. At A the deletion succeeds; at B
            // the entry is already gone.
            EXPECT_EQ(ACLDeleteEntry(w->acl, "C"),
                      w->seen.size() == 1 ? VNOERROR : VERR_ACL_NO_ENTRY);
            // The first call returns VNOERROR and the walk goes on. The second returns an error,
            // which ends the walk and becomes the result of ACLEnumEntries.
            return w->seen.size() == 2 ? VERR_BAD_PARAM : VNOERROR;
        },
        &walk);
    EXPECT_EQ(st, VERR_BAD_PARAM);
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"A", "B"}));
}

// Valid slots are 0 to 79, and both ends are used here. Slot 80 is refused for writing and for
// reading.
TEST_F(AclEntries, RoleNamesHoldSeventeenBytesInEightySlots) {
    char buffer[ACL_ROLE_NAME_SIZE];
    ASSERT_EQ(ACLSetPrivName(acl, 0, "Sales"), VNOERROR);
    ASSERT_EQ(ACLSetPrivName(acl, 79, "ABCDEFGHIJKLMNOPQ"), VNOERROR);  // 17 bytes
    // 18 bytes, one too many. The name is refused and not cut short, as reading slot 5 shows
    // further down.
    EXPECT_EQ(ACLSetPrivName(acl, 5, "ABCDEFGHIJKLMNOPQR"), VERR_ACL_ROLE_NAME);
    EXPECT_EQ(ACLSetPrivName(acl, 80, "X"), VERR_ACL_ROLE_INDEX);
    EXPECT_EQ(ACLGetPrivName(acl, 80, buffer), VERR_ACL_ROLE_INDEX);
    ASSERT_EQ(ACLGetPrivName(acl, 79, buffer), VNOERROR);
    EXPECT_STREQ(buffer, "ABCDEFGHIJKLMNOPQ");
    // A slot without a name is not an error: it reads as an empty string.
    ASSERT_EQ(ACLGetPrivName(acl, 5, buffer), VNOERROR);
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(ACLSetPrivName(acl, 0, ""), VNOERROR);  // removes the name
    ASSERT_EQ(ACLGetPrivName(acl, 0, buffer), VNOERROR);
    EXPECT_STREQ(buffer, "");
}

TEST_F(AclEntries, AdministrationServerAndFlagWordAreKeptWhole) {
    char server[ACL_NAME_SIZE];
    ASSERT_EQ(ACLGetAdminServer(acl, server), VNOERROR);
    EXPECT_STREQ(server, "");
    // The longest name allowed must come back uncut, and one more byte is refused.
    std::string longest(ACL_NAME_MAX, 's');
    ASSERT_EQ(ACLSetAdminServer(acl, longest.c_str()), VNOERROR);
    ASSERT_EQ(ACLGetAdminServer(acl, server), VNOERROR);
    EXPECT_EQ(std::string(server), longest);
    EXPECT_EQ(ACLSetAdminServer(acl, (longest + "s").c_str()), VERR_ACL_NAME);
    // Null removes the server, which then reads as an empty string, just as on a new ACL.
    ASSERT_EQ(ACLSetAdminServer(acl, nullptr), VNOERROR);
    ASSERT_EQ(ACLGetAdminServer(acl, server), VNOERROR);
    EXPECT_STREQ(server, "");

    // Starts at a value other than 0, so the 0 read below must have been written by the call.
    uint32_t flags = 7;
    ASSERT_EQ(ACLGetFlags(acl, &flags), VNOERROR);
    EXPECT_EQ(flags, 0u);
    // Sets the highest and the lowest of the 32 bits. A word cut to 16 bits would come back as 1.
    ASSERT_EQ(ACLSetFlags(acl, 0x80000001u), VNOERROR);
    ASSERT_EQ(ACLGetFlags(acl, &flags), VNOERROR);
    EXPECT_EQ(flags, 0x80000001u);
}

}  // namespace
}  // namespace vantra::test
