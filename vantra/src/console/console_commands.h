// The commands a server console understands, run against the server's own task list:
//   show tasks        the running add-in tasks and their status lines (as vtool status)
//   tell TASK quit    asks every running task TASK (program name in any case, or process id) to
//                     stop, as vtool tell does; "exit" is the same as "quit"
// Keywords are matched without regard to case; words are separated by blanks.
#pragma once

#include <string>
#include <string_view>

#include "console/console_protocol.h"

namespace vantra::console {

// Runs `command` on the tasks listed in `tasksDirectory`.
Answer runCommand(std::string_view command, const std::string &tasksDirectory);

}  // namespace vantra::console
