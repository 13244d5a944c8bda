// vtool db list, delete, compact and add-id, and vtool acl role, run as a user runs them: what
// only a Manager may do is refused to others.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"

namespace vantra::test {
namespace {

// Checks who may manage a database by running the same commands under two settings files over one
// data directory: one names the server's ID, the other Ann's. SetUp makes both IDs and two
// databases and enters Ann as Editor; the server, which created the databases, acts as their
// Manager. Within a test the commands share state and their order matters, since later
// expectations depend on what was deleted, shared or renumbered before. A refused or failed
// command is expected to exit with 1.
class VtoolDbManage : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("data"));
        writeFile(server, "Directory=data\nServerName=CN=Srv/O=T\nServerKeyFileName=srv.id\n");
        writeFile(user, "Directory=data\nKeyFileName=ann.id\n");
        // The order is needed: the certifier must exist before it certifies the two IDs, and a
        // database before its ACL can be changed. No db create line here names names.vsf, yet the
        // listings below include it.
        const std::vector<std::vector<std::string>> setUp = {
            {"id", "create-certifier", dir.file("data/cert.id"), "--org", "T", "--no-password"},
            {"id", "create-server", dir.file("data/srv.id"), "--name", "Srv", "--certifier",
             dir.file("data/cert.id"), "--register", "--no-password"},
            {"id", "create-user", dir.file("data/ann.id"), "--name", "Ann", "--certifier",
             dir.file("data/cert.id"), "--register", "--no-password"},
            {"db", "create", "a.vsf", "--title", "Äpfel"},
            {"db", "create", "sub/b.vsf"},
            {"acl", "add", "a.vsf", "Ann/T", "editor"},
            {"acl", "add", "sub/b.vsf", "Ann/T", "editor"},
        };
        // A failed ASSERT ends SetUp at once, so later commands do not run on a half-made setup;
        // args[1] tells which subcommand it was.
        for (const auto &args : setUp) ASSERT_EQ(asServer(args).exitCode, 0) << args[1];
    }
    ProcessResult asServer(const std::vector<std::string> &args) { return runVtool(server, args); }
    ProcessResult asUser(const std::vector<std::string> &args) { return runVtool(user, args); }

    TempDir dir;
    // Members are initialised in the order they are declared, so dir has to stay above the two
    // paths built from it.
    const std::string server = dir.file("S.INI"), user = dir.file("U.INI");
};

TEST_F(VtoolDbManage, DatabasesAreListedCompactedAndDeletedByTheirManager) {
    EXPECT_EQ(asServer({"db", "list"}).out,
              "PATH                                      TITLE\n"
              "a.vsf                                     Äpfel\n"
              "names.vsf                                 \n"
              "sub/b.vsf                                 \n");
    // The path stays relative to the data directory, not to the directory that was asked for.
    EXPECT_EQ(asServer({"db", "list", "sub", "--json"}).out,
              "[{\"path\":\"sub/b.vsf\",\"title\":\"\"}]\n");

    // An Editor may neither compact nor delete; a Manager may.
    const struct {
        std::vector<std::string> args;
        bool manager;
        int exitCode;
    } steps[] = {
        {{"db", "compact", "a.vsf"}, false, 1},   {{"db", "delete", "a.vsf"}, false, 1},
        {{"db", "compact", "a.vsf"}, true, 0},    {{"db", "delete", "sub/b.vsf"}, true, 0},
        {{"db", "delete", "sub/b.vsf"}, true, 1}, {{"db", "compact", "none.vsf"}, true, 1},
    };
    // The steps depend on their order: a.vsf must survive Ann's refused delete to be compacted
    // afterwards, and the second delete of sub/b.vsf fails because the first one removed it.
    for (const auto &step : steps) {
        const ProcessResult r = step.manager ? asServer(step.args) : asUser(step.args);
        EXPECT_EQ(r.exitCode, step.exitCode) << step.args[1] << " " << step.args[2] << r.err;
    }
    EXPECT_EQ(
        asServer({"db", "list", "--json"}).out,
        "[{\"path\":\"a.vsf\",\"title\":\"Äpfel\"},{\"path\":\"names.vsf\",\"title\":\"\"}]\n");
}

