// Settings variables: reading with a maximum, case-blind names, rewriting that keeps the rest of
// the file, refusal of names and values that could make another variable, and atomic replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "runtime/runtime.h"
#include "runtime/runtime_test_support.h"
#include "runtime/settings_file.h"
#include "testsupport/symbolic_links.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The platform started on a settings file of the test's own.
class Settings : public ::testing::Test {
  protected:
    // Starts the platform on the test's own file by passing "=PATH", which is looked at before
    // VANTRA_INI, so a variable set in the developer's environment cannot lead the test to another
    // file. An ASSERT that fails in here returns only from this helper, and the body of the test
    // still goes on.
    void start(const std::string &text) {
        writeFile(ini, text);
        std::string argument = "=" + ini;
        // The array points into `argument`, so that string has to stay alive and unchanged until
        // the start call has returned.
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
    }
    // Stopping before each test as well as after it means no test depends on the one before having
    // ended properly.
    void SetUp() override { test::stopPlatform(); }
    void TearDown() override { test::stopPlatform(); }

    // `dir` must stay declared before `ini`: members are initialised in order of declaration, and
    // `ini` is built by calling `dir`.
    TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
};

// The maximum counts characters without the NUL, so a caller's buffer needs maximum + 1 bytes.
// "Names" with 3 must give "abc" in bytes 0 to 2, a NUL in byte 3, and leave byte 4 alone.
TEST_F(Settings, ReadCopiesAtMostTheMaximumAndANul) {
    start("Names=abcdef\nEmpty=\nEquals=a=b\n");
    struct Case {
        const char *name;
        // May be larger than the 32-byte buffer below, as in the rows with 150, only because the
        // values in the file are short. A row with a longer value needs a larger buffer.
        uint16_t maximum;
        bool found;
        // The expected text after cutting; null in the rows for missing variables, where it is not
        // looked at.
        const char *text;
    };
    const Case cases[] = {
        {"Names", 150, true, "abcdef"},
        {"NAMES", 150, true, "abcdef"},  // names compare without regard to case
        {"names", 3, true, "abc"},
        {"Names", 2, true, "ab"},  // the existence test
        {"Names", 0, true, ""},
        {"Empty", 10, true, ""},
        {"Equals", 10, true, "a=b"},
        {"Missing", 10, false, nullptr},
        {"Name", 10, false, nullptr},  // a prefix is another name
        {"Names=abcdef", 10, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " max " + std::to_string(c.maximum));
        char buffer[32];
        // The filler makes every byte that the call did not write recognisable afterwards.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(OSGetEnvironmentString(c.name, buffer, c.maximum), c.found ? VTRUE : VFALSE);
        if (c.found) {
            std::size_t length = std::strlen(c.text);
            // One more than the length, so the terminating NUL is compared too.
            EXPECT_EQ(std::string(buffer, length + 1), std::string(c.text, length + 1));
            EXPECT_EQ(buffer[length + 1], '#') << "wrote past the NUL";
        } else {
            // Compares all 32 bytes, so even a single NUL written at the start would be noticed.
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'))
                << "a missing variable must leave the buffer alone";
        }
    }
}

// A replaced line keeps the spelling found in the file, here "Names" although "NAMES" was set,
// while an appended line takes the caller's spelling. Values may hold '=', since a line is split
// at its first one.
TEST_F(Settings, SetCreatesOrReplacesWhateverTheCaseOfTheName) {
    start("Names=names.vsf\n");
    EXPECT_EQ(OSSetEnvironmentVariable("NAMES", "books.vsf, more.vsf"), VNOERROR);
    EXPECT_EQ(OSSetEnvironmentVariable("MailServer", "CN=Mail/O=Org"), VNOERROR);
    EXPECT_EQ(OSSetEnvironmentVariable("Formula", "a=b; c=\"d\""), VNOERROR);
    EXPECT_EQ(getSetting("names"), "books.vsf, more.vsf");
    EXPECT_EQ(getSetting("MAILSERVER"), "CN=Mail/O=Org");
    EXPECT_EQ(getSetting("Formula"), "a=b; c=\"d\"");
    EXPECT_EQ(readFile(ini),
              "Names=books.vsf, more.vsf\nMailServer=CN=Mail/O=Org\nFormula=a=b; c=\"d\"\n");
}

