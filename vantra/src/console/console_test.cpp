// The server console: a second server host on this machine answers "show tasks" and "tell TASK
// quit" through VSFRemoteConsole and vtool console; commands and servers that cannot be served
// give clear statuses; one data directory has one console; another user is refused. On Windows
// the console is a named pipe that only its user can open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#endif

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "addin/addin_test_support.h"
#include "console/console_listener.h"
#include "console/console_protocol.h"
#include "console/console_socket.h"
#include "netpath/server_test_support.h"
#include "vantra/vmem.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

using test::kServerTwo;

// Sends a command through VSFRemoteConsole; the reply's text goes to `text`.
VSTATUS console(const char *server, const char *command, std::string &text) {
    text.clear();
    VHANDLE reply = VNULLHANDLE;
    const VSTATUS status = VSFRemoteConsole(server, command, &reply);
    if (status != VNOERROR) {
        EXPECT_EQ(reply, VNULLHANDLE);
        return status;
    }
    const auto *bytes = static_cast<const char *>(OSLockObject(reply));
    text = bytes;
    EXPECT_EQ(OSMemGetSize(reply), text.size() + 1);  // the text and its NUL
    OSUnlockObject(reply);
    OSMemFree(reply);
    return status;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class ServerConsole : public test::ServersTest {
  protected:
    // Starts the host of server two (its own settings file in its data directory) with the
    // test add-in as its task, and waits until its console shows that task's status line.
    pid_t startServerTwo() {
        test::writeFile(two + "/VANTRA.INI",
                        "ServerName=CN=Server Two/O=Org\nServerTasks=test_addin\n");
        const pid_t pid = test::startProcess(
            {VSERVER_PATH, "--ini", two + "/VANTRA.INI", "--poll", "20", "--stop-timeout", "10000"},
            dir.file("out"), dir.file("err"));
        EXPECT_GT(pid, 0);
        std::string text;
        EXPECT_TRUE(test::waitUntil([&] {
            return console(kServerTwo, "show tasks", text) == VNOERROR &&
                   contains(text, "  Test Add-in: Running at 100%\n") && contains(text, "server[");
        })) << text;
        return pid;
    }
};

TEST_F(ServerConsole, SecondServerOnThisMachineAnswersItsConsole) {
    std::string text;
    EXPECT_EQ(console(kServerTwo, "show tasks", text), VERR_NS_UNREACHABLE);
    const pid_t server = startServerTwo();

#if !defined(_WIN32)
    // The console's socket is for its user alone.
    struct stat info {};
    ASSERT_EQ(::stat(console::socketPath(two).c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif

    // Any form and case of the name reaches it, and so does vtool console.
    EXPECT_EQ(console("server two/org", "SHOW  Tasks", text), VNOERROR);
    EXPECT_TRUE(contains(text, "  Test Add-in: Running at 100%\n")) << text;
    test::ProcessResult shown = test::runVtool(ini, {"console", "Server Two/Org", "show", "tasks"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(contains(shown.out, "test_addin[")) << shown.out;

    struct Refused {
        const char *command;
        VSTATUS status;
    };
    for (const Refused &c :
         {Refused{"restart server", VERR_CONSOLE_UNKNOWN}, Refused{"show", VERR_CONSOLE_UNKNOWN},
          Refused{"tell no_such_task quit", VERR_CONSOLE_NO_TASK},
          Refused{"tell test_addin dance", VERR_CONSOLE_UNKNOWN}}) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(console(kServerTwo, c.command, text), c.status);
    }
    test::ProcessResult unknown = test::runVtool(ini, {"console", "Server Two/Org", "reboot"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(contains(unknown.err, "does not know that command")) << unknown.err;

    // "tell" stops the task as vtool tell does; the server itself stays.
    ASSERT_EQ(console(kServerTwo, "tell Test_Addin quit", text), VNOERROR);
    EXPECT_EQ(text.rfind("asked test_addin[", 0), 0u) << text;
    EXPECT_TRUE(test::waitUntil([&] {
        return console(kServerTwo, "show tasks", text) == VNOERROR &&
               !contains(text, "test_addin[") && contains(text, "server[");
    })) << text;

    // Stopping the server through its own console ends it and its console.
    ASSERT_EQ(console(kServerTwo, "tell server exit", text), VNOERROR);
    EXPECT_EQ(test::waitProcess(server), 0);
    EXPECT_EQ(console(kServerTwo, "show tasks", text), VERR_NS_UNREACHABLE);
#if !defined(_WIN32)
    EXPECT_FALSE(std::filesystem::exists(console::socketPath(two)));
#endif
}

TEST_F(ServerConsole, RefusesBadArgumentsBeforeReachingAnyServer) {
    const std::string tooLong(VCONSOLE_COMMAND_MAX + 1, 'x');
    struct Case {
        const char *name;
        const char *server;
        const char *command;
        VSTATUS status;
    };
    const Case cases[] = {
        {"no command", kServerTwo, nullptr, VERR_BAD_PARAM},
        {"empty command", kServerTwo, "", VERR_BAD_PARAM},
        {"command too long", kServerTwo, tooLong.c_str(), VERR_BAD_PARAM},
        {"control character", kServerTwo, "show\ntasks", VERR_BAD_PARAM},
        {"unknown server", "CN=Nowhere/O=Org", "show tasks", VERR_DB_NO_SERVER},
        {"this server, not running", "Server One/Org", "show tasks", VERR_NS_UNREACHABLE},
        {"empty name is this server", "", "show tasks", VERR_NS_UNREACHABLE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        EXPECT_EQ(console(c.server, c.command, text), c.status);
    }
    EXPECT_EQ(VSFRemoteConsole(kServerTwo, "show tasks", nullptr), VERR_BAD_PARAM);
}

// Talks to a listener directly: command in, answer out.
console::Answer ask(const std::string &socket, const std::string &command) {
    console::Answer answer;
    int fd = -1;
    answer.status = console::connectTo(socket, fd);
    if (answer.status != VNOERROR) return answer;
    if (!console::sendCommand(fd, command)) answer.status = VERR_IO;
    if (answer.status == VNOERROR) answer.status = console::receiveAnswer(fd, answer);
    ::close(fd);
    return answer;
}

TEST(ConsoleListener, OneConsolePerDataDirectoryEvenOnDeepPaths) {
    test::TempDir dir;
    // Deeper than a socket address can name directly.
    const std::string data = dir.path() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    std::filesystem::create_directories(data);
#if defined(_WIN32)
    // Every spelling of the directory names one pipe.
    std::string spelled = data + "/";
    for (char &c : spelled) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
    EXPECT_EQ(console::socketPath(spelled), console::socketPath(data));
    EXPECT_NE(console::socketPath(dir.path()), console::socketPath(data));
#else
    ASSERT_GE(console::socketPath(data).size(), sizeof(sockaddr_un::sun_path));
#endif

    std::string error;
    std::unique_ptr<console::Listener> first = console::Listener::start(data, error);
    ASSERT_TRUE(first) << error;
    std::unique_ptr<console::Listener> second = console::Listener::start(data, error);
    EXPECT_FALSE(second);
    EXPECT_TRUE(contains(error, "another server")) << error;

    console::Answer answer = ask(console::socketPath(data), "show tasks");
    EXPECT_EQ(answer.status, VNOERROR);
    EXPECT_EQ(answer.text, "no add-in tasks are running\n");

    first.reset();
    EXPECT_EQ(ask(console::socketPath(data), "show tasks").status, VERR_NS_UNREACHABLE);
    second = console::Listener::start(data, error);
    EXPECT_TRUE(second) << error;
}

#if !defined(_WIN32)
// Another user gets a refusal and his command is never run. The socket and its directories are
// opened up for the test, so only the peer check stands in his way. Needs root to become
// another user.
TEST(ConsoleListener, RefusesAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    test::TempDir dir;
    std::string error;
    std::unique_ptr<console::Listener> listener = console::Listener::start(dir.path(), error);
    ASSERT_TRUE(listener) << error;
    const std::string socket = console::socketPath(dir.path());
    // A task that the refused command would have asked to stop.
    const std::string tasks = dir.path() + "/vserver/tasks";
    std::filesystem::create_directories(tasks);
    for (const std::string &path : {dir.path(), dir.path() + "/vserver"})
        ASSERT_EQ(::chmod(path.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.size() >= sizeof address.sun_path) GTEST_SKIP() << "temporary path too deep";
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on: the parent may have other threads.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(11);
        const char request[] = "\x0a\0\0\0show tasks";
        // The refusal may come before the command is sent: no SIGPIPE then.
        (void)!::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        uint16_t header[4] = {};
        if (::recv(fd, header, sizeof header, MSG_WAITALL) != sizeof header) ::_exit(12);
        ::_exit(header[0] == VERR_CONSOLE_REFUSED && header[2] == 0 ? 0 : 13);
    }
    EXPECT_EQ(test::waitProcess(child), 0);
    // The listener is still there for its own user.
    EXPECT_EQ(ask(socket, "show tasks").status, VNOERROR);
}
#endif

}  // namespace
}  // namespace vantra
