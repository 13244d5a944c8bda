// The access the store works out for the ID in use is kept per connection, and every input of it
// is looked at on each check: a change of the groups, of the settings file (by another process)
// or of the ACL (by another process) decides the very next call.
#include <gtest/gtest.h>

#include <string>

#include "acl/acl_test_support.h"
#include "store/store_test_support.h"

namespace vantra::test {
namespace {

constexpr const char *kServer = "CN=Server One/O=Org";  // the fixture's ID in use

class AccessCache : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("kept.vsf");
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        ASSERT_EQ(appendText(note, "Subject", "kept"), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
    }
    void TearDown() override {
        VSFDbClose(db);
        DatabaseTest::TearDown();
    }
    void storeAcl(const std::vector<AclRow> &rows) {
        VHANDLE acl = emptyAcl();
        for (const AclRow &row : rows)
            ASSERT_EQ(ACLAddEntry(acl, row.name.c_str(), row.level, nullptr, row.flags), VNOERROR);
        ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 1), VNOERROR);
        OSMemFree(acl);
    }
    VSTATUS openNote() {
        VHANDLE note = VNULLHANDLE;
        VSTATUS st = VSFNoteOpen(db, id, 0, &note);
        if (st == VNOERROR) VSFNoteClose(note);
        return VERR(st);
    }

    VHANDLE db = VNULLHANDLE;
    NOTEID id = 0;
};

TEST_F(AccessCache, AGroupJoinedAfterARefusalGrantsTheNextCall) {
    ScopedGroups groups;
    storeAcl({{kServer, ACL_LEVEL_MANAGER, 0, {}}, {"Readers", ACL_LEVEL_READER, 0, {}}});
    useIdentity("CN=Newcomer/O=Org");
    EXPECT_EQ(openNote(), VERR_ACL_NO_ACCESS);
    EXPECT_EQ(openNote(), VERR_ACL_NO_ACCESS);  // kept
    groups.add("Readers", "CN=Newcomer/O=Org");
    EXPECT_EQ(openNote(), VNOERROR);
}

TEST_F(AccessCache, OtherProcessesChangingTheSettingsOrTheAclDecideTheNextCall) {
    storeAcl({{kServer, ACL_LEVEL_MANAGER, 0, {}}, {"CN=Reader/O=Org", ACL_LEVEL_READER, 0, {}}});
    EXPECT_EQ(openNote(), VNOERROR);
    // Another process makes this process work as another name: the settings file is replaced.
    ProcessResult r = runVtool(ini, {"settings", "set", "ServerName", "CN=Reader/O=Org"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(openNote(), VNOERROR);
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Subject", "changed", 0xFFFF), VNOERROR);
    EXPECT_EQ(VERR(VSFNoteUpdate(note, 0)), VERR_ACL_NO_UPDATE);
    VSFNoteClose(note);
    r = runVtool(ini, {"settings", "set", "ServerName", "CN=Stranger/O=Org"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(openNote(), VERR_ACL_NO_ACCESS);

    // Back as the Manager; another process then takes the right to delete documents from it.
    r = runVtool(ini, {"settings", "set", "ServerName", kServer});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(openNote(), VNOERROR);
    r = runVtool(ini, {"acl", "update", "kept.vsf", kServer, "--flags", "0x4"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(VERR(VSFNoteDelete(db, id, 0)), VERR_ACL_NO_DELETE);
    EXPECT_EQ(openNote(), VNOERROR);
}

}  // namespace
}  // namespace vantra::test
