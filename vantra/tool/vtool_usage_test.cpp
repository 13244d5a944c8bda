// vtool's exit statuses (0 success, 1 failure, 2 wrong usage), its version, its refusal to report
// success when the output could not be written, and databases it leaves behind on failure.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"

namespace vantra::test {
namespace {

class VtoolUsage : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("data"));
        writeFile(ini, "Directory=data\n");
    }
    ProcessResult run(const std::vector<std::string> &args) { return runVtool(ini, args); }
    TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
};

TEST_F(VtoolUsage, DatabaseMistakesAreUsageErrorsWithTheirOwnMessage) {
    ASSERT_EQ(run({"db", "create", "a.vsf"}).exitCode, 0);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    } cases[] = {
        {{"db", "create", ""}, 2, "give a database name"},
        {{"db", "create", std::string(300, 'n') + ".vsf"}, 2, "longer than 255 bytes"},
        {{"db", "create", "b.vsf", "--class", "0x1234"}, 2, "is not a database class"},
        {{"db", "replica", "a.vsf", "0000000000000000"}, 2, "not all zero"},
        {{"db", "replica", "a.vsf", "12"}, 2, "is not a replica id"},
        {{"db", "create", "a.vsf"}, 1, "File already exists"},
        {{"db", "info", "names.vsf"}, 1, "File does not exist"},
        {{"db", "frobnicate", "a.vsf"}, 2, "unknown action"},
        {{"doc", "show", "a.vsf", "zz"}, 2, "neither a note id nor a universal id"},
        {{"doc", "show", "a.vsf", "0123456789ABCDEF0123456789ABCDEF"}, 1, "(0x"},
        // A usage that is only wrong says so before the usage itself.
        {{"mail", "route", "x", "y"}, 2, "vtool mail: wrong number of arguments"},
        {{"acl", "show"}, 2, "vtool acl: missing or wrong arguments"},
        {{"replicate", "a.vsf"}, 2, "vtool replicate: give DATABASE and REPLICA"},
        {{"replicate", "--fast", "a.vsf", "b.vsf"}, 2, "unknown option \"--fast\""},
        {{"db"}, 2, "vtool db: missing or wrong arguments"},
    };
    for (const auto &c : cases) {
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/b.vsf")));
}

TEST_F(VtoolUsage, AFailedCopyLeavesNoReplicaBehind) {
    // The data directory itself is no database: the copy fails after making the destination.
    const ProcessResult r = run({"db", "copy", "", "copy.vsf"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/copy.vsf"))) << r.err;
}

TEST_F(VtoolUsage, VersionAndOutputThatCannotBeWritten) {
    const ProcessResult version = runProcess({VTOOL_PATH, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("vtool ", 0), 0u) << version.out;
#if !defined(_WIN32)  // a device that is always full exists on UNIX only
    auto shell = [](const std::string &command) {
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(shell(std::string(VTOOL_PATH) + " --help > /dev/full 2>/dev/null"), 1);
    EXPECT_EQ(shell(std::string(VTOOL_PATH) + " --ini " + ini +
                    " db create x.vsf > /dev/full 2>/dev/null"),
              1);
#endif
}

}  // namespace
}  // namespace vantra::test
