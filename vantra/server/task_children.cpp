// The UNIX form; task_children_windows.cpp is the Windows one.
#if !defined(_WIN32)
#include "task_children.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "addin/task_registry.h"

// Runs programs as child processes of the host and keeps a record of those it started in
// children_. start() forks, learns through a pipe whether the exec failed, and adds a record only
// when no failure was reported. reap() is meant to be called repeatedly, since it never blocks and
// a finished child stays in the list until it is collected. A shutdown goes from requestStop(),
// through further reap() calls, to killRemaining() for what is left.
extern char **environ;

namespace vserver {

namespace {

// Turns a waitpid status into words: a child that called exit(3) gives "exit status 3", one ended
// by SIGKILL "by signal 9".
std::string howEnded(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "by signal " + std::to_string(WTERMSIG(status));
    return "";
}

// In the child between fork and exec: only async-signal-safe calls. The child asks for SIGTERM
// when the host ends, and goes away at once if the host has already ended; a failed exec sends
// its errno through the pipe.
[[noreturn]] void runChild(const char *program, char *const argv[], pid_t host, int report) {
    // The signal is requested before the parent is checked: in the other order a host ending
    // between the two steps would go unnoticed.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != host) _exit(126);
    ::execve(program, argv, environ);
    const int error = errno;
    ssize_t ignored = ::write(report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

}  // namespace

bool TaskChildren::start(const std::string &entry, const std::string &program,
                         const std::string &settingsPath, std::string &error, pid_t &pid) {
    std::string settingsArgument = "=" + settingsPath;
    char *argv[] = {const_cast<char *>(program.c_str()), settingsArgument.data(), nullptr};
    int report[2];
    // Close-on-exec makes a successful exec close the child's write end, which the parent reads as
    // end of file.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Taken before the fork, so that the child can tell its real parent from a process that
    // adopted it.
    const pid_t host = ::getpid();
    pid = ::fork();
    if (pid == 0) runChild(program.c_str(), argv, host, report[1]);
    ::close(report[1]);
    if (pid < 0) {
        error = std::strerror(errno);
        ::close(report[0]);
        return false;
    }
    // The pipe closes without data when the exec succeeded.
    int childError = 0;
    ssize_t got;
    // Blocks until the child execs or exits. The parent's own write end must be closed by now, or
    // end of file would never come.
    while ((got = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // The child that could not exec is waited for here, as it never enters children_ and reap()
    // would not collect it.
    if (got == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        error = std::strerror(childError);
        return false;
    }
    children_.push_back({entry, vantra::addin::taskKey(program), pid});
    return true;
}

bool TaskChildren::runs(const std::string &key) const {
    for (const Child &child : children_)
        if (child.key == key) return true;
    return false;
}

std::vector<EndedTask> TaskChildren::reap() {
    std::vector<EndedTask> ended;
    for (auto child = children_.begin(); child != children_.end();) {
        int status = 0;
        // With WNOHANG the result is 0 while the child still runs, and its record is kept.
        pid_t result = ::waitpid(child->pid, &status, WNOHANG);
        if (result == child->pid || (result < 0 && errno == ECHILD)) {
            ended.push_back({child->entry, child->key, child->pid, howEnded(status)});
            child = children_.erase(child);
        } else {
            ++child;
        }
    }
    return ended;
}

void TaskChildren::requestStop(const std::string &tasksDirectory) const {
    for (const Child &child : children_)
        vantra::addin::requestStop(tasksDirectory, child.key, child.pid);
}

std::vector<EndedTask> TaskChildren::killRemaining() {
    std::vector<EndedTask> killed;
    for (const Child &child : children_) {
        ::kill(child.pid, SIGKILL);
        int status = 0;
        // This wait may block, because SIGKILL cannot be caught or ignored.
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        killed.push_back({child.entry, child.key, child.pid, "killed"});
    }
    children_.clear();
    return killed;
}

}  // namespace vserver
#endif