TEST_F(VtoolDbManage, AnEncryptedDatabaseOpensForTheIdsItWasSharedWith) {
    ASSERT_EQ(asServer({"db", "create", "secret.vsf", "--encrypt"}).exitCode, 0);
    // Reader access in the ACL is not enough to open an encrypted database; the next line shows
    // that her ID must be added too.
    ASSERT_EQ(asServer({"acl", "add", "secret.vsf", "Ann/T", "reader"}).exitCode, 0);
    EXPECT_EQ(asUser({"db", "info", "secret.vsf"}).exitCode, 1);  // the key is not sealed for her
    EXPECT_EQ(asUser({"db", "add-id", "secret.vsf", "CN=Ann/O=T"}).exitCode, 1);  // no Manager
    const ProcessResult added = asServer({"db", "add-id", "secret.vsf", "CN=Ann/O=T"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "secret.vsf opens for CN=Ann/O=T too (2 IDs)\n");
    // The same command failed before add-id, and her ACL entry has not changed since.
    EXPECT_EQ(asUser({"db", "info", "secret.vsf"}).exitCode, 0);
    EXPECT_EQ(asServer({"db", "add-id", "a.vsf", "CN=Ann/O=T"}).exitCode, 1);  // not encrypted
    // Being a Manager does not help here: the name belongs to no ID made in this setup.
    EXPECT_EQ(asServer({"db", "add-id", "secret.vsf", "CN=Nobody/O=T"}).exitCode, 1);
}

TEST_F(VtoolDbManage, RolesAreNamedGivenAndTakenAway) {
    ASSERT_EQ(asServer({"acl", "role", "a.vsf", "[Reviewer]"}).exitCode, 0);
    ASSERT_EQ(asServer({"acl", "role", "a.vsf", "[Approver]"}).exitCode, 0);
    EXPECT_EQ(asServer({"acl", "role", "a.vsf", "[reviewer]"}).exitCode, 1);  // named already
    EXPECT_EQ(asUser({"acl", "role", "a.vsf", "[Editor]"}).exitCode, 1);      // no Manager
    // The name has 21 characters without its brackets and 23 with them, so it is too long either
    // way.
    EXPECT_EQ(asServer({"acl", "role", "a.vsf", "[A name longer than 17]"}).exitCode, 1);
    // Reviewer was named first and has number 1, Approver has number 2, so Ann now holds both.
    ASSERT_EQ(
        asServer({"acl", "update", "a.vsf", "Ann/T", "--roles", "[Reviewer],[Approver]"}).exitCode,
        0);
    ASSERT_EQ(asServer({"acl", "role", "a.vsf", "[Reviewer]", "--delete"}).exitCode, 0);
    const std::string shown = asServer({"acl", "show", "a.vsf"}).out;
    // The text runs from one heading to the next, which proves that Approver is the sole role left
    // and that it kept number 2 instead of moving up to 1.
    EXPECT_NE(shown.find("roles:\n   2 [Approver]\nentries:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("CN=Ann/O=T  Editor  roles 2\n"), std::string::npos) << shown;
    // A new role takes the first free number, and nobody holds it from before.
    ASSERT_EQ(asServer({"acl", "role", "a.vsf", "[Writer]"}).exitCode, 0);
    EXPECT_NE(asServer({"acl", "show", "a.vsf"}).out.find("   1 [Writer]\n"), std::string::npos);
    // Writer now has the number Ann held as Reviewer. Had the deletion left 1 in her entry, she
    // would hold the new role without being given it.
    EXPECT_NE(asServer({"acl", "show", "a.vsf"}).out.find("CN=Ann/O=T  Editor  roles 2\n"),
              std::string::npos);
    EXPECT_EQ(asServer({"acl", "role", "a.vsf", "[Nobody]", "--delete"}).exitCode, 1);
}

}  // namespace
}  // namespace vantra::test
