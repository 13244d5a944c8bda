// Starting and ending the platform: where the settings file is found, counting of starts, full
// cycles and thread starts.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/runtime.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

std::string which() {
    return getSetting("Which").value_or("<none>");
}

// Three candidate files, one for each way of naming the settings file; each tells which it is.
class PlatformInit : public ::testing::Test {
  protected:
    // The platform's state belongs to the process, not to the fixture. A start left over from an
    // earlier test would turn the next VantraInitExtended into a nested one that keeps the old
    // file. The directory has to exist before VANTRA.INI is written into it.
    void SetUp() override {
        test::stopPlatform();
        std::filesystem::create_directory(workDir);
        writeFile(argIni, "Which=argument\n");
        writeFile(envIni, "Which=environment\n");
        writeFile(cwdIni, "Which=working directory\n");
    }
    // A failed ASSERT leaves the test body before its own VantraTerm, so the remaining starts are
    // ended here, while the temporary directory still exists.
    void TearDown() override { test::stopPlatform(); }

    // Declared first because the initialisers below call `dir.file`; members are built in this
    // order and destroyed in reverse.
    TempDir dir;
    const std::string workDir = dir.file("work");
    const std::string argIni = dir.file("arg.ini");
    const std::string envIni = dir.file("env.ini");
    const std::string cwdIni = workDir + "/VANTRA.INI";
    ScopedEnv noEnvironment{"VANTRA_INI", std::nullopt};
};

TEST_F(PlatformInit, FindsTheFileByArgumentThenEnvironmentThenWorkingDirectory) {
    struct Case {
        const char *what;
        std::vector<std::string> argv;
        bool setEnvironment;
        std::string expectedWhich;
        std::string expectedPath;
    };
    // The rows show that only an argument beginning with "=" names a file: "prog", "foo" and the
    // empty string are passed over and the search goes on to the next source.
    const Case cases[] = {
        {"argument beats the others", {"=" + argIni}, true, "argument", argIni},
        {"argument after a program name", {"prog", "=" + argIni}, true, "argument", argIni},
        {"environment beats the working directory", {""}, true, "environment", envIni},
        {"working directory last", {"foo"}, false, "working directory", cwdIni},
    };
    // VANTRA.INI is within reach in every row, so the first three also show that it loses to the
    // other two sources.
    ScopedCwd cwd(workDir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env("VANTRA_INI", c.setEnvironment ? std::optional(envIni) : std::nullopt);
        std::vector<char *> argv;
        // The pointers lead into the row's own strings, which outlive the call; the cast is there
        // because the C interface takes `char **`.
        for (const std::string &a : c.argv) argv.push_back(const_cast<char *>(a.c_str()));
        ASSERT_EQ(VantraInitExtended(static_cast<int>(argv.size()), argv.data()), VNOERROR);
        EXPECT_EQ(which(), c.expectedWhich);
        // Compares the files themselves, not the text of their paths, so another spelling of the
        // same file passes.
        EXPECT_TRUE(std::filesystem::equivalent(settingsFilePath(), c.expectedPath));
        // Without this the next row would be a nested start: its arguments would be ignored and
        // the first row's file kept.
        VantraTerm();
    }
}

TEST_F(PlatformInit, MissingFileGivesNoIniAndLeavesThePlatformStopped) {
    struct Case {
        const char *what;
        std::string argument;  // empty: no "=PATH" argument
        std::optional<std::string> environment;
        bool removeWorkingDirectoryFile;
    };
    const Case cases[] = {
        // A file named explicitly is never replaced by one found elsewhere.
        {"argument names a missing file", "=" + dir.file("none.ini"), envIni, false},
        {"environment names a missing file", "", dir.file("none.ini"), false},
        {"no file in the working directory", "", std::nullopt, true},
        {"argument names a directory", "=" + workDir, std::nullopt, false},
        {"argument with an empty path", "=", std::nullopt, false},
    };
    ScopedCwd cwd(workDir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env("VANTRA_INI", c.environment);
        // The removal lasts for the rows that follow. The first two rows run before it, with
        // VANTRA.INI still present, and so show that a missing named file does not fall back to
        // it.
        if (c.removeWorkingDirectoryFile) std::filesystem::remove(cwdIni);
        std::string argument = c.argument;
        char *argv[] = {argument.data()};
        EXPECT_EQ(VantraInitExtended(1, argv), VERR_NO_INI);
        // The count rises only after a file has been located, so a failed start leaves nothing to
        // balance and the loop calls no VantraTerm.
        EXPECT_FALSE(platformInitialised());
    }
}

