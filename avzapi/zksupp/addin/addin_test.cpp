/*
 * Tests the add-in calls for yielding, interval timers, the status line and log messages without
 * waiting for real seconds. A fake host replaces the sleep, the stop request and the calendar
 * clock; it records checks and sleeps in g_fake, and a sleep moves its clock on. The platform's
 * own clock is fixed separately through an environment variable, so timer start and end stamps are
 * exact offsets. Status and log tests add a platform add-in session and read the files found in
 * the settings directory.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vantra/vaddin.h"
#include "vantra/vtime.h"
#include "zksess/callframe.h"
#include "zksess/library_fixture.h"
#include "zksupp/addin/addin_host.h"

namespace {

using zkapi_test::LibraryTest;

// A host under the test's control: a clock that moves only when slept, a record of every
// check and sleep, and a stop request that arrives at a chosen check.
struct FakeHost {
    std::vector<std::string> events;
    int64_t now = 1'700'000'000;
    int stopAtCheck = 0;  // 1 = the first check sees a stop request; 0 = never
    // Counts checks since SetUp, so that checks + 1 names the next one.
    int checks = 0;
};
// Global because the host holds plain function pointers, and only lambdas without captures convert
// to those.
FakeHost g_fake;

const ZKIADDINHOST kFakeHost = {
    [](uint32_t milliseconds) {
        g_fake.events.push_back("sleep " + std::to_string(milliseconds));
        g_fake.now += milliseconds / 1000;
    },
    [] {
        g_fake.events.push_back("check");
        // Equality makes the request visible to one check alone. The count is raised first and so
        // starts at 1, which is why 0 never matches.
        return ++g_fake.checks == g_fake.stopAtCheck;
    },
    [] { return g_fake.now; },
};

// The platform's clock stands still at this moment, so that start and end stamps are exact.
constexpr const char *kFixedClock = "2026-03-15T10:00:00Z";

class AddinTest : public LibraryTest {
  protected:
    void SetUp() override {
        // g_fake is shared by the tests, so events, clock and counters of the previous test are
        // dropped here.
        g_fake = FakeHost{};
        ZKIAddinUseHost(&kFakeHost);
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
    }
    void TearDown() override {
        LibraryTest::TearDown();
        ZKIAddinUseHost(nullptr);
    }

    // A member, so the variable is set before SetUp starts the library and stays set through
    // TearDown.
    archivon_test::ScopedEnv clock_{"VANTRA_CLOCK", kFixedClock};

    static ZKSTATUS lastError() {
        ZKSTATUS code = 0;
        ZKErrorFetch(&code, nullptr, nullptr);
        return code;
    }
    // A stamp `seconds` from the platform's (fixed) now.
    static ZKDATETIME stampIn(int seconds) {
        // The calls under test subtract the same fixed platform time, so a stamp made here gives
        // back exactly `seconds`, whatever g_fake.now says.
        TIMEDATE now{};
        OSCurrentTIMEDATE(&now);
        EXPECT_EQ(TimeDateAdjust(&now, seconds, 0, 0, 0, 0, 0), VNOERROR);
        ZKDATETIME stamp{};
        std::memcpy(&stamp, &now, sizeof stamp);
        return stamp;
    }
};

// ---- Yield and stop requests ----

struct YieldCase {
    uint32_t milliseconds;
    int stopAtCheck;
    ZKSTATUS status;
    std::vector<std::string> events;
};

void PrintTo(const YieldCase &c, std::ostream *out) {
    *out << c.milliseconds << " ms, stop at check " << c.stopAtCheck;
}

class YieldTest : public AddinTest, public ::testing::WithParamInterface<YieldCase> {};

TEST_P(YieldTest, ChecksBeforeEachFiveSecondStep) {
    const YieldCase &c = GetParam();
    g_fake.stopAtCheck = c.stopAtCheck;
    EXPECT_EQ(ZKAddinYield(c.milliseconds), c.status);
    EXPECT_EQ(lastError(), c.status);
    EXPECT_EQ(g_fake.events, c.events);
}

// 12000 ms is two whole steps and a remainder of 2000, so there are two checks and a request at
// the third is not seen. At 5000 ms the remainder is 0, yet a sleep of 0 is recorded. Below one
// step there is still one check.
INSTANTIATE_TEST_SUITE_P(
    Steps, YieldTest,
    ::testing::Values(
        YieldCase{
            12000, 0, ZKSUCCESS, {"check", "sleep 5000", "check", "sleep 5000", "sleep 2000"}},
        YieldCase{3000, 0, ZKSUCCESS, {"check", "sleep 3000"}},
        YieldCase{5000, 0, ZKSUCCESS, {"check", "sleep 5000", "sleep 0"}},
        YieldCase{0, 0, ZKSUCCESS, {"check", "sleep 0"}},
        YieldCase{12000, 2, ZKFAIL_ADDIN_TERM, {"check", "sleep 5000", "check"}},
        YieldCase{3000, 1, ZKFAIL_ADDIN_TERM, {"check"}},
        // A request during the remainder is seen by the next call only.
        YieldCase{
            12000, 3, ZKSUCCESS, {"check", "sleep 5000", "check", "sleep 5000", "sleep 2000"}}));

TEST_F(AddinTest, ShouldTerminateAnswersWithoutRecording) {
    EXPECT_EQ(ZKAddinShouldTerminate(), ZKSUCCESS);
    g_fake.stopAtCheck = 2;
    EXPECT_EQ(ZKAddinShouldTerminate(), ZKFAIL_ADDIN_TERM);
    EXPECT_EQ(lastError(), 0u);
}

TEST_F(AddinTest, WithoutTheFakeHostTheStopRequestIsThePlatforms) {
    ZKIAddinUseHost(nullptr);
    EXPECT_EQ(ZKAddinShouldTerminate(), ZKSUCCESS) << "no add-in session, no stop request";
    EXPECT_EQ(ZKAddinYield(0), ZKSUCCESS);
}

// ---- Interval timers ----

TEST_F(AddinTest, TimerIsDueAfterItsIntervalAndCounts) {
    ASSERT_EQ(ZKAddinSetInterval(10, nullptr, nullptr), ZKSUCCESS);
    // Preset to 99 so that the zeros below prove that the failing call cleared both outputs.
    uint32_t interval = 99, count = 99;
    EXPECT_EQ(ZKAddinGetInterval(0, &interval, &count), ZKFAIL_NOT_FOUND);
    EXPECT_EQ(interval, 0u);
    EXPECT_EQ(count, 0u);
    // Exactly at the due time: a timer counts as due when the clock equals nextDue.
    g_fake.now += 10;
    ASSERT_EQ(ZKAddinGetInterval(0, &interval, &count), ZKSUCCESS);
    EXPECT_EQ(interval, 10u);
    EXPECT_EQ(count, 1u);
    // Handing out the event moved the due time 10 seconds on, so the same moment yields nothing
    // more.
    EXPECT_EQ(ZKAddinGetInterval(0, &interval, &count), ZKFAIL_NOT_FOUND);
    g_fake.now += 10;
    ASSERT_EQ(ZKAddinGetInterval(0, &interval, &count), ZKSUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(g_fake.events.empty()) << "nothing waited";
}

TEST_F(AddinTest, EarliestTimerFirstAndNewestWinsATie) {
    ASSERT_EQ(ZKAddinSetInterval(15, nullptr, nullptr), ZKSUCCESS);  // due +15
    ASSERT_EQ(ZKAddinSetInterval(10, nullptr, nullptr), ZKSUCCESS);  // due +10
    const ZKDATETIME in15 = stampIn(15);
    ASSERT_EQ(ZKAddinSetInterval(40, &in15, nullptr), ZKSUCCESS);  // due +15, newest
    // At +30 all three are due. The 10 goes first (+10); 40 and 15 tie at +15 and 40 is nearer the
    // head of the list. Their next due times are +40, +70 and +45, so the loop ends after three.
    g_fake.now += 30;
    std::vector<uint32_t> order;
    uint32_t interval = 0, count = 0;
    while (ZKAddinGetInterval(0, &interval, &count) == ZKSUCCESS) order.push_back(interval);
    EXPECT_EQ(order, (std::vector<uint32_t>{10, 40, 15}));
    EXPECT_EQ(lastError(), ZKFAIL_NOT_FOUND) << "each is next due 30 seconds on or later";
}

TEST_F(AddinTest, StartAndEndOfATimer) {
    const ZKDATETIME past = stampIn(-100);
    ASSERT_EQ(ZKAddinSetInterval(60, &past, nullptr), ZKSUCCESS);
    uint32_t interval = 0, count = 0;
    EXPECT_EQ(ZKAddinGetInterval(0, &interval, &count), ZKSUCCESS) << "a past start is due now";
    EXPECT_EQ(interval, 60u);
    ASSERT_EQ(ZKAddinClearInterval(60), ZKSUCCESS);

    const ZKDATETIME in30 = stampIn(30);
    EXPECT_EQ(ZKAddinSetInterval(60, nullptr, &in30), ZKFAIL_NO_ACTION);
    EXPECT_EQ(ZKAddinGetInterval(0, &interval, &count), ZKFAIL_NOT_FOUND) << "nothing was kept";

    const ZKDATETIME in25 = stampIn(25);
    // Due at +10 and +20. The next would be +30, past the end at +25, so the second event also
    // removes the timer.
    ASSERT_EQ(ZKAddinSetInterval(10, nullptr, &in25), ZKSUCCESS);
    g_fake.now += 10;
    ASSERT_EQ(ZKAddinGetInterval(0, &interval, &count), ZKSUCCESS);
    EXPECT_EQ(count, 1u);
    g_fake.now += 10;
    ASSERT_EQ(ZKAddinGetInterval(0, &interval, &count), ZKSUCCESS) << "due before its end";
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(currentSession()->intervalTimers, nullptr) << "its next due time is past its end";
}

TEST_F(AddinTest, WaitingForATimerYieldsUntilItIsDue) {
    ASSERT_EQ(ZKAddinSetInterval(12, nullptr, nullptr), ZKSUCCESS);
    uint32_t interval = 0, count = 0;
    // 12 seconds become 12000 ms. The fake clock advances by the same 12 seconds while sleeping,
    // so the timer is due when the wait ends.
    ASSERT_EQ(ZKAddinGetInterval(1, &interval, &count), ZKSUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(g_fake.events, (std::vector<std::string>{"check", "sleep 5000", "check", "sleep 5000",
                                                       "sleep 2000"}));
    g_fake.events.clear();
    // The timer is due again 12 seconds on, so this call waits too; its first check sees the
    // request.
    g_fake.stopAtCheck = g_fake.checks + 1;
    EXPECT_EQ(ZKAddinGetInterval(1, &interval, &count), ZKFAIL_ADDIN_TERM);
    EXPECT_EQ(lastError(), ZKFAIL_ADDIN_TERM);
    EXPECT_EQ(interval, 0u);
}

TEST_F(AddinTest, TimersAreKeyedByInterval) {
    EXPECT_EQ(ZKAddinSetInterval(0, nullptr, nullptr), ZKFAIL_NO_ACTION);
    ASSERT_EQ(ZKAddinSetInterval(10, nullptr, nullptr), ZKSUCCESS);
    ASSERT_EQ(ZKAddinSetInterval(20, nullptr, nullptr), ZKSUCCESS);
    ASSERT_EQ(ZKAddinSetInterval(30, nullptr, nullptr), ZKSUCCESS);
    EXPECT_EQ(ZKAddinSetInterval(20, nullptr, nullptr), ZKFAIL_DUPLICATE);
    EXPECT_EQ(ZKAddinClearInterval(99), ZKFAIL_NOT_FOUND);
    // The oldest timer sits at the tail of the list (30, 20, 10), so this covers unlinking the
    // last element.
    ASSERT_EQ(ZKAddinClearInterval(10), ZKSUCCESS);
    EXPECT_EQ(ZKAddinClearInterval(10), ZKFAIL_NOT_FOUND);
    g_fake.now += 60;
    uint32_t interval = 0;
    ASSERT_EQ(ZKAddinGetInterval(0, &interval, nullptr), ZKSUCCESS);
    EXPECT_EQ(interval, 20u);
    EXPECT_EQ(ZKAddinGetInterval(0, nullptr, nullptr), ZKFAIL_NULL_PARAMETER);
    ASSERT_EQ(ZKAddinClearInterval(0), ZKSUCCESS);
    EXPECT_EQ(currentSession()->intervalTimers, nullptr);
    // With an empty list even a waiting call returns at once, as nothing could become due.
    EXPECT_EQ(ZKAddinGetInterval(1, &interval, nullptr), ZKFAIL_NOT_FOUND);
}

// ---- Status line and log ----

class AddinHostTest : public AddinTest {
  protected:
    void SetUp() override {
        AddinTest::SetUp();
        VHMODULE module = 0;
        ASSERT_EQ(AddInBeginSession("zkaddintest", &module), VNOERROR);
    }
    void TearDown() override {
        // Reverse of SetUp: the base teardown comes first, while the platform's add-in session
        // still exists.
        AddinTest::TearDown();
        AddInEndSession();
    }

    // The status lines the task shows, "label<TAB>text" each.
    std::vector<std::string> statusLines() const {
        std::vector<std::string> lines;
        for (const auto &file :
             std::filesystem::directory_iterator(settings_.path() + "/vserver/tasks")) {
            if (file.path().extension() != ".status") continue;
            std::ifstream in(file.path());
            for (std::string line; std::getline(in, line);) lines.push_back(line);
        }
        return lines;
    }

    std::string lastLogLine() const {
        std::ifstream in(settings_.path() + "/vserver.log");
        std::string line, last;
        while (std::getline(in, line)) last = line;
        return last;
    }
};

TEST_F(AddinHostTest, TheStatusLineIsCreatedOnceWithTheTaskName) {
    ASSERT_EQ(ZKSetProperty(ZKSESSION_TASK_NAME, "Archive Manager"), ZKSUCCESS);
    ASSERT_EQ(ZKAddinSetStatus("Starting", 0), ZKSUCCESS);
    const VHANDLE line = currentSession()->statusLine;
    ASSERT_NE(line, 0);
    ASSERT_EQ(ZKAddinSetStatus("Polling 100% of pending", 0), ZKSUCCESS);
    EXPECT_EQ(currentSession()->statusLine, line);
    EXPECT_EQ(statusLines(), std::vector<std::string>{"Archive Manager\tPolling 100% of pending"})
        << "the task's default line was replaced by the session's";
    VHSTATUSLINE defaultLine = 0;
    AddInQueryDefaults(nullptr, &defaultLine);
    // ZKAddinSetStatus names no line when it sets a text, so the session's line has to be the
    // task's default.
    EXPECT_EQ(defaultLine, line);

    // Null empties the text but keeps the line, whereas the hide flag removes the line and ignores
    // the text.
    ASSERT_EQ(ZKAddinSetStatus(nullptr, 0), ZKSUCCESS);
    EXPECT_EQ(statusLines(), std::vector<std::string>{"Archive Manager\t"});
    ASSERT_EQ(ZKAddinSetStatus("ignored", ZKADDINSTATF_HIDE), ZKSUCCESS);
    EXPECT_EQ(currentSession()->statusLine, 0);
    EXPECT_TRUE(statusLines().empty());
    ASSERT_EQ(ZKAddinSetStatus("Again", 0), ZKSUCCESS);
    EXPECT_EQ(statusLines(), std::vector<std::string>{"Archive Manager\tAgain"});

    // The end of the session removes its line.
    ASSERT_EQ(ZKTerm(0), ZKSUCCESS);
    EXPECT_TRUE(statusLines().empty());
}

TEST_F(AddinHostTest, LogMessagesAppendThePreviousError) {
    SESSION *session = nullptr;
    // Leaves `status` behind as the session's last error, as a failed library call would.
    const auto failCall = [&](ZKSTATUS status) {
        ASSERT_EQ(ZKIEnterCall(&session), ZKSUCCESS);
        ASSERT_EQ(ZKError(status), status);
    };
    const auto endsWith = [](const std::string &line, const std::string &tail) {
        return line.size() >= tail.size() &&
               line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };

    failCall(ZKFAIL_INVALID_DATABASE);
    ASSERT_EQ(ZKAddinLogMessage("Nightly run", ZKADDINLOGF_APPEND_ERROR), ZKSUCCESS);
    EXPECT_TRUE(endsWith(lastLogLine(), " Nightly run:No such database exists")) << lastLogLine();
    EXPECT_EQ(lastError(), 0u) << "the taken error is cleared";

    // Recorded anew, because the previous message consumed the error. Empty text counts as none,
    // so the error text stands without a colon.
    failCall(ZKFAIL_INVALID_DATABASE);
    ASSERT_EQ(ZKAddinLogMessage("", ZKADDINLOGF_APPEND_ERROR), ZKSUCCESS);
    EXPECT_TRUE(endsWith(lastLogLine(), " No such database exists")) << lastLogLine();

    // The error was consumed above, so the flag has nothing to add and the text is logged alone.
    ASSERT_EQ(ZKAddinLogMessage("50% done", ZKADDINLOGF_APPEND_ERROR), ZKSUCCESS);
    EXPECT_TRUE(endsWith(lastLogLine(), " 50% done")) << "no error to append; '%' stays";

    // Long enough to show that a message is not cut, whether it is built in the session's scratch
    // area or on the heap.
    const std::string longText(3000, 'L');
    failCall(ZKFAIL_INVALID_DATABASE);
    ASSERT_EQ(ZKAddinLogMessage(longText.c_str(), ZKADDINLOGF_APPEND_ERROR), ZKSUCCESS);
    EXPECT_TRUE(endsWith(lastLogLine(), longText + ":No such database exists"));

    EXPECT_EQ(ZKAddinLogMessage("", 0), ZKFAIL_NO_ACTION);
    EXPECT_EQ(lastError(), ZKFAIL_NO_ACTION);
    // That refusal is now the previous call's error.
    ASSERT_EQ(ZKAddinLogMessage(nullptr, ZKADDINLOGF_APPEND_ERROR), ZKSUCCESS);
    EXPECT_TRUE(endsWith(lastLogLine(), " Parameter combination performs no action"));
    // The call before cleared the refusal it logged, so there is neither text nor error left.
    EXPECT_EQ(ZKAddinLogMessage(nullptr, ZKADDINLOGF_APPEND_ERROR), ZKFAIL_NO_ACTION);

    ASSERT_EQ(ZKTerm(0), ZKSUCCESS);
    EXPECT_EQ(ZKAddinLogMessage("late", 0), ZKFAIL_NOT_INIT);
}

}  // namespace
