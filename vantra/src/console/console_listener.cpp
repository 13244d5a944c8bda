// The listener waits on UNIX sockets; the Windows build has console/console_listener_windows.cpp.
#if !defined(_WIN32)
#include "console/console_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "addin/lock_file.h"
#include "addin/server_area.h"
#include "console/console_commands.h"
#include "console/console_protocol.h"
#include "console/console_socket.h"
#include "runtime/path_text.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

namespace vantra::console {

namespace {

// How long one connection may take to send its command and take the reply.
constexpr int kConnectionTimeoutMs = 5000;

// Resetting to -1 makes a second call on the same descriptor do nothing.
void closeFd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::unique_ptr<Listener> Listener::start(const std::string &dataDirectory, std::string &error) {
    std::unique_ptr<Listener> listener(new Listener);
    const std::string area = joinPath(dataDirectory, "vserver");
    if (addin::ensureAreaDirectory(area) != VNOERROR) {
        error = "cannot make " + area;
        return nullptr;
    }
    // The lock comes before the socket is touched. On a failure here listenFd_ is still -1, so
    // destroying the half-made listener does not unlink the socket of the server that holds the
    // lock. Later failures also leave the clean-up to the destructor.
    listener->lockFd_ = addin::lockExclusive(lockPath(dataDirectory));
    if (listener->lockFd_ < 0) {
        error = errno == EWOULDBLOCK
                    ? "another server of this data directory has the console"
                    : std::string("cannot lock the console: ") + std::strerror(errno);
        return nullptr;
    }
    listener->socketPath_ = socketPath(dataDirectory);
    listener->tasksDirectory_ = joinPath(area, "tasks");
    listener->listenFd_ = listenAt(listener->socketPath_);
    if (listener->listenFd_ < 0) {
        error = "cannot listen at " + listener->socketPath_ + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::pipe2(listener->stopPipe_, O_CLOEXEC) != 0) {
        error = std::string("cannot make the stop pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // The thread starts last because run() reads the descriptors and paths without a lock. The raw
    // pointer stays valid: the object does not move when the unique_ptr is returned, and the
    // destructor joins the thread before the members go.
    listener->thread_ = std::thread([raw = listener.get()] { raw->run(); });
    return listener;
}

Listener::~Listener() {
    if (thread_.joinable()) {
        const char stop = 's';
        while (::write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    // The socket is removed while the lock is still held; once lockFd_ is closed another server
    // may listen at the same path, and a later unlink would remove its socket.
    if (listenFd_ >= 0) ::unlink(socketPath_.c_str());  // ours: we hold the console lock
    closeFd(listenFd_);
    closeFd(stopPipe_[0]);
    closeFd(stopPipe_[1]);
    closeFd(lockFd_);
}

void Listener::run() {
    while (true) {
        pollfd waits[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop pipe is looked at first, so a stop wins over a console that is waiting to
        // connect. A connection already in serve() is finished before the stop is seen, and the
        // destructor's join waits for it.
        if (waits[1].revents != 0) return;
        if ((waits[0].revents & POLLIN) == 0) continue;
        const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        serve(connection);
        ::close(connection);
    }
}

void Listener::serve(int connection) const {
    setTimeouts(connection, kConnectionTimeoutMs);
    // Another user learns only that he is refused; his command is never read.
    if (!peerTrusted(connection)) {
        sendAnswer(connection, {VERR_CONSOLE_REFUSED, ""});
        return;
    }
    std::string command;
    // A command that cannot be received in full gets no answer; run() just closes the connection.
    if (!receiveCommand(connection, VCONSOLE_COMMAND_MAX, command)) return;
    sendAnswer(connection, runCommand(command, tasksDirectory_));
}

}  // namespace vantra::console
#endif
