// Pointing a navigation document at its cabinet's server: found by both keys, or not at all.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "taddin/admin_test_fixture.h"

namespace avmtran_test {
namespace {

using archivon_test::adminTextItem;

// Runs UpdateNavDoc requests against a library holding navigation documents and checks the
// request's status, its messages and the stored FilecabServer. The table test keeps two documents
// for one cabinet that differ only in library server, so a lookup by cabinet alone could pick the
// wrong one. A separate test gives the library a restrictive access list and expects the request
// to be refused with the document unchanged.
constexpr const char *kCabinetUnid = "0123456789ABCDEF0123456789ABCDEF";

struct NavCase {
    const char *name;
    const char *libraryServer;
    bool knownLibrary;
    const char *status;
    int32_t logged;    // the lookup's message on the status line; 0 for none
    bool changed;      // the navigation document of (cabinet, Srv1) got the new server
};

void PrintTo(const NavCase &c, std::ostream *os) { *os << c.name; }

class UpdateNavDoc : public AdminTest, public ::testing::WithParamInterface<NavCase> {};

TEST_P(UpdateNavDoc, SetsFilecabServerOfTheDocumentOfBothKeys) {
    const NavCase &c = GetParam();
    const ZKHANDLE library = database("library.vsf", {false, false, true});
    const auto navigation = [&](const char *server) {
        // Each document starts with the old server name, so an update that was not made shows as
        // the old value.
        return archivon_test::addAdminDocument(
            library, {adminTextItem("Form", "Navigation"), adminTextItem("FilecabUNID", kCabinetUnid),
                      adminTextItem("LibraryServer", server), adminTextItem("FilecabServer", "CN=Old/O=Test")});
    };
    const uint32_t mine = navigation(archivon_test::kTestServerName);
    const uint32_t other = navigation("CN=Srv2/O=Test");
    // When knownLibrary is false, a fixed 16-digit id replaces the library's replica id, so the
    // request should fail before any document is looked up.
    const uint32_t id = archivon_test::saveAdminRequest(
        "UpdateNavDoc",
        {adminTextItem("LibraryServer", c.libraryServer),
         adminTextItem("LibraryReplicaId",
                  c.knownLibrary ? archivon_test::replicaIdOf(library) : "0123456789ABCDEF"),
         adminTextItem("FilecabUNID", kCabinetUnid), adminTextItem("FilecabServer", "CN=New/O=Test")});
    runPass();

    EXPECT_EQ(status(id), c.status);
    if (std::string(c.status) == "Failed") {
        // Failed rows all end with the general message 16 on the request; the specific cause, 29
        // or 71, is looked for in the log instead.
        EXPECT_EQ(errorMessage(id), MessageText(16));
    }
    if (c.logged != 0) {
        EXPECT_TRUE(logged(MessageText(c.logged)));
    }
    EXPECT_EQ(archivon_test::adminItemText(library, mine, "FilecabServer"),
              c.changed ? "CN=New/O=Test" : "CN=Old/O=Test");
    // The second document has the same cabinet but another library server, so it must keep its old
    // value in every row, including the successful one.
    EXPECT_EQ(archivon_test::adminItemText(library, other, "FilecabServer"), "CN=Old/O=Test");
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateNavDoc,
    ::testing::Values(
        NavCase{"BothKeysMatch", archivon_test::kTestServerName, true, "Success", 0, true},
        NavCase{"NoDocumentForThatLibraryServer", "CN=Srv9/O=Test", true, "Failed", 71, false},
        NavCase{"LibraryNotHere", archivon_test::kTestServerName, false, "Failed", 29, false}),
    [](const ::testing::TestParamInfo<NavCase> &param) { return std::string(param.param.name); });

// Changing a navigation document takes the right to edit the library.
TEST_F(AdminTest, UpdateNavDocNeedsAnEditorOfTheLibrary) {
    const ZKHANDLE library = database("library.vsf", {false, false, true});
    // Level 3 for the default entry is expected to fall short of the ACL_LEVEL_EDITOR that Process
    // demands.
    archivon_test::storeAcl(library, {{"-Default-", 3}});
    const uint32_t doc = archivon_test::addAdminDocument(
        library, {adminTextItem("Form", "Navigation"), adminTextItem("FilecabUNID", kCabinetUnid),
                  adminTextItem("LibraryServer", archivon_test::kTestServerName),
                  adminTextItem("FilecabServer", "CN=Old/O=Test")});
    // Both keys and the replica id are right, so the requester's rights are the only thing in the
    // way.
    const uint32_t id = archivon_test::saveRequestAsUser(
        server_, "alice.id", "trans.vsf",
        {{"IntendedServer", archivon_test::kTestServerName}, {"TransType", "UpdateNavDoc"},
         {"LibraryServer", archivon_test::kTestServerName},
         {"LibraryReplicaId", archivon_test::replicaIdOf(library)},
         {"FilecabUNID", kCabinetUnid}, {"FilecabServer", "CN=New/O=Test"}});
    ASSERT_NE(id, 0u);
    runPass();
    EXPECT_EQ(status(id), "Failed");
    // Message 37 instead of 16 shows that the rights check stopped the request, not a failed
    // lookup.
    EXPECT_EQ(errorMessage(id), MessageText(37));
    EXPECT_EQ(archivon_test::adminItemText(library, doc, "FilecabServer"), "CN=Old/O=Test");
}

}  // namespace
}  // namespace avmtran_test
