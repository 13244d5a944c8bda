// Opening files of a data directory without following symbolic links out of it. A check of the
// path before the file is opened leaves a window in which a directory of the path can be
// swapped for a link; here the path is walked one component at a time, each opened relative to
// the directory held open before it, and a link is followed only when its target stays inside
// the data directory. A path is thus checked where it is used: the file opened is the one the
// walk reached.
#pragma once

#include <sys/stat.h>

#include <initializer_list>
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

// The other operations on a path below a data directory, done where the confined walk leads
// (UNIX): the directory that holds the path's last part is reached as openConfined reaches a
// file, held open, and the operation names only that last part in it, so a directory swapped
// for an outward link between a check and the operation makes it fail instead of reaching
// outside. A path below no registered root: the ordinary operation. Windows: the ordinary
// operations (see openConfined). Each gives 0 or an errno value.
int statConfined(const std::string &path, struct stat &info);
int unlinkConfined(const std::string &path);
// Removes the file and, once it is gone, the files named as it with each suffix added (a
// database's logs), then flushes the directory. Every name is made before the first removal, so
// nothing allocates once the file is gone: a removal made is never reported as failed for want
// of memory.
int unlinkConfinedWithCompanions(const std::string &path,
                                 std::initializer_list<const char *> suffixes);
// Renames `from` to `to` (replacing what `to` names, or failing with EEXIST when `replace` is
// false), atomically, and flushes the directory it changed. Once the rename is made nothing
// allocates, so it never reports a failure (for want of memory) for a rename that took place.
int renameConfined(const std::string &from, const std::string &to, bool replace);
// Makes the directory and every missing directory above it (mode: UNIX, before the umask).
int makeDirectoriesConfined(const std::string &path, unsigned mode);
// Flushes the directory's entries to the disk.
int syncDirectoryConfined(const std::string &directory);

// Makes the database engine open every file through openConfined (once per process).
void confineDatabaseEngine();

// Whether the engine's last open on this thread failed for want of memory (the engine itself only
// says it could not open the file); asking clears it.
bool takeEngineOpenOutOfMemory();

}  // namespace vantra::os
