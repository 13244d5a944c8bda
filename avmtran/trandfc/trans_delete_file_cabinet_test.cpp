// Deleting a file cabinet's replica: master protection, databases held open, and cabinets whose
// document databases a server profile lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "taddin/admin_test_fixture.h"
#include "vantra/vdb.h"
#include "vantra/vstatus.h"

namespace avmtran_test {
namespace {

using archivon_test::adminListItem;
using archivon_test::adminTextItem;

// Runs whole delete requests on a test server and judges them by the request's status, its error
// message and the files left on disk. A typical test builds a cabinet, closes its databases, saves
// a request and calls runPass once; the checks follow. Closing has to come before the pass,
// because a database still open is not deleted. MasterProtection covers cabinets whose master is
// found by server name, ServerProfileCabinet those whose profile states it, and the single tests
// cover databases that stay and a cabinet that is not there.
class DeleteFileCabinetTest : public AdminTest {
  protected:
    // Only saves the request and returns its id; nothing is deleted until runPass.
    uint32_t request(const std::string &replicaId, const std::string &force) {
        return archivon_test::saveAdminRequest(
            "DeleteFileCabinetReplica",
            {adminTextItem("ReplicaID", replicaId), adminTextItem("ForceDelete", force)});
    }
    // The test lets go of the cabinet's databases, so that they can be deleted.
    void release(const Cabinet &cab) {
        closeDatabase(cab.binder);
        for (ZKHANDLE doc : cab.docs) closeDatabase(doc);
    }
};

// One row of the master table: the server named as the cabinet's master, the ForceDelete text, and
// the outcome. The flag deleted holds for the cabinet's database and its document database alike.
struct MasterCase {
    const char *name;
    const char *master;
    const char *force;
    const char *status;
    bool deleted;
};

void PrintTo(const MasterCase &c, std::ostream *os) { *os << c.name; }

class MasterProtection : public DeleteFileCabinetTest,
                         public ::testing::WithParamInterface<MasterCase> {};

TEST_P(MasterProtection, TheMasterGoesOnlyWhenForced) {
    const MasterCase &c = GetParam();
    const Cabinet cab = cabinet(1, c.master);
    release(cab);
    const uint32_t id = request(cab.binderId, c.force);
    runPass();
    EXPECT_EQ(status(id), c.status);
    // Message 102 is the refusal of an unforced master; a deleted cabinet has no message to
    // compare.
    if (!c.deleted) {
        EXPECT_EQ(errorMessage(id), MessageText(102));
    }
    // Both files are checked, since a refusal must come before the first deletion and not halfway
    // through.
    EXPECT_EQ(dataFileExists("cabinet/binder.vsf"), !c.deleted);
    EXPECT_EQ(dataFileExists("cabinet/doc1.vsf"), !c.deleted);
}

// The first two rows differ only in ForceDelete. The third names another server as master and
// leaves ForceDelete empty, which still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Table, MasterProtection,
    ::testing::Values(MasterCase{"MasterNotForced", archivon_test::kTestServerName, "0", "Failed",
                                 false},
                      MasterCase{"MasterForced", archivon_test::kTestServerName, "1", "Success",
                                 true},
                      MasterCase{"Replica", "CN=Srv2/O=Test", "", "Success", true}),
    [](const ::testing::TestParamInfo<MasterCase> &param) { return std::string(param.param.name); });

// A document database held open elsewhere stays and is listed; the rest goes.
TEST_F(DeleteFileCabinetTest, ADatabaseHeldOpenIsListed) {
    const Cabinet cab = cabinet(2, "CN=Srv2/O=Test");
    release(cab);
    VHANDLE held = 0;
    // Opened after release and kept open across the pass, so this handle alone is what keeps doc2
    // from being deleted.
    ASSERT_EQ(VSFDbOpen(cab.docPaths[1].c_str(), &held), VNOERROR);
    const uint32_t id = request(cab.binderId, "0");
    runPass();
    VSFDbClose(held);
    EXPECT_EQ(status(id), "Failed");
    // The list text ends with a blank after the path, and the failure's own message 113 follows
    // the semicolon.
    EXPECT_EQ(errorMessage(id),
              "Not deleted: " + cab.docPaths[1] + " ; " + MessageText(113));
    // The cabinet's own database goes although the request failed: a leftover document database
    // does not stop the run.
    EXPECT_FALSE(dataFileExists("cabinet/binder.vsf"));
    EXPECT_FALSE(dataFileExists("cabinet/doc1.vsf"));
    EXPECT_TRUE(dataFileExists("cabinet/doc2.vsf"));
}

// A database without "InternalAdmin" names its document databases in its server profile, found
// through a copy of the transaction database's view "[AVMServerProf]".
struct ProfileCase {
    // The field isMaster is the text stored in the server profile, where "1" protects the cabinet
    // unless ForceDelete is "1" too.
    const char *name;
    const char *isMaster;
    const char *force;
    const char *status;
    bool deleted;
};

void PrintTo(const ProfileCase &c, std::ostream *os) { *os << c.name; }

class ServerProfileCabinet : public DeleteFileCabinetTest,
                             public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ServerProfileCabinet, DeletesTheDatabasesItsProfileLists) {
    const ProfileCase &c = GetParam();
    const ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
    // The view is added to the transaction database only, so the run has to copy it into the
    // cabinet's database before it can find the profile.
    archivon_test::addSortedView(trans, "[AVMServerProf]", "SELECT TypeName = \"ServerProfile\"",
                                 "Server");
    ZKDatabaseClose(trans, 0);
    const ZKHANDLE doc = database("drafts/doc1.vsf");
    const ZKHANDLE drafts = database("drafts/drafts.vsf", {false, true, false});
    archivon_test::addServerProfile(drafts, archivon_test::kTestServerName, c.isMaster,
                                    {"drafts/doc1.vsf"});
    // Read while the database is still open; the request needs the id after it is closed.
    const std::string draftsId = archivon_test::replicaIdOf(drafts);
    closeDatabase(doc);
    closeDatabase(drafts);

    const uint32_t id = request(draftsId, c.force);
    runPass();
    EXPECT_EQ(status(id), c.status);
    EXPECT_EQ(dataFileExists("drafts/drafts.vsf"), !c.deleted);
    EXPECT_EQ(dataFileExists("drafts/doc1.vsf"), !c.deleted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerProfileCabinet,
    ::testing::Values(ProfileCase{"Replica", "0", "0", "Success", true},
                      ProfileCase{"MasterNotForced", "1", "0", "Failed", false},
                      ProfileCase{"MasterForced", "1", "1", "Success", true}),
    [](const ::testing::TestParamInfo<ProfileCase> &param) {
        return std::string(param.param.name);
    });

// A profile listing a database outside the data directory never has it deleted.
TEST_F(DeleteFileCabinetTest, APathOutsideTheDataDirectoryIsLeftAndListed) {
    const ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
    archivon_test::addSortedView(trans, "[AVMServerProf]", "SELECT TypeName = \"ServerProfile\"",
                                 "Server");
    ZKDatabaseClose(trans, 0);
    // An absolute path beside the data directory, not below it.
    const std::string outside = server_.path() + "/outside.vsf";
    ASSERT_EQ(VSFDbCreate(outside.c_str(), VDB_CLASS_DATABASE, VFALSE), VNOERROR);
    closeDatabase(database("drafts/doc1.vsf"));
    const ZKHANDLE drafts = database("drafts/drafts.vsf", {false, true, false});
    // The outside path is listed first, so the deletion of doc1 also shows that the loop goes on
    // after a path it leaves alone.
    archivon_test::addServerProfile(drafts, archivon_test::kTestServerName, "0",
                                    {outside, "drafts/doc1.vsf"});
    const std::string draftsId = archivon_test::replicaIdOf(drafts);
    closeDatabase(drafts);

    const uint32_t id = request(draftsId, "0");
    runPass();
    EXPECT_EQ(status(id), "Failed");
    EXPECT_EQ(errorMessage(id), "Not deleted: " + outside + " ; " + MessageText(113));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_FALSE(dataFileExists("drafts/doc1.vsf"));
    EXPECT_FALSE(dataFileExists("drafts/drafts.vsf"));
}

// A retry after the cabinet went finds nothing to open.
TEST_F(DeleteFileCabinetTest, ACabinetNotHereIsReported) {
    // No cabinet was created, so the lookup by replica id fails. ForceDelete is "1" to keep master
    // protection out of the result.
    const uint32_t id = request("0123456789ABCDEF", "1");
    runPass();
    EXPECT_EQ(status(id), "Failed");
    EXPECT_EQ(errorMessage(id), MessageText(73));
}

}  // namespace
}  // namespace avmtran_test
