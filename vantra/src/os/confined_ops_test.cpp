// The file operations other than opening, done where the confined walk leads: with a directory
// of the path swapped for a link out of the data directory (as a racing swap would leave it
// after the path was checked), each fails and nothing outside changes; with the directory itself,
// or a link that stays inside, each works.
#include "os/confined_open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "runtime/runtime_test_support.h"

namespace vantra {
namespace {

#if !defined(_WIN32)

namespace confinedfs = std::filesystem;

class ConfinedOps : public ::testing::Test {
  protected:
    void SetUp() override {
        root = confinedfs::canonical(dir.path()).string() + "/data";
        outside = confinedfs::canonical(dir.path()).string() + "/outside";
        confinedfs::create_directories(root + "/real");
        confinedfs::create_directories(outside);
        os::confineBelow(root);
    }
    // "sub" as the directory itself, a link to a directory inside, or a link out of the root,
    // holding "file.vsf" (beside it another in the same place outside).
    void arrange(const std::string &how) {
        test::writeFile(outside + "/file.vsf", "outside");
        if (how == "directory") {
            confinedfs::create_directories(root + "/sub");
            test::writeFile(root + "/sub/file.vsf", "inside");
        } else if (how == "link inside") {
            test::writeFile(root + "/real/file.vsf", "inside");
            confinedfs::create_directory_symlink(root + "/real", root + "/sub");
        } else {
            confinedfs::create_directory_symlink(outside, root + "/sub");
        }
    }
    bool outsideUntouched() const {
        std::error_code error;
        return confinedfs::exists(outside + "/file.vsf") && !confinedfs::exists(outside + "/moved.vsf") &&
               !confinedfs::exists(outside + "/new", error);
    }

    test::TempDir dir;
    std::string root, outside;
};

TEST_F(ConfinedOps, EachOperationActsOnlyWhereTheWalkStaysInside) {
    using Op = std::function<int(const std::string &root)>;
    const struct {
        const char *name;
        Op op;
    } ops[] = {
        {"stat",
         [](const std::string &r) {
             struct stat info {};
             return os::statConfined(r + "/sub/file.vsf", info);
         }},
        {"unlink", [](const std::string &r) { return os::unlinkConfined(r + "/sub/file.vsf"); }},
        {"rename out of it",
         [](const std::string &r) {
             return os::renameConfined(r + "/sub/file.vsf", r + "/moved.vsf", false);
         }},
        {"rename within it",
         [](const std::string &r) {
             return os::renameConfined(r + "/sub/file.vsf", r + "/sub/moved.vsf", true);
         }},
        {"make directories",
         [](const std::string &r) { return os::makeDirectoriesConfined(r + "/sub/new/deeper", 0755); }},
        {"sync directory", [](const std::string &r) { return os::syncDirectoryConfined(r + "/sub"); }},
    };
    for (const char *how : {"directory", "link inside", "link outside"}) {
        for (const auto &op : ops) {
            SCOPED_TRACE(std::string(how) + ": " + op.name);
            std::error_code ignored;
            confinedfs::remove_all(root + "/sub", ignored);
            confinedfs::remove(root + "/sub", ignored);
            confinedfs::remove_all(root + "/real", ignored);
            confinedfs::create_directories(root + "/real");
            confinedfs::remove(root + "/moved.vsf", ignored);
            confinedfs::remove_all(outside, ignored);
            confinedfs::create_directories(outside);
            arrange(how);
            const int error = op.op(root);
            if (std::string(how) == "link outside")
                EXPECT_EQ(error, EXDEV);
            else
                EXPECT_EQ(error, 0);
            EXPECT_TRUE(outsideUntouched());
        }
    }
}

TEST_F(ConfinedOps, ARenameThatMayNotReplaceLeavesTheTargetAlone) {
    test::writeFile(root + "/real/a.vsf", "a");
    test::writeFile(root + "/real/b.vsf", "b");
    EXPECT_EQ(os::renameConfined(root + "/real/a.vsf", root + "/real/b.vsf", false), EEXIST);
    EXPECT_EQ(test::readFile(root + "/real/b.vsf"), "b");
    EXPECT_EQ(os::renameConfined(root + "/real/a.vsf", root + "/real/b.vsf", true), 0);
    EXPECT_EQ(test::readFile(root + "/real/b.vsf"), "a");
    EXPECT_EQ(os::unlinkConfined(root + "/real/a.vsf"), ENOENT);
}

#endif

}  // namespace
}  // namespace vantra
