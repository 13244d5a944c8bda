// Creating replication stubs: paths and replica ids, and the roll-back of a partial creation.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "taddin/admin_test_fixture.h"
#include "testsupport/transactions/task_processes.h"
#include "vantra/vstatus.h"

namespace avmtran_test {
namespace {

using archivon_test::adminListItem;
using archivon_test::adminTextItem;

constexpr const char *kFirstId = "0123456789ABCDEF";
constexpr const char *kSecondId = "fedcba9876543210";
// Stands for the replica id of a database that exists on this server already.
constexpr const char *kPresentId = "present";

struct CreateCase {
    const char *name;
    const char *target;
    std::vector<std::string> ids;
    const char *status;
    int32_t message;                    // the recorded message; 0 when none or a platform text
    uint16_t platformStatus;            // the recorded platform status; 0 when none
    std::vector<std::string> created;   // paths that exist afterwards with the n-th id
    std::vector<std::string> absent;    // paths that do not exist afterwards
};

void PrintTo(const CreateCase &c, std::ostream *os) { *os << c.name; }

class CreateReplicaTest : public AdminTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateReplicaTest, CreatesAllOrNothing) {
    const CreateCase &c = GetParam();
    const ZKHANDLE present = database("present.vsf");
    const std::string presentId = archivon_test::replicaIdOf(present);
    // A file that is in the way of a creation and must survive the roll-back.
    database("taken.vsf");
    std::vector<std::string> ids;
    for (const std::string &id : c.ids) ids.push_back(id == kPresentId ? presentId : id);

    const uint32_t request = archivon_test::saveAdminRequest(
        "CreateReplica", {adminTextItem("TargetDatabase", c.target), adminListItem("StringReplicaID", ids)});
    runPass();

    EXPECT_EQ(status(request), c.status);
    if (c.message != 0) {
        EXPECT_EQ(errorMessage(request), MessageText(c.message));
    }
    if (c.platformStatus != 0) {
        EXPECT_EQ(errorMessage(request), platformText(c.platformStatus));
    }
    for (std::size_t i = 0; i < c.created.size(); ++i) {
        ZKHANDLE made = 0;
        ASSERT_EQ(ZKDatabaseOpen("", c.created[i].c_str(), 0, &made), 0u) << c.created[i];
        std::string expected = ids[i];
        for (char &ch : expected) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(archivon_test::replicaIdOf(made), expected) << c.created[i];
        ZKDatabaseClose(made, 0);
    }
    for (const std::string &path : c.absent) EXPECT_FALSE(dataFileExists(path)) << path;
    EXPECT_TRUE(dataFileExists("taken.vsf"));
    EXPECT_EQ(archivon_test::replicaIdOf(present), presentId);
}

std::vector<CreateCase> createReplicaCases() {
    std::vector<CreateCase> cases = {
        {"TwoPathsTwoIds", "stubs/one.vsf, stubs/two.vsf", {kFirstId, kSecondId}, "Success", 0, 0,
         {"stubs/one.vsf", "stubs/two.vsf"}, {}},
        {"SurplusPathsIgnored", "one.vsf;;two.vsf", {kFirstId}, "Success", 0, 0, {"one.vsf"},
         {"two.vsf"}},
        {"IdAlreadyPresentRollsBack", "one.vsf two.vsf", {kFirstId, kPresentId}, "Failed", 84, 0,
         {}, {"one.vsf", "two.vsf"}},
        {"FailingCreationRollsBack", "one.vsf,taken.vsf", {kFirstId, kSecondId}, "Failed", 0,
         VERR_EXISTS, {}, {"one.vsf"}},
        {"TooFewPathsCreateNothing", "one.vsf", {kFirstId, kSecondId}, "Failed", 10, 0, {},
         {"one.vsf"}},
        {"NotAReplicaId", "one.vsf", {"0123456789ABCDEG"}, "Failed", 0, 0, {}, {"one.vsf"}},
        // Nothing is ever made outside the data directory, nor under a name with control
        // characters; a request naming such a path makes nothing at all.
        {"AbsolutePathCreatesNothing", "one.vsf /archivon-outside.vsf", {kFirstId, kSecondId},
         "Failed", 19, 0, {}, {"one.vsf"}},
        {"ParentPathCreatesNothing", "one.vsf,stubs/../../up.vsf", {kFirstId, kSecondId},
         "Failed", 19, 0, {}, {"one.vsf", "stubs"}},
        {"DrivePathCreatesNothing", "C:one.vsf", {kFirstId}, "Failed", 19, 0, {}, {}},
        {"ControlCharacterCreatesNothing", "one\x01.vsf", {kFirstId}, "Failed", 19, 0, {}, {}},
    };
#if !defined(_WIN32)
    cases.push_back({"BackslashIsASlash", "stubs\\three.vsf", {kFirstId}, "Success", 0, 0,
                     {"stubs/three.vsf"}, {"stubs\\three.vsf"}});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, CreateReplicaTest, ::testing::ValuesIn(createReplicaCases()),
                         [](const ::testing::TestParamInfo<CreateCase> &param) {
                             return std::string(param.param.name);
                         });

// The rights check: a person who does not manage the transaction database creates nothing.
TEST_F(AdminTest, CreateReplicaNeedsTheRequesterToManageTheTransactionDatabase) {
    const ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
    archivon_test::storeAcl(trans, {{"-Default-", 4}});
    ZKDatabaseClose(trans, 0);
    const uint32_t request = archivon_test::saveRequestAsUser(
        server_, "alice.id", "trans.vsf",
        {{"IntendedServer", archivon_test::kTestServerName}, {"TransType", "CreateReplica"},
         {"TargetDatabase", "alice.vsf"}, {"StringReplicaID", kFirstId}});
    ASSERT_NE(request, 0u);
    runPass();
    EXPECT_EQ(status(request), "Failed");
    EXPECT_EQ(errorMessage(request), MessageText(37));
    EXPECT_FALSE(dataFileExists("alice.vsf"));
}

}  // namespace
}  // namespace avmtran_test

