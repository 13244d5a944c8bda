// The add-in tasks the server host has started: its child processes. Each child is tied to the
// host's life: the kernel sends it SIGTERM (its stop request) when the host ends, however the
// host ends, even by SIGKILL. On Windows (task_children_windows.cpp) the children run in a job
// object that ends them when the host ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vserver {

// A task that has ended: who, and how ("exit status 0", "by signal 9").
struct EndedTask {
    std::string entry;  // as ServerTasks names it
    std::string key;    // the name the task is known by (vtool tell KEY)
    pid_t pid;
    std::string how;
};

class TaskChildren {
  public:
    // Starts `program` with the argument "=SETTINGS"; its output goes to the server's console.
    // False with a reason in `error` when it cannot be started (the program cannot be run).
    bool start(const std::string &entry, const std::string &program,
               const std::string &settingsPath, std::string &error, pid_t &pid);

    // Collects the tasks that have ended.
    std::vector<EndedTask> reap();

    std::size_t running() const { return children_.size(); }

    // True when a task of that key started by this host still runs.
    bool runs(const std::string &key) const;

    // Asks every running task to stop through its quit request, as "vtool tell" does.
    void requestStop(const std::string &tasksDirectory) const;

    // Kills the tasks still running (SIGKILL; TerminateProcess on Windows) and collects them.
    std::vector<EndedTask> killRemaining();

  private:
    struct Child {
        std::string entry;
        std::string key;
        pid_t pid;
#if defined(_WIN32)
        void *process;  // its process handle, closed once it has been collected
#endif
    };
    std::vector<Child> children_;
};

}  // namespace vserver
