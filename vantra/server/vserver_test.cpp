// vserver: starts the tasks of ServerTasks, reports those it cannot start, starts and restarts
// them on request, and stops everything on "vtool tell server quit" or SIGTERM; a task that does
// not stop is killed after the stop timeout. On Windows the server is stopped through its stop
// request and killed with TerminateProcess; its tasks end with it through their job.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "addin/addin_test_support.h"

namespace vantra {
namespace {

using test::readFile;
using test::runningTasks;
using test::waitUntil;

// An absolute path where no program is.
#if defined(_WIN32)
const std::string kNoSuchProgram = "C:\\no\\such\\program.exe";
#else
const std::string kNoSuchProgram = "/no/such/program";
#endif

// Asks the server to stop as a person at its machine would: SIGTERM on UNIX; on Windows, where a
// program is sent no such signal, "vtool tell server quit".
void askServerToStop(const std::string &ini, pid_t server) {
#if defined(_WIN32)
    (void)server;
    EXPECT_EQ(test::runVtool(ini, {"tell", "server", "quit"}).exitCode, 0);
#else
    (void)ini;
    ::kill(server, SIGTERM);
#endif
}

class Server : public test::PlatformTest {
  protected:
    pid_t start(const std::string &stopTimeout = "10000") {
        pid_t pid = test::startProcess(
            {VSERVER_PATH, "--ini", ini(), "--poll", "20", "--stop-timeout", stopTimeout},
            file("out"), file("err"));
        EXPECT_GT(pid, 0);
        return pid;
    }

