// The access the store works out for the ID in use is kept per connection and used again while
// nothing it was worked out from changed: a change of the groups (in this process or by another
// one in the address book), of the settings file, of the ID in use or of the ACL (by another
// process) decides the very next call; a change no platform process announces (a hand edit of the
// settings file) decides the call after a database open, or after a short while.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "acl/acl_test_support.h"
#include "acl/address_book_groups.h"
#include "acl/stored_acl.h"
#include "runtime/change_count.h"
#include "store/database.h"
#include "store/store_test_support.h"
#include "store/write_txn.h"

namespace vantra::test {
namespace {

constexpr const char *kServer = "CN=Server One/O=Org";  // the fixture's ID in use

// While it lives, the inputs outside the database are looked at again only when a change is
// announced or a database is opened, so a test sees which of them decided.
class NoLookAfterAWhile {
  public:
    NoLookAfterAWhile() { setLookAgainInterval(std::chrono::hours(1)); }
    ~NoLookAfterAWhile() { setLookAgainInterval(kDefault); }
    static constexpr std::chrono::milliseconds kDefault{250};
};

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

TEST_F(AccessCache, AnotherProcessReplacingTheIdInUseDecidesTheNextCall) {
    NoLookAfterAWhile announcedOnly;
    storeAcl({{kServer, ACL_LEVEL_MANAGER, 0, {}}, {"CN=Reader/O=Org", ACL_LEVEL_READER, 0, {}}});
    VHANDLE book = createOpen("names.vsf");  // where --register writes the person document
    const std::string certifier = dir.file("org.id"), mine = dir.file("mine.id");
    ProcessResult r =
        runVtool(ini, {"id", "create-certifier", certifier, "--org", "Org", "--no-password"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto createUser = [&](const char *name) {
        return runVtool(ini, {"id", "create-user", mine, "--name", name, "--certifier", certifier,
                              "--no-password", "--register", "--overwrite"});
    };
    r = createUser("Reader");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(OSSetEnvironmentVariable("KeyFileName", mine.c_str()), VNOERROR);
    EXPECT_EQ(openNote(), VNOERROR);
    EXPECT_EQ(VERR(VSFNoteDelete(db, id, 0)), VERR_ACL_NO_DELETE);
    r = createUser("Stranger");  // the same file now names someone the ACL does not list
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(openNote(), VERR_ACL_NO_ACCESS);
    VSFDbClose(book);
}

TEST_F(AccessCache, AnotherProcessChangingAGroupInTheAddressBookDecidesTheNextCall) {
    acl::setGroupResolver(std::make_shared<acl::AddressBookGroupResolver>());
    VHANDLE book = createOpen("names.vsf");
    NoLookAfterAWhile announcedOnly;
    storeAcl({{kServer, ACL_LEVEL_MANAGER, 0, {}}, {"Readers", ACL_LEVEL_READER, 0, {}}});
    useIdentity("CN=Newcomer/O=Org");
    EXPECT_EQ(openNote(), VERR_ACL_NO_ACCESS);
    ProcessResult r =
        runVtool(ini, {"doc", "put", "names.vsf", "Form=text:Group", "ListName=text:Readers",
                       "Members=textlist:CN=Newcomer/O=Org"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(openNote(), VNOERROR);
    VSFDbClose(book);
}

// A save checks first thing in its write transaction and uses the access kept from a read of the
// same state; a check after the transaction changed rows reads the ACL again.
TEST_F(AccessCache, AWriteTransactionThatChangedTheAclDecidesItsNextCheck) {
    storeAcl({{kServer, ACL_LEVEL_MANAGER, 0, {}}, {"CN=Reader/O=Org", ACL_LEVEL_READER, 0, {}}});
    useIdentity("CN=Reader/O=Org");
    EXPECT_EQ(openNote(), VNOERROR);
    store::DbFileRef file;
    ASSERT_EQ(store::findDatabaseFile(db, file), VNOERROR);
    std::vector<uint16_t> levels;
    const VSTATUS st = store::writeTransaction(*file.get(), true, [&](store::Connection &c) {
        acl::IdentityAccess who;
        VSTATUS s = acl::identityAccess(c, who);
        levels.push_back(who.access.level);
        if (s == VNOERROR) s = c.exec("DELETE FROM acl");  // no ACL: everyone is Manager
        if (s == VNOERROR) s = acl::identityAccess(c, who);
        levels.push_back(who.access.level);
        return s == VNOERROR ? VERR_PROGRAM : s;  // rolled back: the ACL stays
    });
    EXPECT_EQ(VERR(st), VERR_PROGRAM);
    EXPECT_EQ(levels, (std::vector<uint16_t>{ACL_LEVEL_READER, ACL_LEVEL_MANAGER}));
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Subject", "changed", 0xFFFF), VNOERROR);
    EXPECT_EQ(VERR(VSFNoteUpdate(note, 0)), VERR_ACL_NO_UPDATE);
    VSFNoteClose(note);
}

// A save's own commit keeps the access it checked, unless it changed a note's readers: once a note
// has Readers items, a database without an ACL has names looked up in groups.
TEST_F(AccessCache, ASaveThatNamesReadersDecidesTheNextCheck) {
    ScopedGroups groups;
    groups.add("Team", "CN=Member/O=Org");
    useIdentity("CN=Member/O=Org");
    EXPECT_EQ(openNote(), VNOERROR);
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    ASSERT_EQ(appendText(note, "Subject", "the team's"), VNOERROR);
    ASSERT_EQ(appendText(note, "DocReaders", "Team", VITEM_SUMMARY | VITEM_NAMES | VITEM_READERS),
              VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    NOTEID teams = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &teams);
    VSFNoteClose(note);
    ASSERT_EQ(VSFNoteOpen(db, teams, 0, &note), VNOERROR);
    VSFNoteClose(note);
    EXPECT_EQ(openNote(), VNOERROR);
}

TEST_F(AccessCache, AHandEditOfTheSettingsFileDecidesAfterADatabaseOpenOrAShortWhile) {
    storeAcl({{kServer, ACL_LEVEL_MANAGER, 0, {}}});
    {
        NoLookAfterAWhile announcedOnly;
        ASSERT_EQ(openNote(), VNOERROR);
        // Another program rewrites the file: no platform process announces it.
        writeFile(ini, "Directory=data\nServerName=CN=Stranger/O=Org\n");
        VHANDLE again = open("kept.vsf");
        EXPECT_EQ(openNote(), VERR_ACL_NO_ACCESS);
        VSFDbClose(again);
    }
    ASSERT_EQ(openNote(), VERR_ACL_NO_ACCESS);
    writeFile(ini, "Directory=data\nServerName=" + std::string(kServer) + "\n");
    std::this_thread::sleep_for(NoLookAfterAWhile::kDefault + std::chrono::milliseconds(50));
    EXPECT_EQ(openNote(), VNOERROR);
}

}  // namespace
}  // namespace vantra::test
