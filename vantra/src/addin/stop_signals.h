// SIGTERM and SIGINT (on Windows also Ctrl-Break) ask an add-in task to stop. The handler only sets
// a flag (async-signal-safe); AddInShouldTerminate reads it.
#pragma once

namespace vantra::addin {

// Installs the handlers (keeping the previous ones) and clears the flag.
void installStopHandlers();

// Puts the previous handlers back and clears the flag.
void restoreStopHandlers();

// True when SIGTERM or SIGINT arrived since the handlers were installed.
bool stopSignalled();

}  // namespace vantra::addin
