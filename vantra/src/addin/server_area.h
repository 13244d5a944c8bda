// Where the server host and its add-in tasks keep their shared state: the directory "vserver"
// in the data directory, with "tasks" (one entry per running task) and "queues" (one lock file
// per message queue). The server log is "vserver.log" in the data directory itself.
#pragma once

#include <string>
#include <string_view>

#include "vantra/vtypes.h"

namespace vantra::addin {

// "<data>/vserver/tasks", "<data>/vserver/queues" and "<data>/vserver.log" of the running
// platform; empty when the platform is not started.
std::string tasksDirectory();
std::string queuesDirectory();
std::string serverLogPath();

// Makes sure `directory` and "<data>/vserver" exist (the data directory itself must).
// VERR_NOT_INITIALIZED for an empty path, VERR_IO when it cannot be made.
VSTATUS ensureAreaDirectory(const std::string &directory);

}  // namespace vantra::addin
