// Task and server-host processes for the transaction tests.
#include "testsupport/transactions/task_processes.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

#include "testsupport/processes.h"

namespace archivon_test {

RunningProgram::RunningProgram(const ServerDirectory &server,
                               const std::vector<std::string> &args, const std::string &name) {
    pid_ = startProcess(args, server.path() + "/" + name + ".out",
                        server.path() + "/" + name + ".err");
}

RunningProgram::~RunningProgram() {
    if (pid_ <= 0) return;
#ifndef _WIN32
    ::kill(pid_, SIGTERM);
    const bool ended = waitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10);
    if (!ended) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
#else
    // A test that stops its program stops it through the program's own stop request and waits;
    // one still running here (a failed test) is ended at once, and the server host's tasks with
    // it (their job ends them).
    killProcess(pid_);
    waitProcess(pid_);
#endif
}

int RunningProgram::wait() {
    const int status = waitProcess(pid_);
    pid_ = -1;
    return status;
}

void RunningProgram::kill() {
    killProcess(pid_);
    wait();
}

std::string programDirectory(const std::string &program) {
    return program.substr(0, program.rfind('/'));
}

std::vector<std::string> vserverCommand(const ServerDirectory &server) {
    return {VSERVER_PATH, "--ini", server.ini()};
}

std::vector<std::string> taskCommand(const ServerDirectory &server, const std::string &program) {
    return {program, "=" + server.ini()};
}

ProcessResult runVtoolFor(const ServerDirectory &server, const std::vector<std::string> &args) {
    std::vector<std::string> command = {vtoolPath(), "--ini", server.ini()};
    command.insert(command.end(), args.begin(), args.end());
    return runProcess(command);
}

bool waitFor(const std::function<bool()> &condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::size_t logCount(const ServerDirectory &server, const std::string &line) {
    const std::vector<std::string> lines = serverLogLines(server);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace archivon_test
