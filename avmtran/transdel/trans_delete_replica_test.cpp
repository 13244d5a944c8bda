// Deleting replicas by replica id: found, unknown, held open, and the requester's right.
#include <gtest/gtest.h>

#include <string>

#include "taddin/admin_test_fixture.h"
#include "vantra/vdb.h"
#include "vantra/vstatus.h"

namespace avmtran_test {
namespace {

using archivon_test::adminListItem;

constexpr const char *kUnknownId = "0123456789ABCDEF";

class DeleteReplicaTest : public AdminTest {
  protected:
    void SetUp() override {
        AdminTest::SetUp();
        const ZKHANDLE first = database("first.vsf");
        const ZKHANDLE second = database("sub/second.vsf");
        firstId_ = archivon_test::replicaIdOf(first);
        secondId_ = archivon_test::replicaIdOf(second);
        closeDatabase(first);
        closeDatabase(second);
    }
    std::string firstId_, secondId_;
};

TEST_F(DeleteReplicaTest, DeletesWhatItFindsAndPassesOverUnknownIds) {
    const uint32_t request = archivon_test::saveAdminRequest(
        "DeleteReplica", {adminListItem("DeleteDatabaseList", {firstId_, kUnknownId, secondId_})});
    runPass();
    EXPECT_EQ(status(request), "Success");
    EXPECT_FALSE(dataFileExists("first.vsf"));
    EXPECT_FALSE(dataFileExists("sub/second.vsf"));
}

// A database that cannot be deleted fails the request (so that a retry can finish the work);
// the others are deleted all the same.
TEST_F(DeleteReplicaTest, ADatabaseHeldOpenIsReported) {
    VHANDLE held = 0;
    ASSERT_EQ(VSFDbOpen("sub/second.vsf", &held), VNOERROR);
    const uint32_t request = archivon_test::saveAdminRequest(
        "DeleteReplica", {adminListItem("DeleteDatabaseList", {secondId_, firstId_})});
    runPass();
    VSFDbClose(held);
    EXPECT_EQ(status(request), "Failed");
    EXPECT_EQ(errorMessage(request), platformText(VERR_DB_IN_USE));
    EXPECT_TRUE(logged(std::string(MessageText(24)) + " sub/second.vsf"));
    EXPECT_FALSE(dataFileExists("first.vsf"));
    EXPECT_TRUE(dataFileExists("sub/second.vsf"));
}

// Deleting takes the right to manage each database; a refusal deletes none of them.
TEST_F(DeleteReplicaTest, ARequesterWhoDoesNotManageADatabaseDeletesNothing) {
    const ZKHANDLE second = archivon_test::openDatabase("sub/second.vsf");
    archivon_test::storeAcl(second, {{"-Default-", 6}, {archivon_test::kTestUserAlice, 4}});
    ZKDatabaseClose(second, 0);
    const ZKHANDLE first = archivon_test::openDatabase("first.vsf");
    archivon_test::storeAcl(first, {{"-Default-", 6}});
    ZKDatabaseClose(first, 0);
    const uint32_t request = archivon_test::saveRequestAsUser(
        server_, "alice.id", "trans.vsf",
        {{"IntendedServer", archivon_test::kTestServerName}, {"TransType", "DeleteReplica"},
         {"DeleteDatabaseList", firstId_ + ";" + secondId_}});
    ASSERT_NE(request, 0u);
    runPass();
    EXPECT_EQ(status(request), "Failed");
    EXPECT_EQ(errorMessage(request), MessageText(37));
    EXPECT_TRUE(dataFileExists("first.vsf"));
    EXPECT_TRUE(dataFileExists("sub/second.vsf"));
}

}  // namespace
}  // namespace avmtran_test
