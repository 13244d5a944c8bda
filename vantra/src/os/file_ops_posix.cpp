/*
 * UNIX side of the file layer, built directly on system calls that take a descriptor or a path.
 * Most functions turn a failed call into a returned errno value at once, before another call can
 * overwrite it; readAt, privateToUser and mapSharedWord signal failure through their own result
 * instead. Nothing is kept between calls: locks belong to the caller's descriptor, and a mapped
 * word lives until unmapSharedWord is called.
 */
#if !defined(_WIN32)
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "os/file_ops.h"

namespace vantra::os {

int identityOf(int fd, FileIdentity &out) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    out = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return 0;
}

int identityOfPath(const std::string &path, FileIdentity &out) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    out = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return 0;
}

int lockFile(int fd, LockKind kind, bool wait) {
    const int operation = (kind == LockKind::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    // flock ties the lock to the open file description, so two separate opens compete even inside
    // one process. A signal can interrupt a waiting call with EINTR, which is no answer about the
    // lock, so the call is repeated.
    while (::flock(fd, operation) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    }
    return 0;
}

int syncFile(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int syncDirectory(const std::string &directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The result is taken before close, which may set errno itself.
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

int renameNoReplace(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean that the flag or the call is not supported, so the link fallback is
    // tried; any other error, EEXIST included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without an atomic no-replace rename: a hard link is exclusive too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

int renameReplace(const std::string &from, const std::string &to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int makeDirectory(const std::string &path, unsigned mode) {
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int makeUniqueDirectory(const std::string &prefix, std::string &path) {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string; `path` is
    // assigned only on success.
    std::string pattern = prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return errno;
    path = pattern;
    return 0;
}

int setFileMode(int fd, unsigned mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

void giveOwner(int fd, const struct stat &like) {
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) {
        // Only a privileged writer may give the file away.
    }
}

long long readAt(int fd, void *buffer, std::size_t size, long long offset) {
    return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

int versionOfPath(const std::string &path, FileVersion &out) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    out.identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    out.size = info.st_size;
    // Seconds are widened to 64 bits before multiplying: 2 seconds and 5 nanoseconds give
    // 2000000005.
    out.modified = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    out.changed = int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
    return 0;
}

int factsOf(int fd, FileFacts &out) {
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
                &info) != 0)
        return errno;
    out.regular = S_ISREG(info.stx_mode);
    out.size = info.stx_size;
    out.modifiedSeconds = info.stx_mtime.tv_sec;
    out.modifiedNanos = info.stx_mtime.tv_nsec;
    // statx reports in stx_mask which fields it really filled; asking for the birth time does not
    // guarantee getting it.
    const bool born = (info.stx_mask & STATX_BTIME) != 0;
    out.createdSeconds = born ? info.stx_btime.tv_sec : out.modifiedSeconds;
    out.createdNanos = born ? info.stx_btime.tv_nsec : out.modifiedNanos;
    return 0;
}

bool privateToUser(int fd) {
    struct stat info {};
    // The mask 077 covers the group and other bits: 0600 leaves 0 and passes, 0640 leaves 040 and
    // fails. A failed fstat counts as not private.
    return ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

void *mapSharedWord(const std::string &path) {
    constexpr off_t kWordBytes = 4;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat info;
    // Lengthening is safe from a race: a file another process already lengthened keeps its word.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              (info.st_size >= kWordBytes || ::ftruncate(fd, kWordBytes) == 0);
    // A failed check takes the value mmap itself returns on failure, so one comparison below
    // covers both cases. The file must have its four bytes by now, since touching a mapped page
    // wholly past the end of a file raises SIGBUS.
    void *word =
        ok ? ::mmap(nullptr, kWordBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);  // the mapping stays
    return word == MAP_FAILED ? nullptr : word;
}

void unmapSharedWord(void *word) {
    // The length must stay equal to kWordBytes in mapSharedWord.
    if (word != nullptr) ::munmap(word, 4);
}

}  // namespace vantra::os
#endif