// With no "=" argument, a zero count, an unrelated word and a null vector must each lead on to the
// environment's file.
TEST_F(PlatformInit, AcceptsTheArgumentVectorsCallersPass) {
    ScopedEnv env("VANTRA_INI", envIni);
    char empty[] = "", foo[] = "foo";
    char *emptyVector[] = {empty};
    char *fooVector[] = {foo};
    EXPECT_EQ(VantraInitExtended(0, emptyVector), VNOERROR);
    VantraTerm();
    EXPECT_EQ(VantraInitExtended(1, fooVector), VNOERROR);
    VantraTerm();
    EXPECT_EQ(VantraInitExtended(0, nullptr), VNOERROR);
    EXPECT_EQ(which(), "environment");
    VantraTerm();
}

TEST_F(PlatformInit, FullCyclesStartAgainWithTheFileThenNamed) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        std::string ini = dir.file("cycle" + std::to_string(cycle) + ".ini");
        writeFile(ini, "Which=" + std::to_string(cycle) + "\n");
        std::string argument = "=" + ini;
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
        EXPECT_EQ(which(), std::to_string(cycle));
        // Checked on disk after the stop, further down: the variable is written to the file by
        // this call.
        EXPECT_EQ(OSSetEnvironmentVariable("Cycle", "done"), VNOERROR);
        VantraTerm();

        // Stopped: reads find nothing, writes are refused, the data directory is unknown.
        EXPECT_FALSE(platformInitialised());
        char buffer[VMAXPATH] = "untouched";
        // The call returns before it copies anything, so the caller's buffer keeps its old text.
        EXPECT_EQ(OSGetEnvironmentString("Which", buffer, 10), VFALSE);
        EXPECT_STREQ(buffer, "untouched");
        EXPECT_EQ(OSSetEnvironmentVariable("Which", "x"), VERR_NOT_INITIALIZED);
        EXPECT_EQ(OSGetDataDirectory(buffer), 0);
        // In cycle 1 the file reads "Which=1" and then "Cycle=done": the accepted write was added
        // at the end, and the refused one left "Which" alone.
        EXPECT_EQ(test::readFile(ini), "Which=" + std::to_string(cycle) + "\nCycle=done\n");
    }
}

// The count goes 1, 2, 1, 0. The second start succeeds without its argument being looked at, so
// "argument" is still the answer while both starts are open and after the first VantraTerm.
TEST_F(PlatformInit, NestedStartsNeedAsManyTermsAndKeepTheFirstFile) {
    std::string first = "=" + argIni, second = "=" + envIni;
    char *firstArgv[] = {first.data()};
    char *secondArgv[] = {second.data()};
    ASSERT_EQ(VantraInitExtended(1, firstArgv), VNOERROR);
    ASSERT_EQ(VantraInitExtended(1, secondArgv), VNOERROR);
    EXPECT_EQ(which(), "argument");
    VantraTerm();
    EXPECT_TRUE(platformInitialised());
    EXPECT_EQ(which(), "argument");
    VantraTerm();
    EXPECT_FALSE(platformInitialised());
    // The count is unsigned, so lowering it from zero would wrap round and make the platform look
    // started; VantraTerm returns early instead.
    VantraTerm();  // one too many does no harm
    EXPECT_FALSE(platformInitialised());
}

TEST_F(PlatformInit, RelativePathStaysTheSameFileAfterTheWorkingDirectoryChanges) {
    std::string argument = "=./sub/../arg.ini";
    // The system follows "sub" before it takes "..", so the directory must exist for the path to
    // open.
    std::filesystem::create_directory(dir.file("sub"));
    {
        ScopedCwd cwd(dir.path());
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
    }
    // The start was made from another directory, and there is no arg.ini in this one. A path kept
    // in its relative form would now lead nowhere.
    ScopedCwd elsewhere(workDir);
    std::filesystem::path used = settingsFilePath();
    EXPECT_TRUE(used.is_absolute()) << used;
    EXPECT_TRUE(std::filesystem::equivalent(used, argIni)) << used;
    // A read checks the file on disk again through the stored path, so this fails if that path
    // depends on the working directory.
    EXPECT_EQ(which(), "argument");
}

TEST_F(PlatformInit, ThreadsStartOnlyAfterTheProcess) {
    EXPECT_EQ(VantraInitThread(), VERR_NOT_INITIALIZED);
    std::string argument = "=" + argIni;
    char *argv[] = {argument.data()};
    ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
    // Begins as an error, so the check below passes only if the worker really stored VNOERROR.
    VSTATUS threadStatus = VERR_IO;
    std::string seen;
    std::thread worker([&] {
        threadStatus = VantraInitThread();
        seen = which();
        VantraTermThread();
    });
    // The worker writes `threadStatus` and `seen` without a lock; they may be read only once it
    // has been joined.
    worker.join();
    EXPECT_EQ(threadStatus, VNOERROR);
    EXPECT_EQ(seen, "argument");
    EXPECT_TRUE(platformInitialised());  // a thread's end leaves the process started
}

}  // namespace
}  // namespace vantra
