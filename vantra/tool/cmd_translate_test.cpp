// vtool translate, run as a user runs it: arguments and output in UTF-8, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/processes.h"

namespace {

// The program's path goes in front of the arguments, so a case lists only what a user types after
// "vtool".
archivon_test::ProcessResult vtool(std::vector<std::string> args) {
    args.insert(args.begin(), VTOOL_PATH);
    return archivon_test::runProcess(args);
}

// The from-kmbcs case splits its hex over two arguments, mixes upper and lower case and has a
// space inside; all of it decodes as one run of bytes. The euro sign takes three bytes, 10 B3 C0,
// and 05 comes back as U+FFFD. A digit that is not hex, an odd number of digits and an unknown
// direction each exit with 2 and leave standard output empty.
TEST(VtoolTranslate, ShowsBytesAndTextBothWays) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char *out;
    } cases[] = {
        {{"translate", "to-kmbcs", "Gr\u00FC\u00DFe \u20AC"},
         0,
         "kmbcs: 47 72 FC DF 65 20 10 B3 C0\ntext: Gr\u00FC\u00DFe \u20AC\n"},
        {{"translate", "from-kmbcs", "4772FCDF65", "20 10b3c0"},
         0,
         "native: 47 72 C3 BC C3 9F 65 20 E2 82 AC\ntext: Gr\u00FC\u00DFe \u20AC\n"},
        {{"translate", "from-kmbcs", "05"}, 0, "native: EF BF BD\ntext: \uFFFD\n"},
        {{"translate", "from-kmbcs", "4G"}, 2, ""},
        {{"translate", "from-kmbcs", "123"}, 2, ""},
        {{"translate", "sideways", "x"}, 2, ""},
    };
    for (const auto &c : cases) {
        const archivon_test::ProcessResult run = vtool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.back();
        EXPECT_EQ(run.out, c.out) << c.arguments.back();
    }
    const archivon_test::ProcessResult help = vtool({"translate", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: vtool translate"), std::string::npos);
}

}  // namespace
