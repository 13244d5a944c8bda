// Port-qualified server names (ZKServerSetPort) and the network paths they take part in.
#include <cstring>

#include "vantra/vserver.h"
#include "vantra/vstatus.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/servers/servers.h"
#include "zksupp/users/users.h"

extern "C" {

// A server name holding "!" takes the short way: it is copied in front of path, and port plays no
// part. For other names port goes to OSPathNetConstruct together with the canonical name.
uint32_t ZKIServerNetPath(const char *port, const char *server, const char *path, char *out) {
    out[0] = '\0';
    if (server != nullptr && std::strchr(server, '!') != nullptr) {
        const std::size_t serverLength = std::strlen(server);
        const std::size_t pathLength = std::strlen(path);
        // The comparison keeps a byte for the NUL: lengths adding up to ZKMAXLEN_FILEPATH - 1
        // still fit, one more is refused while out is still empty.
        if (serverLength + pathLength >= ZKMAXLEN_FILEPATH) return ZKFAIL_OVERFLOW;
        std::memcpy(out, server, serverLength);
        std::memcpy(out + serverLength, path, pathLength + 1);
        return ZKSUCCESS;
    }
    char canonical[ZKMAXLEN_USER_NAME];
    // name may point into canonical, so that buffer has to live until the path is built; a null
    // server leaves the name empty.
    const char *name = "";
    if (server != nullptr) {
        name = ZKIUserConvertName(1, server, nullptr, canonical, nullptr) == ZKSUCCESS ? canonical
                                                                                       : server;
    }
    const VSTATUS status = OSPathNetConstruct(port, name, path, out);
    // Gives a path that is too long the same status here as in the "!" branch.
    if (VERR(status) == VERR_BUFFER_SMALL) return ZKFAIL_OVERFLOW;
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

ZKSTATUS ZKServerSetPort(const char *server, const char *port, char *out) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        if (server == nullptr || server[0] == '\0' || port == nullptr || port[0] == '\0' ||
            out == nullptr)
            return ZKError(ZKFAIL_NULL_PARAMETER);
        out[0] = '\0';
        if (ZKIIsLocalServer(session, server)) return ZKError(ZKFAIL_LOCAL_SERVER);
        // An empty path gives the bare server prefix: "Server Two/Org" with "TCPIP" becomes
        // "TCPIP!CN=Server Two/O=Org!!". Building it in scratch leaves out empty on failure.
        const uint32_t status = ZKIServerNetPath(port, server, "", session->scratch);
        if (status != ZKSUCCESS) return ZKError(status);
        std::memcpy(out, session->scratch, std::strlen(session->scratch) + 1);
        return ZKSUCCESS;
    });
}

}  // extern "C"