// The text holds one of each kind of line that is not a variable, a duplicate name, and a last
// line without a break, so the two changes below go through both the replacing and the appending
// path.
TEST_F(Settings, RewriteKeepsEveryOtherLineAsItWas) {
    const std::string original =
        "; settings of this server\n"
        "[Vantra]\n"
        "\n"
        "Ports=TCPIP\n"
        "# Directory=/old\n"
        "=no name\n"
        "just text\n"
        "Names=first\n"
        "names=second duplicate\n"
        "Last=no line break";
    start(original);
    // Matches "Names=first" and stops there. The later duplicate stays in the file, where it has
    // no effect because reading also takes the first.
    ASSERT_EQ(OSSetEnvironmentVariable("NAMES", "changed"), VNOERROR);
    // "# Directory=/old" is a comment and does not match, so the variable is appended. The last
    // line has no break, so one has to be added first, or the two would run together.
    ASSERT_EQ(OSSetEnvironmentVariable("Directory", "/data"), VNOERROR);
    EXPECT_EQ(readFile(ini),
              "; settings of this server\n"
              "[Vantra]\n"
              "\n"
              "Ports=TCPIP\n"
              "# Directory=/old\n"
              "=no name\n"
              "just text\n"
              "Names=changed\n"
              "names=second duplicate\n"
              "Last=no line break\n"
              "Directory=/data\n");
    // "[Vantra]" and "just text" have no '=', "=no name" has an empty name, and the second "names"
    // is a duplicate, so four variables are left, in file order.
    EXPECT_EQ(listSettings(),
              (std::vector<std::pair<std::string, std::string>>{{"Ports", "TCPIP"},
                                                                {"Names", "changed"},
                                                                {"Last", "no line break"},
                                                                {"Directory", "/data"}}));
}

TEST_F(Settings, FileWithCrLfLinesStaysCrLf) {
    start("A=1\r\nB=2\r\n");
    // The CR belongs to the line ending; taken as part of the value, it would give "1\r".
    EXPECT_EQ(getSetting("A"), "1");
    ASSERT_EQ(OSSetEnvironmentVariable("B", "two"), VNOERROR);
    // An appended line takes the ending of the first line that has one, here CR LF.
    ASSERT_EQ(OSSetEnvironmentVariable("C", "3"), VNOERROR);
    EXPECT_EQ(readFile(ini), "A=1\r\nB=two\r\nC=3\r\n");
}

// A line break inside a name or value would start a line of its own in the file, and that line
// would be read as a further variable. Such input must be refused with the file left byte for byte
// as it was.
TEST_F(Settings, NamesAndValuesThatCouldMakeAnotherVariableAreRefused) {
    const std::string original = "EDITIMP1=Text,0,textlib,,.txt,\nPorts=TCPIP\n";
    start(original);
    struct Case {
        // A std::string and not a C string, because some rows hold a NUL in the middle. Those rows
        // give their length explicitly: "TCPIP", the NUL and "EDITIMP2" make 5 + 1 + 8 = 14.
        std::string name;
        std::string value;
    };
    const Case cases[] = {
        {"", "x"},
        {"A=B", "x"},
        {"Ports=X", "y"},
        {"A\nEDITIMP2", "x"},
        {"A\rB", "x"},
        {std::string("A\0B", 3), "x"},
        {";Comment", "x"},  // would be written as a comment and never read back
        {"#Comment", "x"},
        {"Ports", "TCPIP\nEDITIMP2=Evil,0,evil,,.evl,"},
        {"Ports", "TCPIP\rEDITIMP2=Evil"},
        {"Ports", "TCPIP\r\nEDITIMP2=Evil"},
        {"Ports", std::string("TCPIP\0EDITIMP2", 14)},
    };
    for (const Case &c : cases) {
        // PrintToString escapes control characters, so a failing row can be told from the others
        // in the output.
        SCOPED_TRACE(::testing::PrintToString(c.name) + " = " + ::testing::PrintToString(c.value));
        // Calls setSetting directly, since a name or value with a NUL inside would be cut short by
        // the C call.
        EXPECT_EQ(setSetting(c.name, c.value), VERR_BAD_SETTING);
        EXPECT_EQ(readFile(ini), original);
    }
    // The same refusal must come through the C call, while a null pointer gives VERR_BAD_PARAM
    // instead.
    EXPECT_EQ(OSSetEnvironmentVariable("A\nB", "x"), VERR_BAD_SETTING);
    EXPECT_EQ(OSSetEnvironmentVariable("Ports", "a\nEDITIMP2=x"), VERR_BAD_SETTING);
    EXPECT_EQ(OSSetEnvironmentVariable(nullptr, "x"), VERR_BAD_PARAM);
    EXPECT_EQ(OSSetEnvironmentVariable("Ports", nullptr), VERR_BAD_PARAM);
    EXPECT_EQ(readFile(ini), original);
    EXPECT_FALSE(getSetting("EDITIMP2"));
}

