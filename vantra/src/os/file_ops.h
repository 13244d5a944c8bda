// The few file operations whose form differs between UNIX and Windows, behind one interface:
// open flags, whole-file locks between processes, flushing, renames that must not replace, reads
// at an offset and a file's identity. Everything else uses the C library's common calls (open,
// read, write, close, stat), which both systems have.
//
// Calls that can fail return 0 or an errno value (EWOULDBLOCK for a lock another holder has).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vantra::os {

#if defined(_WIN32)
// Not inherited by programs this process starts, and never translated as text.
inline constexpr int kOpenNoInherit = _O_NOINHERIT | _O_BINARY;
// The C library of Windows cannot refuse to follow a link; creating one there needs a privilege
// that the data directory's users do not hold.
inline constexpr int kOpenNoFollow = 0;
inline constexpr int kOpenNoTerminal = 0;
inline constexpr int kOpenNoWait = 0;  // no FIFOs in its file systems
#else
inline constexpr int kOpenNoInherit = O_CLOEXEC;
inline constexpr int kOpenNoFollow = O_NOFOLLOW;
inline constexpr int kOpenNoTerminal = O_NOCTTY;
inline constexpr int kOpenNoWait = O_NONBLOCK;  // opening a FIFO by mistake must not hang
#endif

// Which file a descriptor or a path names: the same for every path of one file (links, "..",
// other spellings) and different for any two files that exist at the same time. UNIX: the device
// and the inode. Windows: the volume serial number and the file index (stat reports 0 there for
// both fields, for every file).
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
    auto operator<=>(const FileIdentity &) const = default;
};
int identityOf(int fd, FileIdentity &out);
int identityOfPath(const std::string &path, FileIdentity &out);

// Locks the whole file against other processes' locks of the same kind through this layer
// (shared or exclusive), waiting or not. The lock ends when the descriptor is closed.
enum class LockKind { shared, exclusive };
int lockFile(int fd, LockKind kind, bool wait);

// Flushes a file's data, or a directory's entries (a rename or a new name), to the disk.
int syncFile(int fd);
int syncDirectory(const std::string &directory);

// Renames `from` to `to` only when nothing is named `to` (EEXIST otherwise), atomically.
int renameNoReplace(const std::string &from, const std::string &to);
// Renames `from` over `to`, replacing it atomically when it exists.
int renameReplace(const std::string &from, const std::string &to);

// Makes a directory with the permission bits `mode` (UNIX; before the umask).
int makeDirectory(const std::string &path, unsigned mode);

// Makes a new directory whose name is `prefix` followed by random characters, readable only by
// the process's user (UNIX), and gives its path; 0 or an errno value.
int makeUniqueDirectory(const std::string &prefix, std::string &path);

// Gives the file the permission bits `mode` (UNIX; Windows files take their directory's rights).
int setFileMode(int fd, unsigned mode);

// Gives the file the owner and group of `like` where the process may (a privileged writer);
// anyone else keeps the file as its own. Nothing on Windows.
void giveOwner(int fd, const struct stat &like);

// Reads up to `size` bytes at `offset`; the count or -1. (UNIX keeps the file position; Windows
// may move it.)
long long readAt(int fd, void *buffer, std::size_t size, long long offset);

// What tells one version of a file from another without reading it: the file, its size and its
// modification and status-change times (nanoseconds; whole seconds on Windows).
struct FileVersion {
    FileIdentity identity;
    int64_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;
    bool operator==(const FileVersion &) const = default;
};
int versionOfPath(const std::string &path, FileVersion &out);

// What an open file is: a regular file or not, its size, and its modification and creation
// times in seconds and nanoseconds since 1970 (the creation time is the modification time where
// the file system keeps none).
struct FileFacts {
    bool regular = false;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    uint32_t modifiedNanos = 0;
    int64_t createdSeconds = 0;
    uint32_t createdNanos = 0;
};
int factsOf(int fd, FileFacts &out);

// True when only the process's own user can read and write the open file. UNIX: owned by the
// effective user, with no rights for group and others. Windows: owned by the process's user (or
// by the system or the Administrators, who may take any file anyway), with an access list that
// lets nobody else read it, write it or change its rights; the Windows C library's mode bits
// tell nothing of that.
bool privateToUser(int fd);

// Maps the first four bytes of the file `path` (created, and lengthened with zero bytes, when
// shorter) into memory shared with every process that maps the same file, and gives their
// address (aligned for a 32-bit atomic); null where that cannot be done (the file cannot be
// opened for writing; Windows, which has no such word yet). unmapSharedWord gives it back.
void *mapSharedWord(const std::string &path);
void unmapSharedWord(void *word);

// A number that names this process among the running ones.
unsigned long processId();

}  // namespace vantra::os
