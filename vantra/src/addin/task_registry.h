// The list of running add-in tasks of one server, kept as files in "<data>/vserver/tasks" so
// that vtool and the server host can show their status lines and ask them to stop. A task with
// key K and process id P owns:
//   K.P.task    locked (flock) by the task for its whole life; unlocked = the task is gone
//   K.P.status  its status lines, one "label<TAB>text" line each, replaced atomically
//   K.P.quit    created by whoever asks the task to stop (vtool tell K quit, the server host)
//   K.P.start   the server host's: names of tasks to start, one a line (vtool tell server start)
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::addin {

// A status line as shown: native text, no control characters.
struct ShownLine {
    std::string label;
    std::string text;
};

struct TaskEntry {
    std::string key;
    pid_t pid = 0;
    std::vector<ShownLine> lines;
};

// The key a program is known by: the file name of `program` without directories, ASCII letters
// in lower case, every character other than a-z, 0-9, '_' and '-' made '_', at most 64
// characters; "task" when nothing is left. On Windows '\\' separates directories too and the
// extension ".exe" (in any case) is dropped.
std::string taskKey(std::string_view program);

// This process's entry in the task list.
class TaskRegistration {
  public:
    // Creates and locks the entry; VERR_IO when the file cannot be made or locked.
    static VSTATUS create(const std::string &tasksDirectory, const std::string &key,
                          std::unique_ptr<TaskRegistration> &out);
    ~TaskRegistration();  // removes the entry's files
    TaskRegistration(const TaskRegistration &) = delete;
    TaskRegistration &operator=(const TaskRegistration &) = delete;

    // Replaces the status file (write to a temporary file, then rename).
    void writeStatus(const std::vector<ShownLine> &lines) const;

    // True when a stop request (the quit file) is there.
    bool quitRequested() const;

  private:
    TaskRegistration(std::string base, int fd) : base_(std::move(base)), fd_(fd) {}
    std::string base_;  // directory + "/K.P"
    int fd_;
};

// The running tasks, ordered by key and process id. Entries whose task has ended (crashed
// tasks leave them) are removed on the way.
std::vector<TaskEntry> liveTasks(const std::string &tasksDirectory);

// Asks the task K.P to stop; it need not have made its entry yet (the server host asks tasks it
// has just started). False when the request cannot be written.
bool requestStop(const std::string &tasksDirectory, const std::string &key, pid_t pid);

// Asks the server host (the task "server" with process id `serverPid`) to start the task
// `name` of its ServerTasks; requests pile up in order until the host takes them. False when the
// request cannot be written.
bool requestStart(const std::string &tasksDirectory, pid_t serverPid, const std::string &name);

// The start requests made to this process (the server host) since it last looked, oldest first;
// taking them removes them.
std::vector<std::string> takeStartRequests(const std::string &tasksDirectory,
                                           const std::string &key, pid_t pid);

// The status lines of `tasks` for a person: "KEY[PID]  LABEL: TEXT", one line per status line
// (a task without status lines gets one line of its own).
std::string describeTasks(const std::vector<TaskEntry> &tasks);

}  // namespace vantra::addin
