#include "addin/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/file_ops.h"

namespace vantra::addin {

namespace {

// True when `fd` is still the file at `path` (not unlinked or replaced since it was opened).
bool stillAtPath(int fd, const std::string &path) {
    os::FileIdentity opened, named;
    return os::identityOf(fd, opened) == 0 && os::identityOfPath(path, named) == 0 &&
           opened == named;
}

// Read access is enough for the lock, so the files work for every user of a shared data directory.
int openLockFile(const std::string &path, bool create) {
    int flags = O_RDONLY | os::kOpenNoInherit | os::kOpenNoFollow | (create ? O_CREAT : 0);
    int fd;
    do fd = ::open(path.c_str(), flags, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// 0, or -1 with errno set.
int lockNow(int fd, os::LockKind kind) {
    const int error = os::lockFile(fd, kind, false);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

}  // namespace

int lockExclusive(const std::string &path) {
    // A few rounds are plenty: each retry needs a cleaner to unlink the file in the moment
    // between our open and our lock.
    for (int round = 0; round < 100; ++round) {
        int fd = openLockFile(path, true);
        if (fd < 0) return -1;
        if (lockNow(fd, os::LockKind::exclusive) != 0) {
            int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        if (stillAtPath(fd, path)) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

LockState probeLock(const std::string &path) {
    int fd = openLockFile(path, false);
    if (fd < 0) return errno == ENOENT ? LockState::absent : LockState::unreadable;
    LockState state = lockNow(fd, os::LockKind::shared) == 0 ? LockState::free : LockState::held;
    ::close(fd);  // also drops the probe's lock
    return state;
}

bool removeLeftover(const std::string &path, const std::vector<std::string> &companions) {
    int fd = openLockFile(path, false);
    if (fd < 0) return false;
    bool removed = false;
    if (lockNow(fd, os::LockKind::exclusive) == 0 && stillAtPath(fd, path)) {
        for (const std::string &companion : companions) ::unlink(companion.c_str());
#if defined(_WIN32)
        // Windows deletes no file that a process holds open; should another process open it
        // once it is closed here, the delete is refused and the file stays.
        ::close(fd);
        fd = -1;
#endif
        removed = ::unlink(path.c_str()) == 0;
    }
    if (fd >= 0) ::close(fd);
    return removed;
}

}  // namespace vantra::addin
