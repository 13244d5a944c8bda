/*
 * Runs the program at VTOOL_PATH with its "time" command and judges it from outside, by exit code
 * and printed lines. The first test pins clock and zone, then shows that the current time, local
 * text, GMT text and raw words all lead to the same moment. The second needs no fixed time, since
 * it compares exit codes alone.
 */
#include <gtest/gtest.h>

#include "runtime/runtime_test_support.h"
#include "time/time_test_env.h"

namespace {

using vantra::test::runProcess;
using vantra::timetest::FixedTime;

TEST(VtoolTime, ShowsNowTextAndWords) {
    FixedTime fixed("2026-03-15T10:00:00Z", vantra::timetest::kBerlin);
    // w[0] is the GMT time of day in hundredths of a second: 10 h x 360000 = 3600000 = 0x0036EE80.
    // w[1] holds the Julian day, 2461115 = 0x00258DBB.
    const char *words = "words:    w[0]=0x0036EE80 w[1]=0x00258DBB\n";
    const char *text = "text:     03/15/2026 11:00:00 AM CET\n";

    const auto now = runProcess({VTOOL_PATH, "time"});
    EXPECT_EQ(now.exitCode, 0) << now.err;
    EXPECT_NE(now.out.find(words), std::string::npos) << now.out;
    EXPECT_NE(now.out.find("julian:   2461115\n"), std::string::npos) << now.out;
    EXPECT_NE(now.out.find("ticks:    3600000\n"), std::string::npos) << now.out;
    EXPECT_NE(now.out.find(text), std::string::npos) << now.out;

    // Text without a zone is read as Berlin time, one hour ahead in March, so 11:00 local and
    // 10:00Z must give equal words.
    for (const char *local : {"2026-03-15T11:00:00", "2026-03-15 11:00", "2026-03-15T10:00Z"}) {
        const auto parsed = runProcess({VTOOL_PATH, "time", local});
        EXPECT_EQ(parsed.exitCode, 0) << local << parsed.err;
        EXPECT_NE(parsed.out.find(words), std::string::npos) << parsed.out;
    }
    const auto fromWords = runProcess({VTOOL_PATH, "time", "0036EE80", "0x00258DBB"});
    EXPECT_EQ(fromWords.exitCode, 0) << fromWords.err;
    EXPECT_NE(fromWords.out.find(text), std::string::npos) << fromWords.out;

    const auto dateOnly = runProcess({VTOOL_PATH, "time", "2026-03-20"});
    EXPECT_NE(dateOnly.out.find("kind:     date only\n"), std::string::npos) << dateOnly.out;
    EXPECT_NE(dateOnly.out.find("text:     03/20/2026\n"), std::string::npos) << dateOnly.out;
}

TEST(VtoolTime, RefusesBadInput) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{VTOOL_PATH, "time", "2026-02-31"}, 1},
        {{VTOOL_PATH, "time", "yesterday"}, 1},
        {{VTOOL_PATH, "time", "FFFFFFFF", "FFFFFFFF"}, 1},  // not a stamp
        {{VTOOL_PATH, "time", "xyz", "0"}, 2},
        {{VTOOL_PATH, "time", "100000000", "0"}, 2},
        {{VTOOL_PATH, "time", "1", "2", "3"}, 2},
        {{VTOOL_PATH, "time", "--help"}, 0},
    };
    // Exit code 1 goes with arguments that have a usable form but name no time, 2 with unusable
    // ones: "xyz" is not hexadecimal, and 100000000 needs 33 bits.
    for (const Case &c : cases) {
        const auto result = runProcess(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << result.err;
    }
}

}  // namespace
