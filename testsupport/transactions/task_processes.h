// Running the transaction manager and the server host as processes of their own, with bounded
// waits on what they write.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/processes.h"
#include "testsupport/transactions/trans_platform.h"

namespace archivon_test {

// A program started in the server's directory with its output in files there; the destructor
// stops it (SIGTERM, then SIGKILL; on Windows it ends it at once) if it still runs.
class RunningProgram {
  public:
    RunningProgram(const ServerDirectory &server, const std::vector<std::string> &args,
                   const std::string &name);
    ~RunningProgram();
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;
    pid_t pid() const { return pid_; }
    // Waits for its end; its exit status, -1 when it did not exit normally.
    int wait();
    // Ends it at once (SIGKILL, TerminateProcess on Windows) and waits for it.
    void kill();

  private:
    pid_t pid_ = -1;
};

// The directory a program is in (for a server's TaskDirectory setting).
std::string programDirectory(const std::string &program);

// The server host over the directory's settings.
std::vector<std::string> vserverCommand(const ServerDirectory &server);
// The task program `program` run alone over the directory's settings.
std::vector<std::string> taskCommand(const ServerDirectory &server, const std::string &program);

// Runs vtool over the directory's settings to its end.
ProcessResult runVtoolFor(const ServerDirectory &server, const std::vector<std::string> &args);

// Waits until `condition` holds, at most `seconds`; a broken build is the only thing that waits
// that long.
bool waitFor(const std::function<bool()> &condition, int seconds = 30);

// How many log lines equal `line` (without their time stamps).
std::size_t logCount(const ServerDirectory &server, const std::string &line);

}  // namespace archivon_test
