#include "console/console_socket.h"

#include "runtime/path_text.h"

namespace vantra::console {

#if !defined(_WIN32)
std::string socketPath(std::string_view dataDirectory) {
    return joinPath(joinPath(dataDirectory, "vserver"), "console");
}
#endif

std::string lockPath(std::string_view dataDirectory) {
    return joinPath(joinPath(dataDirectory, "vserver"), "console.lock");
}

}  // namespace vantra::console

// The socket itself is a UNIX one; the Windows build reaches its console through a named pipe
// (console/console_pipe_windows.cpp).
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/path_text.h"
#include "vantra/vstatus.h"

namespace vantra::console {

namespace {

// A socket address for `path`. Paths too long for sun_path (deep temporary or data directories)
// are reached through the directory's descriptor under /proc/self/fd, which the kernel resolves
// like the full path; `directoryFd` then holds that descriptor for the caller to close.
bool makeAddress(const std::string &path, sockaddr_un &address, int &directoryFd) {
    directoryFd = -1;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::string target = path;
    if (target.size() >= sizeof address.sun_path) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) return false;
        const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
        directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (directoryFd < 0) return false;
        target = "/proc/self/fd/" + std::to_string(directoryFd) + path.substr(slash);
        if (target.size() >= sizeof address.sun_path) {
            ::close(directoryFd);
            directoryFd = -1;
            errno = ENAMETOOLONG;
            return false;
        }
    }
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    return true;
}

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

int listenAt(const std::string &path) {
    sockaddr_un address;
    int directoryFd = -1;
    if (!makeAddress(path, address, directoryFd)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        closeQuietly(directoryFd);
        return -1;
    }
    ::unlink(path.c_str());
    // The socket file is made without group or other bits from the start, so there is no moment
    // in which another user could connect; the chmod only repairs an unusual umask.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::umask(previous);
    const int saved = errno;
    closeQuietly(directoryFd);
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        const int error = bound != 0 ? saved : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

VSTATUS connectTo(const std::string &path, int &fd) {
    fd = -1;
    sockaddr_un address;
    int directoryFd = -1;
    if (!makeAddress(path, address, directoryFd)) return VERR_NS_UNREACHABLE;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        closeQuietly(directoryFd);
        return VERR_NS_UNREACHABLE;
    }
    const int connected =
        ::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    closeQuietly(directoryFd);
    if (connected != 0) {
        ::close(s);
        return VERR_NS_UNREACHABLE;
    }
    fd = s;
    return VNOERROR;
}

bool peerTrusted(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::geteuid() || peer.uid == 0;
}

void setTimeouts(int fd, int milliseconds) {
    const timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool readExactly(int fd, void *buffer, std::size_t size) {
    auto *out = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t got = ::recv(fd, out, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace vantra::console
#endif
