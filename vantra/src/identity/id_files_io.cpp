/*
 * Resolves identity paths against the data directory and moves small files to and from disk
 * through the confined os:: calls. Relative names must pass through resolveIdPath first: it checks
 * the joined text and hands the data directory to os::confineBelow before anything is opened. The
 * read, write and append functions then take the resolved path and turn errno into a VSTATUS on
 * the spot. Replacing a file goes through a temporary neighbour and ends by announcing the change.
 */
#include "identity/id_files_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "os/confined_open.h"
#include "os/file_ops.h"
#include "runtime/change_count.h"
#include "runtime/confined_path.h"
#include "runtime/path_text.h"
#include "runtime/runtime.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

// A write may take fewer bytes than offered, so the loop resumes at `done`: of 10 bytes, a first
// write of 4 leaves 6 to send from offset 4. A return of 0 counts as failure, since repeating it
// might never end.
bool writeAll(int fd, std::span<const unsigned char> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string resolveIdPath(std::string_view path) {
    if (path.empty()) return {};
    if (isAbsolutePath(path)) return std::string(path);
    const std::string data = dataDirectory();
    if (data.empty()) return {};
    // A relative name stays in the data directory, by ".." and by symbolic links alike: checked
    // here for a clear answer, and where the file is read or written by the confined walk.
    // Written with '/' between the parts, as the data directory is.
    const std::string joined =
        (std::filesystem::path(data) / std::string(path)).lexically_normal().generic_string();
    // With the data directory /d, "a/../b.id" has become /d/b.id and passes, while "../b.id" has
    // become /b.id and yields the empty path.
    if (!staysBelow(joined, data)) return {};
    os::confineBelow(data);
    return joined;
}

VSTATUS readSmallFile(const std::string &path, size_t maximum, VSTATUS tooBig,
                      std::vector<unsigned char> &out) {
    const int fd =
        os::openConfined(path.c_str(), O_RDONLY | os::kOpenNoInherit | os::kOpenNoTerminal, 0);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? VERR_NOEXIST : VERR_IO;
    struct stat info {};
    // Asked of the open descriptor, so the answer is about the very file being read. A directory
    // can be opened for reading and is refused here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return VERR_IO;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[4096];
    VSTATUS status = VNOERROR;
    for (;;) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = VERR_IO;
            break;
        }
        if (n == 0) break;
        // Counted from the bytes read, not from a size asked beforehand, so a file that grows
        // meanwhile is caught too. Exactly `maximum` bytes still pass.
        if (bytes.size() + static_cast<size_t>(n) > maximum) {
            status = tooBig;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    if (status == VNOERROR) out = std::move(bytes);
    return status;
}

VSTATUS writeFileAtomically(const std::string &path, std::span<const unsigned char> bytes,
                            mode_t mode, bool overwrite) {
    if (path.empty()) return VERR_BAD_PARAM;
    struct stat existing {};
    // Only an early answer that saves the writing; a file that appears after this check is caught
    // by the rename below.
    if (!overwrite && os::statConfined(path, existing) == 0) return VERR_EXISTS;
    std::string temp;
    int fd = -1;
    // A temporary name already taken gives EEXIST and the next number is tried: ".tmp.41.0", then
    // ".tmp.41.1".
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp." + std::to_string(os::processId()) + "." + std::to_string(attempt);
        fd = os::openConfined(
            temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | os::kOpenNoInherit | os::kOpenNoFollow,
            static_cast<int>(mode));
        if (fd < 0 && errno != EEXIST) return errno == ENOENT ? VERR_NOEXIST : VERR_IO;
    }
    if (fd < 0) return VERR_IO;
    // The mode is set again because the umask may have removed bits at creation. The sync must
    // come before the rename, or a crash could leave the name on incomplete contents.
    const bool written =
        os::setFileMode(fd, mode) == 0 && writeAll(fd, bytes) && os::syncFile(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        os::unlinkConfined(temp);
        return VERR_IO;
    }
    const int error = os::renameConfined(temp, path, overwrite);
    if (error != 0) {
        os::unlinkConfined(temp);
        return error == EEXIST ? VERR_EXISTS : VERR_IO;
    }
    // The rename flushed the directory; a file in place is never reported as a failure.
    announceChange();  // it may be the ID in use
    return VNOERROR;
}

VSTATUS appendLine(const std::string &path, std::string_view line) {
    const int fd =
        os::openConfined(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | os::kOpenNoInherit, 0600);
    if (fd < 0) return VERR_IO;
    std::string text(line);
    text += '\n';
    // Line and newline go out in one buffer, so with O_APPEND another appender cannot get between
    // them unless a write falls short.
    const bool ok =
        writeAll(fd, {reinterpret_cast<const unsigned char *>(text.data()), text.size()});
    return ::close(fd) == 0 && ok ? VNOERROR : VERR_IO;
}

}  // namespace vantra::identity
