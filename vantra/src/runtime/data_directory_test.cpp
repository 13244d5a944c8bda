// The data directory: the variable "Directory" taken relative to the settings file's directory,
// else that directory; answered as the system writes paths ('\\' between the parts on Windows).
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/path_text.h"
#include "runtime/runtime.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vruntime.h"

namespace vantra {
namespace {

// Each case rewrites the settings file and starts the platform again, so the directory is worked
// out from that case's text alone.
TEST(DataDirectory, FollowsTheDirectorySettingOrTheSettingsFile) {
    test::stopPlatform();
    test::TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    struct Case {
        const char *contents;
        std::string expected;
    };
    // An absent and an empty setting both give the settings file's directory. The others show that
    // the variable's case does not matter, that "." parts and doubled or closing slashes go, that
    // the root keeps its slash, and that ".." stays in the path.
    const Case cases[] = {
        {"Ports=TCPIP\n", dir.path()},
        {"Directory=\n", dir.path()},
        {"directory=/srv/vantra/data\n", "/srv/vantra/data"},
        {"Directory=/srv/vantra/data/\n", "/srv/vantra/data"},
        {"Directory=/\n", "/"},
        {"Directory=data\n", dir.file("data")},
        {"Directory=./data//sub/\n", dir.file("data/sub")},
        {"Directory=../shared\n", dir.file("../shared")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contents);
        const std::string expected = nativePath(c.expected);
        test::writeFile(ini, c.contents);
        std::string argument = "=" + ini;
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
        char buffer[VMAXPATH];
        // The filler makes a missing terminator or an unwritten buffer show up in the comparison.
        std::memset(buffer, '#', sizeof buffer);
        uint16_t length = OSGetDataDirectory(buffer);
        EXPECT_EQ(std::string(buffer), expected);
        EXPECT_EQ(length, expected.size());
        // The variable itself reads as the same absolute path, so callers can join paths to it.
        char variable[VMAXPATH] = "";
        const bool set = OSGetEnvironmentString("DIRECTORY", variable, sizeof variable - 1);
        // Only the "Ports" case leaves the variable unset; the empty "Directory=" counts as set
        // and must read as the settings file's directory.
        EXPECT_EQ(set, std::string(c.contents).rfind("Ports", 0) != 0);
        if (set) {
            EXPECT_EQ(std::string(variable), expected);
        }
        VantraTerm();
    }
}

TEST(DataDirectory, APathThatDoesNotFitIsNotCut) {
    test::stopPlatform();
    test::TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    // The slash and VMAXPATH letters make VMAXPATH + 1 characters, while the longest path accepted
    // has VMAXPATH - 1.
    test::writeFile(ini, "Directory=/" + std::string(VMAXPATH, 'd') + "\n");
    std::string argument = "=" + ini;
    char *argv[] = {argument.data()};
    ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
    char buffer[VMAXPATH];
    std::memset(buffer, '#', sizeof buffer);
    // The refusal must also clear the buffer, so a caller that ignores the length finds no partial
    // path.
    EXPECT_EQ(OSGetDataDirectory(buffer), 0);
    EXPECT_STREQ(buffer, "");
    test::stopPlatform();
}

}  // namespace
}  // namespace vantra
