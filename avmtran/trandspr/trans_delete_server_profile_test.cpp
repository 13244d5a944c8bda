// Deleting a server's profiles from every database of a file cabinet.
#include <gtest/gtest.h>

#include <string>

#include "taddin/admin_test_fixture.h"

namespace avmtran_test {
namespace {

using archivon_test::adminTextItem;

constexpr const char *kLeaving = "CN=Srv3/O=Test";

class DeleteServerProfileTest : public AdminTest {
  protected:
    uint32_t request(const Cabinet &cab, const std::string &server = kLeaving) {
        return archivon_test::saveAdminRequest(
            "DeleteServerProfile", {adminTextItem("ReplicaID", cab.binderId), adminTextItem("Server", server)});
    }
    static bool exists(ZKHANDLE db, uint32_t noteId) {
        return archivon_test::adminItemText(db, noteId, "Server") != "<gone>";
    }
};

// Every profile of the server goes, however it writes the name; the others stay.
TEST_F(DeleteServerProfileTest, DeletesEveryProfileOfTheServerInEveryDatabase) {
    const Cabinet cab = cabinet(1);
    const uint32_t first = archivon_test::addServerProfile(cab.binder, kLeaving, "0");
    const uint32_t second = archivon_test::addServerProfile(cab.binder, "srv3/TEST", "0");
    const uint32_t inDocument = archivon_test::addServerProfile(cab.docs[0], "cn=srv3/o=test", "0");
    const uint32_t other = archivon_test::addServerProfile(cab.binder, "CN=Srv4/O=Test", "0");
    const uint32_t id = request(cab);
    runPass();
    EXPECT_EQ(status(id), "Success");
    EXPECT_FALSE(exists(cab.binder, first));
    EXPECT_FALSE(exists(cab.binder, second));
    EXPECT_FALSE(exists(cab.docs[0], inDocument));
    EXPECT_TRUE(exists(cab.binder, other));
}

// A profile that cannot be deleted fails the request (so that a retry can finish); the
// databases before it keep the deletion.
TEST_F(DeleteServerProfileTest, AFailingDeletionIsReported) {
    const Cabinet cab = cabinet(1);
    const uint32_t inBinder = archivon_test::addServerProfile(cab.binder, kLeaving, "0");
    const uint32_t inDocument = archivon_test::addServerProfile(cab.docs[0], kLeaving, "0");
    // The server may only read the document database.
    archivon_test::storeAcl(cab.docs[0],
                            {{"-Default-", 6}, {archivon_test::kTestServerName, 2}});
    const uint32_t id = request(cab);
    runPass();
    EXPECT_EQ(status(id), "Failed");
    EXPECT_TRUE(logged(std::string(MessageText(70)) + " ServerProfileInfo"));
    EXPECT_FALSE(exists(cab.binder, inBinder));
    EXPECT_TRUE(exists(cab.docs[0], inDocument));
}

TEST_F(DeleteServerProfileTest, ARequestReceivedOffTheMasterIsForwarded) {
    const Cabinet cab = cabinet(0, "CN=Srv2/O=Test");
    const uint32_t profile = archivon_test::addServerProfile(cab.binder, kLeaving, "0");
    const uint32_t id = request(cab);
    runPass();
    EXPECT_EQ(status(id), "Pending");
    EXPECT_EQ(note(id).text("IntendedServer"), "CN=Srv2/O=Test");
    EXPECT_TRUE(exists(cab.binder, profile));
}

}  // namespace
}  // namespace avmtran_test