// Replacing a file by renaming a new one over it would by itself turn a link into a regular file
// and give the result the new file's mode. The test holds the rewrite to following the link and
// carrying the mode over.
TEST_F(Settings, RewriteLeavesNoTemporaryFileAndKeepsModeAndLink) {
    if (!archivon_test::symbolicLinksCanBeMade())
        GTEST_SKIP() << "symbolic links cannot be made here";
    // The settings file lives elsewhere and is reached through a symbolic link.
    std::filesystem::create_directory(dir.file("real"));
    const std::string target = dir.file("real/server.ini");
    writeFile(target, "A=1\n");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const std::string link = dir.file("linked.ini");
    std::filesystem::create_symlink(target, link);
    // start() is not used here because it writes and names `ini`, while this test has to go in
    // through the link.
    std::string argument = "=" + link;
    char *argv[] = {argument.data()};
    ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);

    // Repeated writes would let leftover temporary files pile up where the listing below finds
    // them. The last value written is 4.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(OSSetEnvironmentVariable("A", std::to_string(i).c_str()), VNOERROR);

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "A=4\n");
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a private settings file must stay private";
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.file("real")))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    // The lock file is expected to remain, and it lies beside the real file, not beside the link.
    EXPECT_EQ(names, (std::vector<std::string>{"server.ini", "server.ini.lock"}));
}

// A cached copy must not hide a change made from outside. The first read fills the cache; without
// it the later reads would prove nothing about noticing a new version.
TEST_F(Settings, ChangeMadeByAnotherProcessIsSeen) {
    start("Shared=before\n");
    ASSERT_EQ(getSetting("Shared"), "before");  // now cached
    // A value of the same length, so only the file's identity tells the versions apart.
    test::ProcessResult r = test::runVtool(ini, {"settings", "set", "SHARED", "after!"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(getSetting("Shared"), "after!");
    r = test::runVtool(ini, {"settings", "set", "NewOne", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    char buffer[8] = "";
    // Maximum 7 plus the NUL fits the 8 bytes of the buffer exactly.
    EXPECT_EQ(OSGetEnvironmentString("newone", buffer, 7), VTRUE);
    EXPECT_STREQ(buffer, "1");
}

// While a scope is open, reads keep to the version first seen, even when another process replaces
// the file. A write by this process ends that version and moves the scope on to the file as it
// then stands.
TEST_F(Settings, AReadScopeSeesOneVersionOfTheFileAndItsOwnWrites) {
    start("Shared=before\nMine=a\n");
    {
        SettingsReadScope scope;
        ASSERT_EQ(getSetting("Shared"), "before");
        test::ProcessResult r = test::runVtool(ini, {"settings", "set", "Shared", "after!"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Reads made together agree with each other...
        EXPECT_EQ(getSetting("Shared"), "before");
        // ...but a write of this process is read back at once.
        ASSERT_EQ(setSetting("Mine", "b"), VNOERROR);
        EXPECT_EQ(getSetting("Mine"), "b");
        // The write to "Mine" was made on top of the other process's change and not on the older
        // text held by the scope, so that change survives and is now visible.
        EXPECT_EQ(getSetting("Shared"), "after!");
        {
            SettingsReadScope inner;  // nested: the outer scope still counts
            EXPECT_EQ(getSetting("Shared"), "after!");
        }
    }
    // Made after both scopes have closed; were either still counted, the read below would give
    // "after!".
    test::ProcessResult r = test::runVtool(ini, {"settings", "set", "Shared", "third!"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(getSetting("Shared"), "third!");  // after the scope, every read looks again
}

// The file must exist when the platform starts, but may vanish later. Reading then finds no
// variables instead of the cached ones, and a write begins from an empty text.
TEST_F(Settings, FileRemovedWhileStartedReadsAsEmptyAndIsMadeAgainByAWrite) {
    start("A=1\n");
    ASSERT_EQ(getSetting("A"), "1");
    std::filesystem::remove(ini);
    EXPECT_FALSE(getSetting("A"));
    EXPECT_EQ(OSSetEnvironmentVariable("B", "2"), VNOERROR);
    // "A=1" must not come back from the cache: the new file holds only what was written after the
    // removal.
    EXPECT_EQ(readFile(ini), "B=2\n");
}

}  // namespace
}  // namespace vantra
