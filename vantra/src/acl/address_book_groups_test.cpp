// Group documents of the address book decide ACL access: groups of groups count, a cycle of
// groups ends the lookup, and a change of the address book is seen at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "acl/acl_lookup.h"
#include "acl/acl_test_support.h"
#include "acl/address_book_groups.h"
#include "store/store_test_support.h"

namespace vantra::test {
namespace {

constexpr const char *kGroupsServer = "CN=Server One/O=Org";  // the fixture's ID in use

class AddressBookGroups : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        acl::setGroupResolver(std::make_shared<acl::AddressBookGroupResolver>());
        book = createOpen("names.vsf");
        // Staff holds the server; Admins and Staff hold each other; Leads holds Admins.
        group("Staff", {"Server One/Org", "Admins"});
        group("Admins", {"Staff"});
        group("Leads", {"Admins"});
        group("Outsiders", {"CN=Someone/O=Else"});
    }
    void TearDown() override {
        VSFDbClose(book);
        DatabaseTest::TearDown();
    }
    NOTEID group(const std::string &name, const std::vector<std::string> &members) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(book, &note), VNOERROR);
        EXPECT_EQ(appendText(note, "Form", "Group"), VNOERROR);
        EXPECT_EQ(appendText(note, "ListName", name), VNOERROR);
        for (const std::string &member : members)
            EXPECT_EQ(VSFItemAppendTextList(note, "Members", member.c_str(),
                                            static_cast<uint16_t>(member.size()), VTRUE),
                      VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }
    std::vector<std::string> expanded(const std::string &name) {
        std::vector<std::string> keys;
        EXPECT_EQ(acl::expandNames({name}, keys), VNOERROR);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    void storeAcl(VHANDLE db, const std::vector<AclRow> &rows) {
        VHANDLE acl = emptyAcl();
        for (const AclRow &row : rows)
            ASSERT_EQ(ACLAddEntry(acl, row.name.c_str(), row.level, nullptr, row.flags), VNOERROR);
        ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 1), VNOERROR);
        OSMemFree(acl);
    }
    VHANDLE book = VNULLHANDLE;
};

TEST_F(AddressBookGroups, NestedGroupsCountAndACycleEndsTheLookup) {
    EXPECT_EQ(expanded(kGroupsServer),
              (std::vector<std::string>{"Admins", "CN=Server One/O=Org", "Leads", "Staff"}));
    EXPECT_EQ(expanded("CN=Nobody/O=Org"), (std::vector<std::string>{"CN=Nobody/O=Org"}));
}

TEST_F(AddressBookGroups, AGroupGrantsAccessUntilTheAddressBookDropsTheMember) {
    VHANDLE db = createOpen("guarded.vsf");
    storeAcl(db, {{"Leads", ACL_LEVEL_EDITOR, 0}, {"CN=Admin/O=Org", ACL_LEVEL_MANAGER, 0}});
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    ASSERT_EQ(appendText(note, "Subject", "by a lead"), VNOERROR);
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);

    // The address book itself, guarded by the same group: checking access to it while it is
    // being written reads it beside the store, without waiting for the store.
    storeAcl(book, {{"Leads", ACL_LEVEL_MANAGER, 0}});
    const NOTEID staff = group("Staff2", {"Nobody"});
    ASSERT_NE(staff, 0u);
    ASSERT_EQ(VSFNoteOpen(book, staff, 0, &note), VNOERROR);
    VSFNoteClose(note);

    // Staff no longer holds the server: the chain to Leads is broken.
    NOTEID id = 0;
    VHANDLE table = VNULLHANDLE;
    TIMEDATE all, until;
    TimeConstant(2, &all);
    ASSERT_EQ(VSFDbGetModifiedNoteTable(book, VNOTE_CLASS_DOCUMENT, all, &table, &until), VNOERROR);
    for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE) {
        if ((id & VNOTEID_DELETED) != 0) continue;
        ASSERT_EQ(VSFNoteOpen(book, id, 0, &note), VNOERROR);
        char name[64] = "";
        VSFItemGetText(note, "ListName", name, sizeof name);
        const bool isStaff = std::string(name) == "Staff";
        if (isStaff) {
            EXPECT_EQ(VSFItemSetText(note, "Members", "Admins", 0xFFFF), VNOERROR);
            EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        }
        VSFNoteClose(note);
        if (isStaff) break;  // from here on the server cannot read the address book
    }
    IDDestroyTable(table);
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    EXPECT_EQ(VERR(VSFNoteUpdate(note, 0)), VERR_ACL_NO_ACCESS);
    VSFNoteClose(note);
    VSFDbClose(db);
}

}  // namespace
}  // namespace vantra::test
