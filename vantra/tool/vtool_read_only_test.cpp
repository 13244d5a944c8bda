// Databases this user may not change (an archive directory, read-only media) open for reading.
// Run as root, the commands run as the user "nobody", for whom the directory is closed to
// writing; otherwise the directory and the file lose their write permissions.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"

namespace vantra::test {
namespace {

constexpr const char *kSetpriv = "/usr/bin/setpriv";

class VtoolReadOnly : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() == 0 && ::access(kSetpriv, X_OK) != 0)
            GTEST_SKIP() << "needs setpriv to run as another user";
        std::filesystem::create_directories(dir.file("data"));
        writeFile(ini, "Directory=data\n");
        ASSERT_EQ(runVtool(ini, {"db", "create", "archive.vsf", "--title", "Archive"}).exitCode, 0);
        ASSERT_EQ(runVtool(ini, {"doc", "put", "archive.vsf", "Subject=text:kept"}).exitCode, 0);
        // Everyone may enter and read; the test's own temporary directory is private.
        for (const std::string &path : {dir.path(), dir.path() + "/data"})
            ASSERT_EQ(::chmod(path.c_str(), 0555), 0);
        ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
    }
    void TearDown() override {
        for (const std::string &path : {dir.path(), dir.path() + "/data"})
            ::chmod(path.c_str(), 0755);
    }

    // vtool run as a user who may not write in the data directory.
    ProcessResult runAsReader(std::vector<std::string> args) {
        args.insert(args.begin(), {VTOOL_PATH, "--ini", ini});
        if (::geteuid() == 0)
            args.insert(args.begin(),
                        {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
        return runProcess(args);
    }

    TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    const std::string database = dir.file("data/archive.vsf");
};

TEST_F(VtoolReadOnly, ADatabaseInADirectoryClosedToWritingIsRead) {
    for (const mode_t mode : {0444, 0666}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(database.c_str(), mode), 0);
        ProcessResult run = runAsReader({"db", "info", "archive.vsf"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("Archive"), std::string::npos) << run.out;
        run = runAsReader({"doc", "show", "archive.vsf", "1"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("kept"), std::string::npos) << run.out;
        // Changing it is refused as such, and leaves nothing behind in the directory.
        run = runAsReader({"doc", "put", "archive.vsf", "Subject=text:new"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(database + "-wal"));
    }
}

}  // namespace
}  // namespace vantra::test
#endif
