// The console listener on Windows: one pipe instance always waits for the next console; when a
// console connects, the next instance is made before that console is served, so a second
// console finds the server busy (and waits for it) rather than gone.
#if defined(_WIN32)
#include "console/console_listener.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "addin/lock_file.h"
#include "addin/server_area.h"
#include "console/console_commands.h"
#include "console/console_pipe_windows.h"
#include "console/console_protocol.h"
#include "console/console_socket.h"
#include "runtime/path_text.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

namespace vantra::console {

namespace {

// How long one connection may take to send its command and take the reply.
constexpr int kPipeConnectionTimeoutMs = 5000;

// How long the listener waits before it tries again to make an instance the system refused.
constexpr DWORD kPipeRetryMs = 100;

// Waits until a console connects to `pipe` or `stop` is set: 1 connected, 0 stopped, -1 failed.
int awaitConsole(HANDLE pipe, HANDLE stop) {
    OVERLAPPED request{};
    request.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (request.hEvent == nullptr) return -1;
    int result = -1;
    if (::ConnectNamedPipe(pipe, &request)) {
        result = 1;
    } else if (::GetLastError() == ERROR_PIPE_CONNECTED) {
        result = 1;
    } else if (::GetLastError() == ERROR_IO_PENDING) {
        HANDLE waits[2] = {request.hEvent, stop};
        const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        DWORD ignored = 0;
        if (woke == WAIT_OBJECT_0) {
            result = ::GetOverlappedResult(pipe, &request, &ignored, FALSE) ? 1 : -1;
        } else {
            ::CancelIo(pipe);
            ::GetOverlappedResult(pipe, &request, &ignored, TRUE);
            result = woke == WAIT_OBJECT_0 + 1 ? 0 : -1;
        }
    }
    ::CloseHandle(request.hEvent);
    return result;
}

}  // namespace

std::unique_ptr<Listener> Listener::start(const std::string &dataDirectory, std::string &error) {
    std::unique_ptr<Listener> listener(new Listener);
    const std::string area = joinPath(dataDirectory, "vserver");
    if (addin::ensureAreaDirectory(area) != VNOERROR) {
        error = "cannot make " + area;
        return nullptr;
    }
    listener->lockFd_ = addin::lockExclusive(lockPath(dataDirectory));
    if (listener->lockFd_ < 0) {
        error = errno == EWOULDBLOCK
                    ? "another server of this data directory has the console"
                    : std::string("cannot lock the console: ") + std::strerror(errno);
        return nullptr;
    }
    listener->socketPath_ = socketPath(dataDirectory);
    listener->tasksDirectory_ = joinPath(area, "tasks");
    HANDLE first = makePipeInstance(listener->socketPath_, true);
    if (first == INVALID_HANDLE_VALUE) {
        error = "cannot make the pipe " + listener->socketPath_ + " (system error " +
                std::to_string(::GetLastError()) + ")";
        return nullptr;
    }
    listener->waiting_ = first;
    listener->stopEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (listener->stopEvent_ == nullptr) {
        error = "cannot make the console's stop event";
        return nullptr;
    }
    listener->thread_ = std::thread([raw = listener.get()] { raw->run(); });
    return listener;
}

Listener::~Listener() {
    if (thread_.joinable()) {
        ::SetEvent(stopEvent_);
        thread_.join();
    }
    if (waiting_ != nullptr && waiting_ != INVALID_HANDLE_VALUE) ::CloseHandle(waiting_);
    if (stopEvent_ != nullptr) ::CloseHandle(stopEvent_);
    if (lockFd_ >= 0) ::close(lockFd_);
}

void Listener::run() {
    while (true) {
        if (waiting_ == INVALID_HANDLE_VALUE) {
            waiting_ = makePipeInstance(socketPath_, false);
            if (waiting_ == INVALID_HANDLE_VALUE) {
                if (::WaitForSingleObject(stopEvent_, kPipeRetryMs) == WAIT_OBJECT_0) return;
                continue;
            }
        }
        const int connected = awaitConsole(waiting_, stopEvent_);
        if (connected == 0) return;
        HANDLE served = waiting_;
        waiting_ = makePipeInstance(socketPath_, false);
        if (connected < 0) {
            ::CloseHandle(served);
            continue;
        }
        const int connection = pipeDescriptor(served);
        if (connection < 0) continue;
        serve(connection);
        ::close(connection);
    }
}

void Listener::serve(int connection) const {
    setTimeouts(connection, kPipeConnectionTimeoutMs);
    // Another user learns only that he is refused; his command is never read.
    if (!peerTrusted(connection)) {
        sendAnswer(connection, {VERR_CONSOLE_REFUSED, ""});
        return;
    }
    std::string command;
    if (!receiveCommand(connection, VCONSOLE_COMMAND_MAX, command)) return;
    sendAnswer(connection, runCommand(command, tasksDirectory_));
}

}  // namespace vantra::console
#endif
