/*
 * Checks the file layer against real files in a directory made for each test, so names and
 * leftovers of one test cannot affect another. Files are set up with standard streams, then
 * opened, written, moved in and deleted through the library's functions, and their contents are
 * read back independently. The temporary-file tests depend on the order in which numbers are
 * tried, so the expected names follow from which ones are already taken. The bounded string copy
 * is tested at the end without the directory.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/scoped_env.h"
#include "testsupport/symbolic_links.h"
#include "testsupport/temp_dir.h"
#include "zksys/files.h"
#include "zksys/strings.h"

namespace {

// Runs each test in a fresh directory of its own (temporary files go to the current one).
class FileLayerTest : public ::testing::Test {
  protected:
    // Members are constructed in this order and destroyed in reverse, so the directory exists
    // before it is entered and outlasts the object that entered it.
    archivon_test::TempDir directory_{"zksys"};
    archivon_test::ScopedCwd inDirectory_{directory_.path()};

    // Reads the raw bytes; a file that cannot be opened gives an empty string.
    static std::string contents(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(FileLayerTest, ModeTable) {
    std::ofstream("existing") << "old";
    const struct {
        uint16_t mode;
        bool opens;
        const char *afterWrite;  // contents after writing "N" at once (null: write fails)
    } cases[] = {
        {1, true, nullptr},   {1 | ZKIFILE_BINARY, true, nullptr},
        {3, true, "Nld"},     {10, true, "Nld"},
        {11, true, "Nld"},    {6, true, "N"},
        {7, true, "N"},       {6 | ZKIFILE_BINARY, true, "N"},
        {14, true, "oldN"},   {15, true, "oldN"},
        {0, false, nullptr},  {2, false, nullptr},
        {4, false, nullptr},  {5, false, nullptr},
        {8, false, nullptr},  {9, false, nullptr},
        {12, false, nullptr}, {13, false, nullptr},
    };
    for (const auto &c : cases) {
        // The content is renewed for each mode because the previous one may have truncated or
        // extended it.
        std::ofstream("existing", std::ios::trunc) << "old";
        FILE *file = ZKIFileOpen("existing", c.mode);
        ASSERT_EQ(file != nullptr, c.opens) << "mode " << c.mode;
        if (file == nullptr) continue;
        const uint32_t written = ZKIFileWrite(file, "N", 1);
        // Closing flushes the stream, so this has to come before the contents are compared. "Nld"
        // then shows an overwrite without truncation, "N" a truncation and "oldN" an append.
        ZKIFileClose(file);
        if (c.afterWrite == nullptr) {
            EXPECT_EQ(written, 0u) << "mode " << c.mode;
            EXPECT_EQ(contents("existing"), "old");
        } else {
            EXPECT_EQ(written, 1u) << "mode " << c.mode;
            EXPECT_EQ(contents("existing"), c.afterWrite) << "mode " << c.mode;
        }
    }
    EXPECT_EQ(ZKIFileOpen("missing", 1), nullptr);
}

TEST_F(FileLayerTest, TemporaryFilesAreCreatedExclusively) {
    std::ofstream("ZKI00000.TMP") << "someone else's";
    char name[ZKI_TEMP_NAME_SIZE] = {};
    // 0x16 is mode 6 with the binary bit. Number 0 is taken by the file above, so number 1 is
    // expected.
    FILE *first = ZKIFileOpenTemp(name, 0x16);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(name, "ZKI00001.TMP");
    ASSERT_EQ(ZKIFileWrite(first, "new", 3), 3u);
    ZKIFileClose(first);
    EXPECT_EQ(contents("ZKI00000.TMP"), "someone else's") << "an existing file is never opened";
    EXPECT_EQ(contents("ZKI00001.TMP"), "new");

    // Placed after the checks with ordinary files, so those still run on a system where links
    // cannot be made.
    if (!archivon_test::symbolicLinksCanBeMade())
        GTEST_SKIP() << "symbolic links cannot be made here";
    // A link planted under the next name is not followed.
    std::filesystem::create_symlink("target-outside", "ZKI00002.TMP");
    char second[ZKI_TEMP_NAME_SIZE] = {};
    FILE *file = ZKIFileOpenTemp(second, 7);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(second, "ZKI00003.TMP");
    ZKIFileClose(file);
    // The link's target does not exist, so opening through the link would have created it.
    EXPECT_FALSE(std::filesystem::exists("target-outside"));
    struct stat info {};
    ASSERT_EQ(::stat("ZKI00003.TMP", &info), 0);
    // 0077 selects the permission bits of group and others, all of which must be clear.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "temporary files are private to their owner";
}

TEST_F(FileLayerTest, TemporaryFilesNeedACreatingMode) {
    char name[ZKI_TEMP_NAME_SIZE] = {};
    // Mode 2 is not in the table at all; the others open existing files but do not create.
    for (uint16_t mode : {1, 3, 10, 11, 0x11, 2}) EXPECT_EQ(ZKIFileOpenTemp(name, mode), nullptr);
    EXPECT_FALSE(std::filesystem::exists("ZKI00000.TMP"));
    for (uint16_t mode : {6, 7, 14, 15}) {
        FILE *file = ZKIFileOpenTemp(name, mode);
        ASSERT_NE(file, nullptr) << mode;
        ZKIFileClose(file);
    }
    // None of the files is deleted in between, so the four modes take the numbers 0 to 3.
    EXPECT_STREQ(name, "ZKI00003.TMP");
}

TEST_F(FileLayerTest, TransfersStayBelow65535Bytes) {
    std::vector<char> data(70000, 'd');
    FILE *file = ZKIFileOpen("big", 7 | ZKIFILE_BINARY);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ZKIFileWrite(file, data.data(), 65535), 0u);
    EXPECT_EQ(ZKIFileWrite(file, data.data(), 65534), 65534u);
    // Besides going back to the start, this is the repositioning that C requires between writing
    // and reading on one stream.
    EXPECT_EQ(ZKIFileSeek(file, 0, 0), 0);
    EXPECT_EQ(ZKIFileRead(file, data.data(), 65535), 0u);
    EXPECT_EQ(ZKIFileSeek(file, 0, 0), 0) << "nothing was read";
    EXPECT_EQ(ZKIFileRead(file, data.data(), 65534), 65534u);
    // The previous read took exactly what was there without going past it; this one runs into the
    // end and sets the state tested next.
    EXPECT_EQ(ZKIFileRead(file, data.data(), 1), 0u);
    EXPECT_NE(ZKIFileEOF(file), 0);
    ZKIFileClose(file);
}

TEST_F(FileLayerTest, SeekOrigins) {
    std::ofstream("ten") << "0123456789";
    FILE *file = ZKIFileOpen("ten", 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ZKIFileSeek(file, 4, 0), 4);
    EXPECT_EQ(ZKIFileSeek(file, 3, 1), 7);
    EXPECT_EQ(ZKIFileSeek(file, -2, 2), 8);
    // The 0 returned is not a position: the file still stands at 8, as the character read next
    // confirms.
    EXPECT_EQ(ZKIFileSeek(file, 1, 3), 0) << "an unknown origin does not move";
    char c = 0;
    EXPECT_EQ(ZKIFileRead(file, &c, 1), 1u);
    EXPECT_EQ(c, '8');
    ZKIFileClose(file);
    EXPECT_EQ(ZKIFileDelete("ten"), 1);
    EXPECT_EQ(ZKIFileDelete("ten"), 0);
}

TEST(Strnncpy, CopiesAtMostNBytesAndANul) {
    char destination[8];
    std::memset(destination, 'x', sizeof destination);
    EXPECT_EQ(ZKIstrnncpy(destination, "abcdef", 3), destination);
    EXPECT_STREQ(destination, "abc");
    // Three characters and the NUL fill indexes 0 to 3, so index 4 must keep its filler.
    EXPECT_EQ(destination[4], 'x');
    ZKIstrnncpy(destination, "ab", 6);
    EXPECT_STREQ(destination, "ab");
    // The source is not read past n bytes.
    const char unterminated[3] = {'x', 'y', 'z'};
    ZKIstrnncpy(destination, unterminated, 3);
    EXPECT_STREQ(destination, "xyz");
}

}  // namespace
