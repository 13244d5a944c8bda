// VSFRemoteConsole: one command to a server's console and its reply in a memory block.
#include <unistd.h>

#include <cstring>
#include <string>

#include "console/console_protocol.h"
#include "console/console_socket.h"
#include "netpath/servers.h"
#include "runtime/call_boundary.h"
#include "vantra/vmem.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

namespace {

// How long a command may take on the server (a task list is read from files: quick).
constexpr int kReplyTimeoutMs = 30000;

bool validCommand(const char *command) {
    if (command == nullptr || command[0] == '\0') return false;
    const std::size_t length = std::strlen(command);
    if (length > VCONSOLE_COMMAND_MAX) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(command[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

class Connection {
  public:
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
};

VSTATUS replyBlock(const std::string &text, VHANDLE *reply) {
    VHANDLE block = VNULLHANDLE;
    VSTATUS status = OSMemAlloc(0, static_cast<uint32_t>(text.size() + 1), &block);
    if (status != VNOERROR) return status;
    auto *bytes = static_cast<char *>(OSLockObject(block));
    if (bytes == nullptr) {
        OSMemFree(block);
        return VERR_MEMORY;
    }
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    OSUnlockObject(block);
    *reply = block;
    return VNOERROR;
}

}  // namespace

extern "C" VSTATUS VSFRemoteConsole(const char *server, const char *command, VHANDLE *reply) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (reply == nullptr) return VERR_BAD_PARAM;
        *reply = VNULLHANDLE;
        if (!validCommand(command)) return VERR_BAD_PARAM;
        std::string directory;
        VSTATUS status = vantra::netpath::serverDirectory(server ? server : "", directory);
        if (status != VNOERROR) return status;

        Connection connection;
        status = vantra::console::connectTo(vantra::console::socketPath(directory), connection.fd);
        if (status != VNOERROR) return status;
        // A socket left by someone else in a shared directory gets no command and is not believed.
        if (!vantra::console::peerTrusted(connection.fd)) return VERR_CONSOLE_REFUSED;
        vantra::console::setTimeouts(connection.fd, kReplyTimeoutMs);
        vantra::console::Answer answer;
        if (!vantra::console::sendCommand(connection.fd, command)) {
            // The server refuses another user before reading; its answer may still be there.
            if (vantra::console::receiveAnswer(connection.fd, answer) == VNOERROR &&
                answer.status != VNOERROR)
                return answer.status;
            return VERR_NS_UNREACHABLE;
        }
        if ((status = vantra::console::receiveAnswer(connection.fd, answer)) != VNOERROR)
            return status;
        if (answer.status != VNOERROR) return answer.status;
        return replyBlock(answer.text, reply);
    });
}
