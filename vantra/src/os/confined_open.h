// Opening files of a data directory without following symbolic links out of it. A check of the
// path before the file is opened leaves a window in which a directory of the path can be
// swapped for a link; here the path is walked one component at a time, each opened relative to
// the directory held open before it, and a link is followed only when its target stays inside
// the data directory. A path is thus checked where it is used: the file opened is the one the
// walk reached.
#pragma once

#include <string>

namespace vantra::os {

// Registers `root` (absolute, without a trailing separator) as a directory whose files are opened
// only below it. Registered once per directory; every data directory that database paths were
// taken below is one.
void confineBelow(const std::string &root);

// open(2) for `path` (absolute): confined to the longest registered root the path lies below,
// else an ordinary open. A walk that would leave the root fails with EXDEV (ELOOP for too many
// links). The descriptor is not inherited by child processes. Windows: an ordinary open.
int openConfined(const char *path, int flags, int mode);

// Makes the database engine open every file through openConfined (once per process).
void confineDatabaseEngine();

// Whether the engine's last open on this thread failed for want of memory (the engine itself only
// says it could not open the file); asking clears it.
bool takeEngineOpenOutOfMemory();

}  // namespace vantra::os
