// What the console's listener shares with the pipe calls of console_pipe_windows.cpp. Windows
// build only.
#pragma once

#if defined(_WIN32)
#include <string>

#include "os/windows_api.h"

namespace vantra::console {

// A new instance of the console pipe `name`, for overlapped use, open to this process's user
// alone. `first`: the instance that makes the pipe, refused when the name exists already (so
// nobody else can hold the name before the server). INVALID_HANDLE_VALUE on failure, with the
// system's error in GetLastError.
HANDLE makePipeInstance(const std::string &name, bool first);

// A C runtime descriptor that owns `pipe` (closing it closes the pipe); -1 on failure, when the
// pipe is closed here.
int pipeDescriptor(HANDLE pipe);

}  // namespace vantra::console
#endif
