// The add-in tasks the server host has started: its child processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vserver {

class TaskChildren {
  public:
    // Starts `program` with the argument "=SETTINGS"; its output goes to the server's console.
    // False with a reason in `error` when it cannot be started.
    bool start(const std::string &program, const std::string &settingsPath, std::string &error);

    // Collects the tasks that have ended; gives a log text for each ("NAME (pid P) ended ...").
    std::vector<std::string> reap();

    std::size_t running() const { return children_.size(); }

    // Asks every running task to stop through its quit request, as "vtool tell" does.
    void requestStop(const std::string &tasksDirectory) const;

    // Kills the tasks still running (SIGKILL) and collects them; gives a log text for each.
    std::vector<std::string> killRemaining();

  private:
    struct Child {
        std::string key;  // the name the task is known by (vtool tell KEY)
        pid_t pid;
    };
    std::vector<Child> children_;
};

}  // namespace vserver
