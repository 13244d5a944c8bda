#include "task_children.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "addin/task_registry.h"

extern char **environ;

namespace vserver {

namespace {

std::string endText(const std::string &key, pid_t pid, int status) {
    std::string text = "vserver: " + key + " (pid " + std::to_string(pid) + ") ended";
    if (WIFEXITED(status))
        text += ", exit status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        text += " by signal " + std::to_string(WTERMSIG(status));
    return text;
}

}  // namespace

bool TaskChildren::start(const std::string &program, const std::string &settingsPath,
                         std::string &error) {
    std::string settingsArgument = "=" + settingsPath;
    char *argv[] = {const_cast<char *>(program.c_str()), settingsArgument.data(), nullptr};
    pid_t pid = -1;
    int result = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (result != 0) {
        error = std::strerror(result);
        return false;
    }
    children_.push_back({vantra::addin::taskKey(program), pid});
    return true;
}

std::vector<std::string> TaskChildren::reap() {
    std::vector<std::string> texts;
    for (auto child = children_.begin(); child != children_.end();) {
        int status = 0;
        pid_t result = ::waitpid(child->pid, &status, WNOHANG);
        if (result == child->pid || (result < 0 && errno == ECHILD)) {
            texts.push_back(endText(child->key, child->pid, status));
            child = children_.erase(child);
        } else {
            ++child;
        }
    }
    return texts;
}

void TaskChildren::requestStop(const std::string &tasksDirectory) const {
    for (const Child &child : children_)
        vantra::addin::requestStop(tasksDirectory, child.key, child.pid);
}

std::vector<std::string> TaskChildren::killRemaining() {
    std::vector<std::string> texts;
    for (const Child &child : children_) {
        ::kill(child.pid, SIGKILL);
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        texts.push_back("vserver: " + child.key + " (pid " + std::to_string(child.pid) +
                        ") did not stop in time and was killed");
    }
    children_.clear();
    return texts;
}

}  // namespace vserver
