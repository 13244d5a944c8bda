// vtool acl, run as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"

namespace vantra::test {
namespace {

// Gives each test its own directory, settings file and database "t.vsf". The database is made
// under the Admin name, which makes Admin its Manager.
class VtoolAcl : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("data"));
        identity("CN=Admin/O=Org");
        ASSERT_EQ(run({"db", "create", "t.vsf"}).exitCode, 0);
    }
    // Rewrites the whole settings file, so the runs that follow act under the new name. An empty
    // name stands for a server without one.
    void identity(const std::string &name) {
        writeFile(ini, "Directory=data\nServerName=" + name + "\n");
    }
    ProcessResult run(const std::vector<std::string> &args) { return runVtool(ini, args); }

    // Must be declared before `ini`, whose initial value is built from it.
    TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
};

TEST_F(VtoolAcl, EntriesAreAddedUpdatedDeletedAndShown) {
    // The steps run in order on one database and build on each other: the rename needs Bob's
    // entry, and adding "cn=rob/o=org" fails because the rename has produced that name. Code 1 is
    // a refused change, 2 a wrong argument.
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } steps[] = {
        {{"acl", "add", "t.vsf", "CN=Admin/O=Org", "manager"}, 1},  // its creator already is
        {{"acl", "add", "t.vsf", "Ann Lee/Org", "editor", "--flags", "0x24", "--roles", "1,3"}, 0},
        {{"acl", "update", "t.vsf", "-Default-", "--level", "0"}, 0},
        {{"acl", "add", "t.vsf", "Bob/Org", "2"}, 0},
        {{"acl", "update", "t.vsf", "bob/org", "--name", "Rob/Org", "--level", "author"}, 0},
        {{"acl", "add", "t.vsf", "cn=rob/o=org", "reader"}, 1},          // 0x423
        {{"acl", "delete", "t.vsf", "CN=Nobody/O=Org"}, 1},              // 0x424
        {{"acl", "add", "t.vsf", "X", "7"}, 2},                          // no such level
        {{"acl", "update", "t.vsf", "Rob/Org", "--flags", "0x200"}, 2},  // no such flag
        {{"acl", "update", "t.vsf", "Rob/Org"}, 2},                      // nothing to change
    };
    // The message reads args[3], so a new step needs at least four arguments.
    for (const auto &step : steps)
        EXPECT_EQ(run(step.args).exitCode, step.exitCode) << step.args[1] << " " << step.args[3];
    ProcessResult shown = run({"acl", "show", "t.vsf"});
    EXPECT_EQ(shown.exitCode, 0);
    // Shows the names in canonical form, although they were typed as "Ann Lee/Org" and "Bob/Org".
    // Rob's line ends after the level because his entry has neither flags nor roles.
    EXPECT_EQ(shown.out,
              "administration server: (none)\n"
              "flags: 0x00000000\n"
              "roles:\n"
              "entries:\n"
              "  -Default-  No Access\n"
              "  CN=Admin/O=Org  Manager  flags 0x0198 (private-agents private-views "
              "shared-folders script-agents)\n"
              "  CN=Ann Lee/O=Org  Editor  flags 0x0024 (no-delete person)  roles 1 3\n"
              "  CN=Rob/O=Org  Author\n");
    ProcessResult history = run({"acl", "show", "t.vsf", "--history"});
    EXPECT_NE(history.out.find("CN=Admin/O=Org: renamed CN=Bob/O=Org to CN=Rob/O=Org: level "
                               "Author\n"),
              std::string::npos)
        << history.out;
    EXPECT_EQ(run({"acl", "delete", "t.vsf", "Ann Lee/Org"}).exitCode, 0);
    EXPECT_EQ(run({"acl", "show", "t.vsf"}).out.find("Ann Lee"), std::string::npos);
}

TEST_F(VtoolAcl, OnlyAManagerChangesTheList) {
    // With Editor as the default Eve has access to the database, so her refusal below comes from
    // not being a Manager.
    ASSERT_EQ(run({"acl", "update", "t.vsf", "-Default-", "--level", "editor"}).exitCode, 0);
    identity("CN=Eve/O=Org");
    ProcessResult refused = run({"acl", "add", "t.vsf", "CN=Eve/O=Org", "manager"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Only a Manager may change the access control list"),
              std::string::npos)
        << refused.err;
    // Looks again as Admin to confirm that the refused change was not stored.
    identity("CN=Admin/O=Org");
    EXPECT_EQ(run({"acl", "show", "t.vsf"}).out.find("Eve"), std::string::npos);
}

// A list that would leave nobody Manager is refused, whichever change would make it so; a
// database made without a named ID starts with everyone Manager, and stays manageable.
TEST_F(VtoolAcl, NoChangeLeavesTheListWithoutAManager) {
    // The database is made without a server name, so its default entry is the one holding Manager
    // access.
    identity("");
    ASSERT_EQ(run({"db", "create", "open.vsf"}).exitCode, 0);
    ProcessResult refused = run({"acl", "update", "open.vsf", "-Default-", "--level", "noaccess"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("must give at least one entry Manager access"), std::string::npos)
        << refused.err;
    identity("CN=Admin/O=Org");
    // Deleting the sole Manager and lowering its level are separate paths in the command, so both
    // are tried.
    const std::vector<std::vector<std::string>> refusals = {
        {"acl", "delete", "t.vsf", "CN=Admin/O=Org"},
        {"acl", "update", "t.vsf", "CN=Admin/O=Org", "--level", "designer"},
    };
    for (const auto &args : refusals) EXPECT_EQ(run(args).exitCode, 1) << args[1];
    // With a second Manager, the first may step down.
    EXPECT_EQ(run({"acl", "add", "t.vsf", "CN=Ann/O=Org", "manager"}).exitCode, 0);
    // The same kind of change was refused just above; it passes now because Ann's entry still
    // gives Manager access.
    EXPECT_EQ(run({"acl", "update", "t.vsf", "CN=Admin/O=Org", "--level", "reader"}).exitCode, 0);
    // Goes back to the nameless server to check that the refused update left the default entry at
    // Manager.
    identity("");
    EXPECT_NE(run({"acl", "show", "open.vsf"}).out.find("-Default-  Manager"), std::string::npos);
}

// An ID file the settings name but that is not there is reported as such, by its path; the
// database is not said to be missing.
TEST_F(VtoolAcl, AMissingIdFileIsNamed) {
    // Replaces the settings from SetUp and names an ID file that the test does not create.
    writeFile(ini, "Directory=data\nServerName=CN=Admin/O=Org\nKeyFileName=server.id\n");
    // The local `run` hides the fixture's method of that name, hence the direct call to runVtool.
    const ProcessResult run = runVtool(ini, {"acl", "show", "t.vsf"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("The ID file in use does not exist or cannot be read: "),
              std::string::npos)
        << run.err;
    // The setting holds a bare file name, so the message must give it joined to the data
    // directory.
    EXPECT_NE(run.err.find("data/server.id"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("File does not exist"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vantra::test
