// The data-directory rule holds after symbolic links are followed: a link inside the data
// directory that leads out of it is refused for databases, stop-word files and ID files, while
// links that stay inside work. The tests skip themselves where links cannot be made (Windows
// without the link privilege).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#endif

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "store/store_test_support.h"
#include "testsupport/symbolic_links.h"
#include "vantra/vantra.h"

namespace vantra::test {
namespace {

class ConfinedPathTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (!archivon_test::symbolicLinksCanBeMade())
            GTEST_SKIP() << "symbolic links cannot be made here";
        std::filesystem::create_directories(outside);
        std::filesystem::create_directories(data + "/real");
        // A database outside, reached by absolute path (allowed: absolute paths name what they
        // name).
        ASSERT_EQ(VSFDbCreate((outside + "/x.vsf").c_str(), 0, VFALSE), VNOERROR);
        writeFile(outside + "/words.txt", "the\n");
        link(outside, "escape");
        link(outside + "/x.vsf", "linked.vsf");
        link(outside + "/missing.vsf", "dangling.vsf");
        link(outside + "/words.txt", "words.txt");
        link(data + "/real", "alias");
    }
    // A link to a directory is a directory link on Windows; UNIX makes no difference.
    void link(const std::string &target, const std::string &name) {
        std::error_code failed;
        if (std::filesystem::is_directory(target))
            std::filesystem::create_directory_symlink(target, data + "/" + name, failed);
        else
            std::filesystem::create_symlink(target, data + "/" + name, failed);
        ASSERT_FALSE(failed) << name << ": " << failed.message();
    }

    const std::string outside = dir.file("outside");
};

TEST_F(ConfinedPathTest, DatabasePathsThatLeaveThroughALinkAreRefused) {
    const struct {
        const char *path;
        bool create;
        VSTATUS expected;
    } cases[] = {
        {"escape/x.vsf", false, VERR_DB_PATH_OUTSIDE},
        {"escape/new.vsf", true, VERR_DB_PATH_OUTSIDE},
        {"linked.vsf", false, VERR_DB_PATH_OUTSIDE},
        {"dangling.vsf", true, VERR_DB_PATH_OUTSIDE},
        {"escape", false, VERR_DB_PATH_OUTSIDE},  // as a directory handle
        {"alias/inside.vsf", true, VNOERROR},     // a link that stays inside
        {"alias/inside.vsf", false, VNOERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        VHANDLE db = VNULLHANDLE;
        const VSTATUS st = c.create ? VSFDbCreate(c.path, 0, VFALSE) : VSFDbOpen(c.path, &db);
        EXPECT_EQ(VERR(st), c.expected);
        if (db != VNULLHANDLE) VSFDbClose(db);
    }
    EXPECT_FALSE(std::filesystem::exists(outside + "/new.vsf"));
    EXPECT_FALSE(std::filesystem::exists(outside + "/missing.vsf"));
    EXPECT_EQ(VERR(VSFDbDelete("linked.vsf")), VERR_DB_PATH_OUTSIDE);
    EXPECT_TRUE(std::filesystem::exists(outside + "/x.vsf"));
}

TEST_F(ConfinedPathTest, StopWordAndIdFilesNamedThroughAnOutwardLinkAreRefused) {
    VHANDLE db = createOpen("text.vsf");
    EXPECT_EQ(VERR(FTIndex(db, 0, "words.txt", nullptr)), VERR_DB_PATH_OUTSIDE);
    VSFDbClose(db);

    writeFile(outside + "/user.id", "not read");
    link(outside + "/user.id", "user.id");
    ASSERT_EQ(OSSetEnvironmentVariable("KeyFileName", "user.id"), VNOERROR);
    char name[VSEC_NAME_SIZE] = "junk";
    EXPECT_EQ(VERR(SECKFMGetUserName(name)), VERR_ID_FILE_MISSING);  // as if there were none
    EXPECT_STREQ(name, "");
    ASSERT_EQ(OSSetEnvironmentVariable("KeyFileName", "../outside/user.id"), VNOERROR);
    EXPECT_EQ(VERR(SECKFMGetUserName(name)), VERR_ID_FILE_MISSING);
}

#if !defined(_WIN32)
// A directory of the data directory swapped with a link out of it, over and over, while another
// thread makes and opens databases through it: every file is opened where its path was checked,
// so nothing is made outside and no open reaches the database there.
TEST_F(ConfinedPathTest, ADirectorySwappedForALinkWhileDatabasesAreMadeLeadsNowhereOutside) {
    ASSERT_EQ(VSFDbCreate((outside + "/target.vsf").c_str(), 0, VFALSE), VNOERROR);
    std::filesystem::create_directories(data + "/swap");
    link(outside, "flip");
    const auto namesOutside = [&] {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(outside))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = namesOutside();
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        const std::string a = data + "/swap", b = data + "/flip", c = data + "/held";
        while (!done.load()) {
            // Exchanged at once where the system can, else in two renames.
            if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
                continue;
            if (std::rename(a.c_str(), c.c_str()) == 0) {
                std::rename(b.c_str(), a.c_str());
                std::rename(c.c_str(), b.c_str());
            }
        }
    });
    int reachedOutside = 0;
    for (int n = 0; n < 300; ++n) {
        const std::string name = "swap/made" + std::to_string(n) + ".vsf";
        VSFDbCreate(name.c_str(), 0, VFALSE);
        VHANDLE db = VNULLHANDLE;
        if (VSFDbOpen("swap/target.vsf", &db) == VNOERROR) {
            ++reachedOutside;
            VSFDbClose(db);
        }
    }
    done = true;
    swapper.join();
    EXPECT_EQ(reachedOutside, 0);
    // Only what was there before (the log files of the database there come and go with it).
    for (const std::string &name : namesOutside())
        EXPECT_TRUE(before.count(name) != 0 || name.rfind("target.vsf", 0) == 0)
            << name << " was made outside the data directory";
}
#endif

}  // namespace
}  // namespace vantra::test