namespace avmtran_test {
namespace {

// The stub is filled by the next replication with the database it replicates; asking for the
// same replica id again is refused (84), the stub staying as it is.
TEST_F(AdminTest, AStubIsFilledByReplicationAndNeverMadeTwice) {
    const ZKHANDLE source = database("source.vsf");
    const std::string id = archivon_test::replicaIdOf(source);
    archivon_test::addAdminDocument(source, {adminTextItem("Subject", "replicated")});
    closeDatabase(source);
    // The database lives on another server only.
    const std::string elsewhere = server_.path() + "/elsewhere.vsf";
    std::filesystem::rename(server_.dataFile("source.vsf"), elsewhere);

    const uint32_t first = archivon_test::saveAdminRequest(
        "CreateReplica", {adminTextItem("TargetDatabase", "stub.vsf"), adminListItem("StringReplicaID", {id})});
    runPass();
    ASSERT_EQ(status(first), "Success");
    const auto documents = [&] {
        return archivon_test::runVtoolFor(server_, {"doc", "list", "stub.vsf", "--class", "1"}).out;
    };
    EXPECT_EQ(documents().find_first_of("0123456789"), std::string::npos) << documents();

    const archivon_test::ProcessResult replicated =
        archivon_test::runVtoolFor(server_, {"replicate", "--receive", "stub.vsf", elsewhere});
    ASSERT_EQ(replicated.exitCode, 0) << replicated.out << replicated.err;
    EXPECT_NE(documents().find_first_of("0123456789"), std::string::npos) << documents();

    const uint32_t second = archivon_test::saveAdminRequest(
        "CreateReplica", {adminTextItem("TargetDatabase", "again.vsf"), adminListItem("StringReplicaID", {id})});
    runPass();
    EXPECT_EQ(status(second), "Failed");
    EXPECT_EQ(errorMessage(second), MessageText(84));
    EXPECT_FALSE(dataFileExists("again.vsf"));
}

}  // namespace
}  // namespace avmtran_test
