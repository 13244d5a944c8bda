// Files whose flock marks a live holder: a running task's entry and a held message queue. The
// kernel drops the lock when the holder ends, even by a crash, so a file without a lock is a
// leftover that means nothing.
#pragma once

#include <string>
#include <vector>

namespace vantra::addin {

// Opens `path` (creating it) and takes an exclusive lock without waiting. Returns the
// descriptor (close-on-exec), or -1 with errno set (EWOULDBLOCK: another open file holds the
// lock). The lock is on the file that is at `path` when the call returns: a file that a
// cleaner unlinked between the open and the lock is noticed and the call starts again.
int lockExclusive(const std::string &path);

enum class LockState { absent, free, held, unreadable };

// Whether a live holder has the file locked. The probe takes a shared lock for a moment.
// `unreadable`: the file exists but cannot be opened (errno tells why).
LockState probeLock(const std::string &path);

// Removes a leftover: when nobody holds `path`, unlinks `companions` and then `path` itself,
// holding the lock meanwhile so a holder that starts at that moment notices (lockExclusive).
// Returns true when it removed the file.
bool removeLeftover(const std::string &path, const std::vector<std::string> &companions);

}  // namespace vantra::addin
