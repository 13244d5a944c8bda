/*
 * Loads a regular file into memory with its creation and modification times, within a size limit.
 * The path is opened first and the facts are taken from the descriptor, so the checks and the
 * reads concern the same file even if the path changes meanwhile. The size found there gives an
 * early refusal and a first buffer size, while the read loop decides how much data there really
 * is.
 */
#include "attach/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "os/file_ops.h"
#include "time/local_time.h"
#include "time/stamp.h"
#include "vantra/vstatus.h"

namespace vantra::attach {

namespace {

VSTATUS sourceStatusOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return VERR_NOEXIST;
        case ENOMEM:
            return VERR_MEMORY;
        default:
            return VERR_IO;
    }
}

// The fraction is passed in hundredths of a second: 250000000 nanoseconds become 25. An instant
// out of range gives an empty TIMEDATE, not an error.
TIMEDATE stampOf(int64_t seconds, uint32_t nanoseconds) {
    int64_t instant = instantOfUnixSeconds(seconds, nanoseconds / 10000000);
    return stamp::inRange(instant) ? stamp::full(instant) : TIMEDATE{};
}

// Closes the descriptor on whichever return is taken; copying is disabled so that it is closed
// once.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

VSTATUS readSourceFile(const char *path, uint64_t limit, SourceFile &file) {
    // A FIFO opened by mistake must not hang the open; it is refused below.
    Descriptor fd(
        ::open(path, O_RDONLY | os::kOpenNoInherit | os::kOpenNoTerminal | os::kOpenNoWait));
    if (fd.get() < 0) {
        // Saved at once because the stat call below may overwrite errno.
        const int error = errno;
        // Windows opens no directory as a file; it is refused as what it is, as below.
        struct stat facts {};
        if (error == EACCES && ::stat(path, &facts) == 0 && S_ISDIR(facts.st_mode))
            return VERR_ATTACH_NOT_FILE;
        return sourceStatusOfErrno(error);
    }
    os::FileFacts info;
    if (int error = os::factsOf(fd.get(), info)) return sourceStatusOfErrno(error);
    if (!info.regular) return VERR_ATTACH_NOT_FILE;
    if (info.size > limit || info.size > SIZE_MAX) return VERR_OBJECT_TOO_BIG;
    file.modified = stampOf(info.modifiedSeconds, info.modifiedNanos);
    file.created = stampOf(info.createdSeconds, info.createdNanos);
    try {
        file.data.resize(static_cast<std::size_t>(info.size));
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
    // Read to the end: the file may have changed size since the look at it.
    std::size_t have = 0;
    for (;;) {
        // A full buffer does not prove the end of the file. Below the limit the buffer grows by up
        // to 65536 bytes; at the limit a one-byte read decides. With a limit of 10, a file of 10
        // bytes gives 0 from the probe and is accepted, while an eleventh byte gives
        // VERR_OBJECT_TOO_BIG.
        if (have == file.data.size()) {
            if (file.data.size() >= limit) {
                unsigned char probe;
                const auto more = ::read(fd.get(), &probe, 1);
                if (more < 0 && errno == EINTR) continue;
                if (more < 0) return sourceStatusOfErrno(errno);
                if (more == 0) break;
                return VERR_OBJECT_TOO_BIG;
            }
            file.data.resize(std::min<uint64_t>(limit, file.data.size() + 65536));
        }
        const auto got = ::read(fd.get(), file.data.data() + have, file.data.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return sourceStatusOfErrno(errno);
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    // Cuts off the unfilled tail, left when the file shrank or the last growth was not used up.
    file.data.resize(have);
    return VNOERROR;
}

}  // namespace vantra::attach
