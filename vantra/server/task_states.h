// The state of each task the server host runs, one status line per task on the server's entry
// ("vtool status", "vserver status"): "running (pid P)", "ended, exit status N", "not started:
// WHY", "already running (pid P), not started again".
#pragma once

#include <map>
#include <string>

#include "vantra/vaddin.h"

namespace vserver {

class TaskStates {
  public:
    // The host's own default line (the count of running tasks) stays the first line.
    void set(const std::string &entry, const std::string &state);
    ~TaskStates();

  private:
    std::map<std::string, VHSTATUSLINE> lines_;
};

}  // namespace vserver
