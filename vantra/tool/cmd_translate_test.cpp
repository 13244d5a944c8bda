// vtool translate, run as a user runs it.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cstdio>
#include <string>

namespace {

struct ToolRun {
    int exitCode;
    std::string out;
};

ToolRun vtool(const std::string &arguments) {
    const std::string command = std::string(VTOOL_PATH) + " " + arguments + " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string out;
    char chunk[256];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    const int status = pclose(pipe);
#if defined(_WIN32)
    return {status, out};  // the program's exit status itself
#else
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
#endif
}

TEST(VtoolTranslate, ShowsBytesAndTextBothWays) {
    const struct {
        const char *arguments;
        int exitCode;
        const char *out;
    } cases[] = {
        {"translate to-kmbcs 'Gr\u00FC\u00DFe \u20AC'", 0,
         "kmbcs: 47 72 FC DF 65 20 10 B3 C0\ntext: Gr\u00FC\u00DFe \u20AC\n"},
        {"translate from-kmbcs 4772FCDF65 '20 10b3c0'", 0,
         "native: 47 72 C3 BC C3 9F 65 20 E2 82 AC\ntext: Gr\u00FC\u00DFe \u20AC\n"},
        {"translate from-kmbcs 05", 0, "native: EF BF BD\ntext: \uFFFD\n"},
        {"translate from-kmbcs 4G", 2, ""},
        {"translate from-kmbcs 123", 2, ""},
        {"translate sideways x", 2, ""},
    };
    for (const auto &c : cases) {
        const ToolRun run = vtool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(run.out, c.out) << c.arguments;
    }
    const ToolRun help = vtool("translate --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: vtool translate"), std::string::npos);
}

}  // namespace
