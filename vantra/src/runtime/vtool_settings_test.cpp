// "vtool settings" as a person or a script uses it.
#include <gtest/gtest.h>

#include "runtime/path_text.h"
#include "runtime/runtime_test_support.h"

namespace vantra {
namespace {

using test::ProcessResult;
using test::runVtool;

TEST(VtoolSettings, ListsGetsSetsAndShowsPaths) {
    test::TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    // The comment line must not show up in the listing, and the relative directory is later
    // expected beside the settings file.
    test::writeFile(ini, "; comment\nNames=names.vsf\nDirectory=data/\n");

    // The value holds '=' itself, so the line has to be split at the first one when it is read
    // back.
    ProcessResult r = runVtool(ini, {"settings", "set", "MailServer", "CN=Mail/O=Org"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = runVtool(ini, {"settings"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The listing follows the order of the file, with the newly set name at the end.
    EXPECT_EQ(r.out, "Names=names.vsf\nDirectory=data/\nMailServer=CN=Mail/O=Org\n");
    EXPECT_EQ(
        runVtool(ini, {"--json", "settings"}).out,
        "{\"Names\":\"names.vsf\",\"Directory\":\"data/\",\"MailServer\":\"CN=Mail/O=Org\"}\n");
    // Names are matched without regard to case: "NAMES" finds "Names".
    r = runVtool(ini, {"settings", "get", "NAMES"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "names.vsf\n");
    r = runVtool(ini, {"settings", "path"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The line break in the expected text pins the end of the path, so a longer path with the same
    // start would not pass.
    EXPECT_NE(r.out.find("settings file: " + nativePath(ini) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("data directory: " + nativePath(dir.file("data")) + "\n"),
              std::string::npos)
        << r.out;
    // A value that looks like an option is a value.
    r = runVtool(ini, {"settings", "set", "Offset", "-5"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(runVtool(ini, {"settings", "get", "Offset"}).out, "-5\n");
}

TEST(VtoolSettings, ErrorsExitNonZeroWithAMessage) {
    test::TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    const std::string original = "Ports=TCPIP\n";
    test::writeFile(ini, original);
    struct Case {
        std::string ini;
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    };
    // Exit code 1 stands for a well-formed command that failed, 2 for a command line that is
    // itself wrong. The value with a line break has to be refused because its second half would
    // read as a setting of its own in a line-based file.
    const Case cases[] = {
        {ini, {"settings", "get", "Missing"}, 1, "not set"},
        {ini, {"settings", "set", "A=B", "x"}, 1, "Invalid settings variable"},
        {ini, {"settings", "set", "Ports", "x\nEDITIMP1=evil"}, 1, "Invalid settings variable"},
        {ini, {"settings", "set", "OnlyName"}, 2, "usage: vtool settings set"},
        {ini, {"settings", "frobnicate"}, 2, "unknown subcommand"},
        {dir.file("none.ini"), {"settings"}, 1, "VANTRA.INI"},
    };
    for (const Case &c : cases) {
        // Names the arguments in a failure message, since the cases share the same checks.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ProcessResult r = runVtool(c.ini, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Compared after each case, so a refused "set" must leave the file byte for byte as it
        // was.
        EXPECT_EQ(test::readFile(ini), original);
    }
}

TEST(VtoolSettings, EverySubcommandAnswersHelp) {
    test::TempDir dir;  // no settings file: help must not need one
    // The first element spells out its type because the loop's list type is deduced from it; the
    // plain braces after it then convert to that type.
    for (std::vector<std::string> args : {std::vector<std::string>{"settings", "--help"},
                                          {"settings", "get", "--help"},
                                          {"settings", "set", "--help"},
                                          {"settings", "path", "-h"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        ProcessResult r = runVtool(dir.file("none.ini"), args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Help that was asked for belongs on standard output, unlike the usage errors above, which
        // are looked for in the error text.
        EXPECT_NE(r.out.find("usage: vtool settings"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace vantra
