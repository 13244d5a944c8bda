// The server console in the Windows build, until its form over named pipes is written: a server
// starts without a console, and a console command finds no server to reach.
#if defined(_WIN32)
#include <cerrno>

#include "console/console_listener.h"
#include "console/console_socket.h"
#include "vantra/vstatus.h"

namespace vantra::console {

std::unique_ptr<Listener> Listener::start(const std::string &, std::string &error) {
    error = "the server console is not available in the Windows build";
    return nullptr;
}

Listener::~Listener() = default;

int listenAt(const std::string &) {
    errno = ENOSYS;
    return -1;
}

VSTATUS connectTo(const std::string &, int &fd) {
    fd = -1;
    return VERR_NS_UNREACHABLE;
}

bool peerTrusted(int) {
    return false;
}

void setTimeouts(int, int) {}

bool writeAll(int, std::string_view) {
    return false;
}

bool readExactly(int, void *, std::size_t) {
    return false;
}

}  // namespace vantra::console
#endif
