/*
 * Writes data to a randomly named temporary file next to the destination and renames it into place
 * at the end. The calls must run in the order open, write as often as needed, commit. Between them
 * fd_ and temp_ record what still has to be closed and unlinked, so the destructor can clean up
 * after a failure at any step.
 */
#include "attach/destination_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "os/file_ops.h"
#include "store/stamps.h"
#include "vantra/vstatus.h"

namespace vantra::attach {

namespace {

VSTATUS statusOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return VERR_NOEXIST;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EBUSY:
        case EXDEV:
            return VERR_ATTACH_DESTINATION;
        case ENOSPC:
#if defined(EDQUOT)
        case EDQUOT:
#endif
            return VERR_DB_FULL;
        case ENOMEM:
            return VERR_MEMORY;
        default:
            return VERR_IO;
    }
}

}  // namespace

// After a successful commit fd_ is -1 and temp_ is empty, so nothing is left to do here.
DestinationFile::~DestinationFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

VSTATUS DestinationFile::open(const std::string &path) {
    if (path.empty() || path.back() == '/') return VERR_BAD_PARAM;
    path_ = path;
    std::size_t slash = path.rfind('/');
    // "a.txt" gives directory "." and an empty prefix, "/a.txt" gives "/" and "/", "/x/a.txt"
    // gives "/x" and "/x/". The temporary file shares the destination's directory because rename
    // cannot move a file between file systems.
    directory_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // A name of our own (not derived from the destination's, which may be near the length limit);
    // O_EXCL never opens something that is already there, a symbolic link included.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[6];
        store::randomBytes(random, sizeof random);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".vx-%02x%02x%02x%02x%02x%02x.tmp", random[0],
                      random[1], random[2], random[3], random[4], random[5]);
        std::string candidate = prefix + suffix;
        fd_ = ::open(candidate.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | os::kOpenNoInherit | os::kOpenNoFollow, 0666);
        if (fd_ >= 0) {
            temp_ = candidate;
            return VNOERROR;
        }
        // A name already taken leads to another random one, up to 16 tries; other errors end the
        // call at once.
        if (errno != EEXIST) return statusOfErrno(errno);
    }
    return VERR_IO;
}

VSTATUS DestinationFile::write(const unsigned char *data, std::size_t length) {
    while (length > 0) {
        // write may take fewer bytes than offered, so the loop advances by what was taken and
        // repeats an interrupted call with the same range.
        const auto put = ::write(fd_, data, length);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return statusOfErrno(errno);
        data += put;
        length -= static_cast<std::size_t>(put);
    }
    return VNOERROR;
}

VSTATUS DestinationFile::commit() {
    if (int error = os::syncFile(fd_)) return statusOfErrno(error);
    int rc = ::close(fd_);
    // Cleared even when close fails, so that the destructor cannot close the same number again
    // after it may have been reused.
    fd_ = -1;
    if (rc != 0) return statusOfErrno(errno);
    // rename replaces a symbolic link at the path itself; it never writes through it.
    if (int error = os::renameReplace(temp_, path_)) return statusOfErrno(error);
    temp_.clear();
    os::syncDirectory(directory_);
    return VNOERROR;
}

}  // namespace vantra::attach