    // True when the server reports `tasks` running tasks and every key in `keys` is running.
    static bool serving(const std::string &tasks, const std::vector<std::string> &keys) {
        bool server = false;
        std::size_t found = 0;
        for (const addin::TaskEntry &entry : runningTasks()) {
            if (entry.key == "server" && !entry.lines.empty() && entry.lines[0].text == tasks)
                server = true;
            found += std::count(keys.begin(), keys.end(), entry.key);
        }
        return server && found == keys.size();
    }
};

TEST_F(Server, StartsItsTasksAndStopsThemOnRequest) {
    struct Case {
        const char *name;
        void (*stop)(const std::string &ini, pid_t server);
    };
    const Case cases[] = {
        {"vtool tell server quit",
         [](const std::string &ini, pid_t) {
             EXPECT_EQ(test::runVtool(ini, {"tell", "server", "quit"}).exitCode, 0);
         }},
#if !defined(_WIN32)
        {"SIGTERM", [](const std::string &, pid_t server) { ::kill(server, SIGTERM); }},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startWith("ServerTasks= test_addin , no_such_task,,sub/test_addin, " + kNoSuchProgram +
                  "\n");
        std::filesystem::remove(file("vserver.log"));
        pid_t server = start();
        ASSERT_TRUE(waitUntil([] { return serving("1 task running", {"test_addin"}); }))
            << readFile(file("err"));

        // The task shows its own line a moment after it has started.
        test::ProcessResult status;
        EXPECT_TRUE(waitUntil([&] {
            status = test::runProcess({VSERVER_PATH, "--ini", ini(), "status"});
            return status.exitCode == 0 &&
                   status.out.find("]  Test Add-in: Running at 100%\n") != std::string::npos;
        })) << status.out;

        c.stop(ini(), server);
        EXPECT_EQ(test::waitProcess(server), 0);
        EXPECT_TRUE(runningTasks().empty());
        const std::string log = readFile(file("vserver.log"));
        for (const std::string &expected : std::initializer_list<std::string>{
                 "vserver: cannot start no_such_task: no executable program of that name in ",
                 "vserver: cannot start sub/test_addin: give a program name or an absolute path",
                 "vserver: cannot start " + kNoSuchProgram + ": no executable program " +
                     kNoSuchProgram,
                 "test_addin: started, 100% %s %d %n kept",
                 "test_addin: stopping",
                 ") ended, exit status 0",
                 "vserver: stopped",
             })
            EXPECT_NE(log.find(expected), std::string::npos) << expected << " not in\n" << log;
    }
}

TEST_F(Server, KillsATaskThatDoesNotStopAndRefusesASecondServer) {
#if defined(_WIN32)
    // A task that looks for stop requests once a minute.
    startWith("ServerTasks=test_addin\nTestAddInPollMs=60000\n");
    const char *stubborn = "test_addin (pid ";
#else
    // A task that knows nothing of stop requests.
    test::writeFile(file("stubborn"), "#!/bin/sh\nexec sleep 60\n");
    ::chmod(file("stubborn").c_str(), 0755);
    startWith("ServerTasks=stubborn\nTaskDirectory=.\n");
    const char *stubborn = "stubborn (pid ";
#endif
    pid_t server = start("200");
    ASSERT_TRUE(waitUntil([] { return serving("1 task running", {}); }));

    test::ProcessResult second = test::runProcess({VSERVER_PATH, "--ini", ini(), "--poll", "20"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("another server"), std::string::npos) << second.err;

    askServerToStop(ini(), server);
    EXPECT_EQ(test::waitProcess(server), 0);
    EXPECT_NE(readFile(file("vserver.log")).find(stubborn), std::string::npos);
    EXPECT_NE(readFile(file("vserver.log")).find("did not stop in time and was killed"),
              std::string::npos);
}

// The server's status lines after its own: one per task with the task's state.
std::string serverStatus(const std::string &ini) {
    return test::runVtool(ini, {"status"}).out;
}

TEST_F(Server, ShowsEachTasksStateAndTakesItsTasksAlongWhenKilled) {
    startWith("ServerTasks=test_addin, no_such_task\n");
    pid_t server = start();
    ASSERT_TRUE(waitUntil([] { return serving("1 task running", {"test_addin"}); }))
        << serverStatus(ini()) << readFile(file("err"));
    const std::string status = serverStatus(ini());
    EXPECT_NE(status.find("]  test_addin: running (pid "), std::string::npos) << status;
    EXPECT_NE(status.find("]  no_such_task: not started: no executable program"), std::string::npos)
        << status;

    // Killed outright, the server cannot ask its tasks to stop: the kernel does it for it (on
    // Windows the tasks' job ends them).
    test::killProcess(server);
    test::waitProcess(server);
    EXPECT_TRUE(waitUntil([] { return runningTasks().empty(); })) << serverStatus(ini());
}

TEST_F(Server, DoesNotStartATaskThatIsStillRunning) {
    startWith("ServerTasks=test_addin\n");
    const pid_t leftOver =
        test::startProcess({VTEST_ADDIN_PATH, "=" + ini()}, file("addin.out"), file("addin.err"));
    ASSERT_TRUE(waitUntil([] { return runningTasks().size() == 1; }));
    pid_t server = start();
    ASSERT_TRUE(waitUntil([] { return serving("0 tasks running", {"test_addin"}); }));
    const std::string state =
        "test_addin: already running (pid " + std::to_string(leftOver) + "), not started again";
    EXPECT_NE(serverStatus(ini()).find(state), std::string::npos) << serverStatus(ini());
    std::size_t routers = 0;
    for (const addin::TaskEntry &entry : runningTasks()) routers += entry.key == "test_addin";
    EXPECT_EQ(routers, 1u);
    askServerToStop(ini(), server);
    EXPECT_EQ(test::waitProcess(server), 0);
    EXPECT_NE(readFile(file("vserver.log"))
                  .find("vserver: test_addin is already running (pid " + std::to_string(leftOver) +
                        "), not started again"),
              std::string::npos);
#if defined(_WIN32)
    EXPECT_EQ(test::runVtool(ini(), {"tell", "test_addin", "quit"}).exitCode, 0);
#else
    ::kill(leftOver, SIGTERM);
#endif
    EXPECT_EQ(test::waitProcess(leftOver), 0);
}

// A task of ServerTasks is started again on request, and restarted; nothing else is started.
TEST_F(Server, StartsAndRestartsATaskOfItsOwnOnRequest) {
    startWith("ServerTasks=test_addin\n");
    pid_t server = start();
    ASSERT_TRUE(waitUntil([] { return serving("1 task running", {"test_addin"}); }));
    const auto taskPid = [] {
        for (const addin::TaskEntry &entry : runningTasks())
            if (entry.key == "test_addin") return entry.pid;
        return pid_t{0};
    };
    const pid_t first = taskPid();
    EXPECT_EQ(test::runVtool(ini(), {"tell", "server", "start", "test_addin"}).exitCode, 1);

    ASSERT_EQ(test::runVtool(ini(), {"tell", "test_addin", "quit"}).exitCode, 0);
    ASSERT_TRUE(waitUntil([] { return serving("0 tasks running", {}); }));
    ASSERT_EQ(test::runVtool(ini(), {"tell", "server", "start", "TEST_ADDIN"}).exitCode, 0);
    ASSERT_TRUE(waitUntil([] { return serving("1 task running", {"test_addin"}); }));
    const pid_t second = taskPid();
    EXPECT_NE(second, first);

    ASSERT_EQ(test::runVtool(ini(), {"tell", "server", "restart", "test_addin"}).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] {
        const pid_t now = taskPid();
        return now != 0 && now != second && serving("1 task running", {"test_addin"});
    }));

    ASSERT_EQ(test::runVtool(ini(), {"tell", "server", "start", "/bin/sh"}).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] {
        return readFile(file("vserver.log"))
                   .find(
                       "vserver: not starting /bin/sh: the setting ServerTasks does not name it") !=
               std::string::npos;
    })) << readFile(file("vserver.log"));
    askServerToStop(ini(), server);
    EXPECT_EQ(test::waitProcess(server), 0);
    EXPECT_EQ(test::runVtool(ini(), {"tell", "server", "start", "test_addin"}).exitCode, 1);
}

TEST_F(Server, Usage) {
    EXPECT_EQ(test::runProcess({VSERVER_PATH, "--help"}).exitCode, 0);
    EXPECT_EQ(test::runProcess({VSERVER_PATH, "--poll", "0"}).exitCode, 2);
    EXPECT_EQ(test::runProcess({VSERVER_PATH, "--bogus"}).exitCode, 2);
}

}  // namespace
}  // namespace vantra
