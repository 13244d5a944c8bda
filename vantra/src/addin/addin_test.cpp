// The add-in host calls in one process: log lines are literal and one per call, status lines
// reach the task list while a session runs, and a stop request arrives by signal and by the
// quit request that vtool tell writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "addin/addin_test_support.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

using test::readFile;
using test::runningTasks;

// The variables are set when the fixture is constructed, which is before SetUp starts the
// platform, and they last until after TearDown.
class AddInLog : public test::PlatformTest {
  protected:
    // A fixed clock and zone make the time stamp known.
    test::ScopedEnv clock_{"VANTRA_CLOCK", "2026-03-15T10:00:00Z"};
    test::ScopedEnv zone_{"VANTRA_TZ", "UTC0"};
};

TEST_F(AddInLog, EveryCallWritesOneLiteralLineToTheLogAndTheConsole) {
    char noexist[256] = "";
    // The error text is fetched from the platform, so the expected lines follow its wording
    // instead of repeating it.
    OSLoadString(0, VERR_NOEXIST, noexist, sizeof noexist);
    struct Case {
        const char *text;
        VSTATUS additional;
        const char *argument;  // for AddInLogErrorText; nullptr: AddInLogMessageText
        std::string expected;
    };
    // Control characters are replaced one for one: in the third case "\n" gives one blank, while
    // "\r", "\n" and the escape character give three, hence the three blanks before "[2J". An
    // empty argument adds nothing to the text, and a null text still writes a line with just the
    // time stamp and its blank.
    const Case cases[] = {
        {"avmtran: 100% done %s %d %n %%", 0, nullptr, "avmtran: 100% done %s %d %n %%"},
        {"a\ttab stays", 0, nullptr, "a\ttab stays"},
        {"two\nlines\r\n\x1b[2Jand an escape", 0, nullptr, "two lines   [2Jand an escape"},
        {"K\xFC\x01\x80hl", 0, nullptr, "K\xC3\xBC hl"},  // KMBCS: U+00FC, then U+0001
        {"cannot open", VERR_NOEXIST, nullptr, std::string("cannot open: ") + noexist},
        {"cannot open", VERR_NOEXIST, "db 100%.vsf",
         std::string("cannot open db 100%.vsf: ") + noexist},
        {"plain error", 0, "", "plain error"},
        {nullptr, 0, nullptr, ""},
    };
    std::string expectedLog;
    for (const Case &c : cases) {
        const std::string line = "2026-03-15 10:00:00 " + c.expected + "\n";
        testing::internal::CaptureStderr();
        // A null argument selects the call and is never passed on; the empty string in "plain
        // error" does go to AddInLogErrorText.
        if (c.argument == nullptr)
            AddInLogMessageText(c.text, c.additional);
        else
            AddInLogErrorText(c.text, c.additional, c.argument);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
        expectedLog += line;
    }
    // The file is compared as a whole after the last case, so a missing, doubled or misplaced line
    // fails even if each console copy was right.
    EXPECT_EQ(readFile(file("vserver.log")), expectedLog);
}

// Two processes writing at once, made by fork: UNIX only (the Windows log appends the same way).
#if !defined(_WIN32)
TEST_F(AddInLog, LinesOfAnotherProcessAreAppendedWhole) {
    AddInLogMessageText("first", 0);
    testing::internal::CaptureStderr();  // the console copy of 400 long lines
    pid_t child = ::fork();
    if (child == 0) {
        for (int i = 0; i < 200; ++i) AddInLogMessageText(std::string(3000, 'c').c_str(), 0);
        // _exit ends the child at once; by returning it would run the rest of the test and the
        // fixture's clean-up a second time.
        _exit(0);
    }
    for (int i = 0; i < 200; ++i) AddInLogMessageText(std::string(3000, 'p').c_str(), 0);
    // The log is read only after the child has ended, when all of its 200 lines are in.
    ASSERT_EQ(test::waitProcess(child), 0);
    testing::internal::GetCapturedStderr();
    std::istringstream log(readFile(file("vserver.log")));
    std::string line;
    int lines = 0;
    while (std::getline(log, line)) {
        ++lines;
        if (lines == 1) continue;
        // Drops the stamp of 19 characters and the blank after it. What remains must be 3000 equal
        // letters; a line with pieces of both writers matches neither string.
        const std::string text = line.substr(20);
        EXPECT_TRUE(text == std::string(3000, 'c') || text == std::string(3000, 'p'))
            << "mixed line " << lines;
    }
    // One line from before the fork and 200 from each process: 1 + 200 + 200 = 401.
    EXPECT_EQ(lines, 401);
}
#endif

// TearDown ends the session as well, so a test that stops early at an ASSERT leaves none open for
// the next one.
class AddInSession : public test::PlatformTest {};

