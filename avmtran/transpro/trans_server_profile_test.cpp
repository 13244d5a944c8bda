// Writing a server's profile into every database of a file cabinet, and refusing to overwrite one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "taddin/admin_test_fixture.h"

namespace avmtran_test {
namespace {

using archivon_test::adminListItem;
using archivon_test::adminTextItem;

constexpr const char *kNewServer = "CN=Srv3/O=Test";

// The note ids of the profiles of `server` in "ServerProfileInfo" (names compared as written,
// without regard to case); of every profile for "".
std::vector<uint32_t> profilesOf(ZKHANDLE db, const std::string &server) {
    std::vector<uint32_t> found;
    ZKHANDLE index = 0;
    EXPECT_EQ(ZKIndexOpen(db, &index), 0u);
    EXPECT_EQ(ZKIndexOpenViewFolder(index, 0, ZKViewLocateByName(db, "ServerProfileInfo"),
                                    ZKOPENVIEWF_FORCE_REBUILD),
              0u);
    uint32_t id = 0;
    while (ZKIndexNavigate(index, ZKNAV_NEXT, 0, &id, nullptr) == 0) {
        std::string stored = archivon_test::adminItemText(db, id, "Server");
        if (server.empty() || (stored.size() == server.size() &&
            std::equal(stored.begin(), stored.end(), server.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))) {
            found.push_back(id);
        }
    }
    ZKIndexClose(index);
    return found;
}

class ServerProfileTest : public AdminTest {
  protected:
    uint32_t request(const Cabinet &cab) {
        return archivon_test::saveAdminRequest(
            "CreateServerProfile",
            {adminTextItem("ReplicaID", cab.binderId), adminTextItem("Server", kNewServer),
             adminTextItem("HomeServer", kNewServer), adminTextItem("HomeLibraryPath", "library.vsf"),
             adminTextItem("IsMaster", "0"), adminTextItem("CurrDocDBPath", "cabinet/doc1.vsf"),
             adminListItem("ListOfDocReplicas", cab.docIds),
             adminTextItem("DefaultDocDB", "cabinet/doc1.vsf"),
             adminTextItem("BinderDbPath", "cabinet/binder.vsf"), adminTextItem("SaveOptions", "1"),
             adminTextItem("PreventCheckouts", "0"), adminTextItem("MailWhenComplete", "1"),
             adminTextItem("CheckoutOption", "2"), adminListItem("ListOfDocDBs", cab.docPaths)});
    }
};

TEST_F(ServerProfileTest, WritesTheProfileIntoEveryDatabaseOfTheCabinet) {
    const Cabinet cab = cabinet(2);
    const uint32_t id = request(cab);
    runPass();
    ASSERT_EQ(status(id), "Success");

    std::vector<ZKHANDLE> databases = {cab.binder};
    databases.insert(databases.end(), cab.docs.begin(), cab.docs.end());
    for (ZKHANDLE db : databases) {
        const std::vector<uint32_t> made = profilesOf(db, kNewServer);
        ASSERT_EQ(made.size(), 1u);
        const uint32_t profile = made[0];
        // The profile opens bound to its form "ServerProfile" (so its Form item names it), which
        // shows its fields only.
        std::vector<std::string> names;
        for (const std::string &name : archivon_test::adminItemNames(db, profile)) {
            if (name[0] != '$') names.push_back(name);
        }
        EXPECT_EQ(names,
                  (std::vector<std::string>{
                      "IsBinderDB", "ComputedAuthors", "Server", "HomeServer", "HomeLibraryPath",
                      "IsMaster", "CurrDocDBPath", "ListOfDocDBs", "DefaultDocDB", "BinderDbPath",
                      "SaveOptions", "PreventCheckouts", "MailWhenComplete", "CheckoutOption",
                      "IsAdmin", "TypeName"}));
        EXPECT_EQ(archivon_test::adminItemText(db, profile, "IsBinderDB"),
                  db == cab.binder ? "1" : "0");
        EXPECT_EQ(archivon_test::adminItemText(db, profile, "ComputedAuthors"), "[Administrator]");
        EXPECT_EQ(archivon_test::adminItemText(db, profile, "ListOfDocDBs"),
                  "cabinet/doc1.vsf, cabinet/doc2.vsf");
        EXPECT_EQ(archivon_test::adminItemText(db, profile, "CheckoutOption"), "2");
        EXPECT_EQ(archivon_test::adminItemText(db, profile, "TypeName"), "ServerProfile");
        // The profile the database had stays as it was.
        EXPECT_EQ(profilesOf(db, archivon_test::kTestServerName).size(), 1u);
    }
}

// A profile the server has already is never overwritten: the request fails at that database,
// and the databases before it keep the profile written there.
struct ExistingCase {
    const char *name;
    std::size_t holder;          // 0 the binder, n the n-th document database
    const char *existingName;    // the server's name as the existing profile holds it
    std::vector<std::size_t> written;
};

void PrintTo(const ExistingCase &c, std::ostream *os) { *os << c.name; }

class ExistingProfile : public ServerProfileTest,
                        public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingProfile, FailsAtTheDatabaseThatHasOne) {
    const ExistingCase &c = GetParam();
    const Cabinet cab = cabinet(2);
    std::vector<ZKHANDLE> databases = {cab.binder};
    databases.insert(databases.end(), cab.docs.begin(), cab.docs.end());
    archivon_test::addServerProfile(databases[c.holder], c.existingName, "0");
    const uint32_t id = request(cab);
    runPass();
    EXPECT_EQ(status(id), "Failed");
    EXPECT_EQ(errorMessage(id), MessageText(109));
    EXPECT_TRUE(logged(MessageText(108)));
    // Every database had the master's profile; the holder one more; those written one more.
    for (std::size_t i = 0; i < databases.size(); ++i) {
        const bool written = std::find(c.written.begin(), c.written.end(), i) != c.written.end();
        const std::size_t expected = 1u + (i == c.holder ? 1u : 0u) + (written ? 1u : 0u);
        EXPECT_EQ(profilesOf(databases[i], "").size(), expected) << "database " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExistingProfile,
    ::testing::Values(ExistingCase{"InTheBinder", 0, kNewServer, {}},
                      ExistingCase{"InTheSecondDocumentDatabase", 2, "srv3/test", {0, 1}}),
    [](const ::testing::TestParamInfo<ExistingCase> &param) {
        return std::string(param.param.name);
    });

}  // namespace
}  // namespace avmtran_test
