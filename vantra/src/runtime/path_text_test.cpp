// Paths as text: the forms the data directory and the paths below it are written and compared in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/confined_path.h"
#include "runtime/path_text.h"
#include "testsupport/temp_dir.h"

namespace vantra {
namespace {

// Each row is tidied and tested for being absolute from the same raw spelling, so `isAbsolutePath`
// must cope with input nobody has tidied first. An empty path tidies to ".", the current
// directory, and is not absolute.
TEST(PathText, TidyJoinAndAbsolute) {
    const struct {
        const char *path;
        const char *tidy;
        bool absolute;
    } cases[] = {
        {"/a//./b/", "/a/b", true},
        {"a/../b", "a/../b", false},
        {"", ".", false},
#if defined(_WIN32)
        {"C:\\data\\.\\mail\\", "C:/data/mail", true},
        {"c:/data\\mail/x.vsf", "c:/data/mail/x.vsf", true},
        {"\\data/mail", "/data/mail", true},
        {"mail\\x.vsf", "mail/x.vsf", false},
#endif
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tidyPath(c.path), c.tidy) << c.path;
        EXPECT_EQ(isAbsolutePath(c.path), c.absolute) << c.path;
    }
    EXPECT_EQ(joinPath("/data", "mail/x.vsf"), "/data/mail/x.vsf");
    EXPECT_EQ(joinPath("/data", "/elsewhere/x.vsf"), "/elsewhere/x.vsf");
#if defined(_WIN32)
    // The result keeps its backslashes: joining returns an absolute second path as given and does
    // not tidy it.
    EXPECT_EQ(joinPath("C:\\data", "D:\\x.vsf"), "D:\\x.vsf");
#endif
}

// Between the platform's form and the system's: only Windows writes paths another way.
TEST(PathText, NativeAndPlatformForms) {
#if defined(_WIN32)
    EXPECT_EQ(nativePath("C:/data/mail/x.vsf"), "C:\\data\\mail\\x.vsf");
    EXPECT_EQ(platformPath("C:\\data\\mail/x.vsf"), "C:/data/mail/x.vsf");
#else
    // Here a backslash is an ordinary character in a file name, so converting it would name a
    // different file.
    EXPECT_EQ(nativePath("/data/mail\\x.vsf"), "/data/mail\\x.vsf");
    EXPECT_EQ(platformPath("/data/mail\\x.vsf"), "/data/mail\\x.vsf");
#endif
    EXPECT_EQ(platformPath(nativePath("/data/mail/x.vsf")), "/data/mail/x.vsf");
}

TEST(PathText, APathBelowTheDataDirectoryIsFoundInEitherSpelling) {
    archivon_test::TempDir dir("paths");
    const std::string data = dir.file("data");
    std::filesystem::create_directories(data + "/mail");
    // Only the "mail" directory was created; x.id does not exist, so the answer must not depend on
    // the file being there.
    EXPECT_TRUE(staysBelow(data + "/mail/x.id", data));
    EXPECT_FALSE(staysBelow(dir.file("elsewhere/x.id"), data));
#if defined(_WIN32)
    std::string backslashed = data;
    for (char &ch : backslashed)
        if (ch == '/') ch = '\\';
    EXPECT_TRUE(staysBelow(backslashed + "\\mail\\x.id", data));
    EXPECT_TRUE(staysBelow(data + "/mail/x.id", backslashed));
    // "data-other" begins with the same text as "data" but is its sibling. A bare prefix
    // comparison would accept it; the match has to end at a separator.
    EXPECT_FALSE(staysBelow(backslashed + "-other\\x.id", data));
#endif
}

}  // namespace
}  // namespace vantra
