// The console of a running server host: a thread that answers console commands on the server's
// socket, on Windows its named pipe (console_socket.h), until the listener is destroyed. Connections are served one at a
// time, each within a time limit, so a client that stalls delays others by that limit at most.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace vantra::console {

class Listener {
  public:
    // Starts listening for the server whose data directory is `dataDirectory`. Null, with
    // `error` saying why, when the socket cannot be made or another server of that data
    // directory holds the console.
    static std::unique_ptr<Listener> start(const std::string &dataDirectory, std::string &error);
    ~Listener();  // stops the thread and removes the socket
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

  private:
    Listener() = default;
    void run();
    void serve(int connection) const;

    std::string socketPath_;
    std::string tasksDirectory_;
    int lockFd_ = -1;
#if defined(_WIN32)
    void *waiting_ = nullptr;    // the pipe instance the next console connects to (a HANDLE)
    void *stopEvent_ = nullptr;  // set by the destructor (a HANDLE)
#else
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
#endif
    std::thread thread_;
};

}  // namespace vantra::console