TEST_F(AddInSession, StatusLinesAreShownInTheTaskListWhileTheSessionRuns) {
    VHMODULE module = 0;
    ASSERT_EQ(AddInBeginSession("AvmTran", &module), 0);
    EXPECT_NE(module, 0);
    VHMODULE defaultModule = 0;
    VHSTATUSLINE defaultLine = 0;
    // The session brings its own module and status line, and code that did not begin the session
    // gets at them through this query.
    AddInQueryDefaults(&defaultModule, &defaultLine);
    EXPECT_EQ(defaultModule, module);
    ASSERT_NE(defaultLine, 0);

    auto tasks = runningTasks();
    ASSERT_EQ(tasks.size(), 1u);
    // The key is the lower-case form of the name, while the label of the default line keeps the
    // case as given.
    EXPECT_EQ(tasks[0].key, "avmtran");
    EXPECT_EQ(tasks[0].pid, ::getpid());
    ASSERT_EQ(tasks[0].lines.size(), 1u);
    EXPECT_EQ(tasks[0].lines[0].label, "AvmTran");

    // What a task does at start: replace the default line by its own.
    AddInDeleteStatusLine(defaultLine);
    VHSTATUSLINE line = AddInCreateStatusLine("Archivon\tTransaction Manager");
    ASSERT_NE(line, 0);
    // AddInSetStatusText names no line and writes to the default one, so the new line must be made
    // the default first.
    AddInSetDefaults(defaultModule, line);
    AddInSetStatusText("50% done\nnext %s");
    tasks = runningTasks();
    ASSERT_EQ(tasks.size(), 1u);
    ASSERT_EQ(tasks[0].lines.size(), 1u);
    // The tab in the label and the newline in the text each became one blank, and "%s" stayed as
    // it was.
    EXPECT_EQ(tasks[0].lines[0].label, "Archivon Transaction Manager");
    EXPECT_EQ(tasks[0].lines[0].text, "50% done next %s");
    EXPECT_EQ(addin::describeTasks(tasks),
              "avmtran[" + std::to_string(::getpid()) +
                  "]  Archivon Transaction Manager: 50% done next %s\n");

    // A null text empties the line but does not remove it.
    AddInSetStatusText(nullptr);
    EXPECT_EQ(runningTasks()[0].lines[0].text, "");

    // Deleting the default line leaves no target: the text goes nowhere.
    AddInDeleteStatusLine(line);
    AddInSetStatusText("lost");
    AddInQueryDefaults(nullptr, &defaultLine);
    EXPECT_EQ(defaultLine, 0);
    // The task itself stays listed without any line; only the end of the session takes it off the
    // list.
    EXPECT_TRUE(runningTasks()[0].lines.empty());

    AddInEndSession();
    EXPECT_TRUE(runningTasks().empty());
    EXPECT_TRUE(std::filesystem::is_empty(addin::tasksDirectory()));
}

// Without a session there is no entry in the tasks directory, yet the same calls must work for
// code that runs outside a task.
TEST_F(AddInSession, StatusLinesWithoutASessionStayInTheProcess) {
    VHSTATUSLINE line = AddInCreateStatusLine("library");
    ASSERT_NE(line, 0);
    AddInSetDefaults(0, line);
    AddInSetStatusText("working");
    EXPECT_TRUE(runningTasks().empty());
    EXPECT_FALSE(AddInShouldTerminate());
    AddInDeleteStatusLine(line);
    AddInDeleteStatusLine(line);  // a second delete is ignored
}

TEST_F(AddInSession, StartRefusals) {
    // The start value 7 shows that a refused call sets the handle to 0 and does not leave it
    // alone.
    VHMODULE module = 7;
    EXPECT_EQ(AddInBeginSession(nullptr, &module), VERR_BAD_PARAM);
    EXPECT_EQ(module, 0);
    ASSERT_EQ(AddInBeginSession("task", &module), 0);
    EXPECT_EQ(AddInBeginSession("task", &module), VERR_ADDIN_SESSION);
    // The open session is ended first, so that the last refusal comes from the stopped platform
    // and not from a session still running.
    AddInEndSession();
    test::stopPlatform();
    EXPECT_EQ(AddInBeginSession("task", &module), VERR_NOT_INITIALIZED);
}

TEST_F(AddInSession, StopRequestsReachTheTaskAndLastUntilTheSessionEnds) {
    struct Case {
        const char *name;
        void (*request)();
    };
    const Case cases[] = {
        {"SIGTERM", [] { ::raise(SIGTERM); }},
        {"SIGINT", [] { ::raise(SIGINT); }},
        {"quit request",
         [] { ASSERT_TRUE(addin::requestStop(addin::tasksDirectory(), "stopper", ::getpid())); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The module handle is optional: a null pointer is accepted here.
        ASSERT_EQ(AddInBeginSession("stopper", nullptr), 0);
        EXPECT_FALSE(AddInShouldTerminate());
        // raise returns only after the handler has run, and requestStop has done its work when it
        // returns, so the check needs no waiting.
        c.request();
        EXPECT_TRUE(AddInShouldTerminate());
        // Asked twice on purpose: reading the request must not use it up.
        EXPECT_TRUE(AddInShouldTerminate());
        AddInEndSession();
        // The end of the session clears the request; otherwise the next case would start with a
        // stop already pending.
        EXPECT_FALSE(AddInShouldTerminate());
    }
}

}  // namespace
}  // namespace vantra
