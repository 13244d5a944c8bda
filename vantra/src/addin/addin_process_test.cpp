// A real add-in program (test_addin, built on the start-up code) seen from outside: it shows its
// status line, logs literally, and stops on SIGTERM and on "vtool tell test_addin quit"; a task
// killed outright leaves nothing that looks like a running task. Windows sends a program no
// SIGTERM: there it stops on "vtool tell" alone, and TerminateProcess kills it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "addin/addin_test_support.h"

namespace vantra {
namespace {

using test::readFile;
using test::runningTasks;
using test::waitUntil;

// Each test runs test_addin as a child process over the fixture's own temporary data directory, so
// vtool and runningTasks see no tasks but those of this test.
class AddInProgram : public test::PlatformTest {
  protected:
    // A failed start is only recorded here and the pid is returned all the same; the caller's
    // waitUntil then ends the test, since no task with that pid shows up.
    pid_t start() {
        pid_t pid = test::startProcess({VTEST_ADDIN_PATH, "=" + ini()}, file("out"), file("err"));
        EXPECT_GT(pid, 0);
        return pid;
    }

    // True once the task shows its own status line.
    static bool running(pid_t pid) {
        // Pid, key, line count and both texts must all match. A task that has begun its session
        // but not yet set its own label and text counts as not running, and waitUntil polls on.
        for (const addin::TaskEntry &task : runningTasks())
            if (task.pid == pid && task.key == "test_addin" && task.lines.size() == 1 &&
                task.lines[0].label == "Test Add-in" && task.lines[0].text == "Running at 100%")
                return true;
        return false;
    }
};

TEST_F(AddInProgram, StopsOnSignalAndOnVtoolTell) {
    struct Case {
        const char *name;
        void (*stop)(const std::string &ini, pid_t pid);
    };
    const Case cases[] = {
#if !defined(_WIN32)
        {"SIGTERM", [](const std::string &, pid_t pid) { ::kill(pid, SIGTERM); }},
        {"SIGINT", [](const std::string &, pid_t pid) { ::kill(pid, SIGINT); }},
#endif
        {"vtool tell",
         [](const std::string &ini, pid_t pid) {
             // The mixed case is deliberate: the request must reach the task listed as test_addin,
             // and the reply names it in lower case.
             test::ProcessResult told = test::runVtool(ini, {"tell", "Test_Addin", "quit"});
             EXPECT_EQ(told.exitCode, 0) << told.err;
             EXPECT_EQ(told.out, "asked test_addin[" + std::to_string(pid) + "] to stop\n");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one data directory and the log is only appended to, so lines left by the
        // previous case would satisfy the checks below.
        std::filesystem::remove(file("vserver.log"));
        pid_t pid = start();
        ASSERT_TRUE(waitUntil([&] { return running(pid); }));

        test::ProcessResult status = test::runVtool(ini(), {"status"});
        EXPECT_EQ(status.exitCode, 0);
        EXPECT_NE(status.out.find("test_addin[" + std::to_string(pid) +
                                  "]  Test Add-in: Running at 100%\n"),
                  std::string::npos)
            << status.out;

        c.stop(ini(), pid);
        // Waiting comes before the look at the task list, because the entry need not be gone until
        // the program has ended.
        EXPECT_EQ(test::waitProcess(pid), 0);
        EXPECT_TRUE(runningTasks().empty());

        const std::string log = readFile(file("vserver.log"));
        // Each text starts with the blank that follows the time stamp. The '%' sequences must come
        // through unchanged, which shows that the text is never used as a format.
        for (const char *expected :
             {" test_addin: started, 100% %s %d %n kept\n",
              " test_addin: module says: test add-in text\n", " test_addin: stopping\n"})
            EXPECT_NE(log.find(expected), std::string::npos) << expected << " not in\n" << log;
        EXPECT_NE(readFile(file("err")).find(" test_addin: started, 100% %s %d %n kept\n"),
                  std::string::npos);
    }
}

TEST_F(AddInProgram, AKilledTaskLeavesNoEntry) {
    pid_t pid = start();
    ASSERT_TRUE(waitUntil([&] { return running(pid); }));
    test::killProcess(pid);
    // The kernel drops the lock on the entry when the process ends, so the list is read only after
    // that. The result is ignored, as a killed program has no orderly exit code.
    test::waitProcess(pid);
    EXPECT_TRUE(runningTasks().empty());
    // An empty list is not enough: the entry file itself must be gone from the directory too.
    EXPECT_TRUE(std::filesystem::is_empty(addin::tasksDirectory()));
    test::ProcessResult told = test::runVtool(ini(), {"tell", "test_addin", "quit"});
    EXPECT_EQ(told.exitCode, 1);
}

TEST_F(AddInProgram, VtoolTellRefusesWhatItCannotDeliver) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    };
    // Exit code 1 means a well-formed request for a task that is not running, 2 a wrong command
    // line. The second case is wrong in both ways and must give 2, so the command word is judged
    // ahead of the task.
    const Case cases[] = {
        {{"tell", "nosuch", "quit"}, 1, "no task \"nosuch\" is running"},
        {{"tell", "nosuch", "dance"}, 2, "unknown command \"dance\""},
        {{"tell", "nosuch"}, 2, "usage: vtool tell"},
        {{"status", "extra"}, 2, "usage: vtool status"},
    };
    for (const Case &c : cases) {
        test::ProcessResult result = test::runVtool(ini(), c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(test::runVtool(ini(), {"status"}).out, "no add-in tasks are running\n");
    EXPECT_EQ(test::runVtool(ini(), {"tell", "--help"}).exitCode, 0);
    test::ProcessResult help = test::runProcess({VTEST_ADDIN_PATH, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("vtool tell test_addin quit"), std::string::npos);
}

}  // namespace
}  // namespace vantra
