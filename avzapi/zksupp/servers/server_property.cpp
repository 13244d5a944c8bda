// Properties of a server (ZKServerGetProperty).
#include <strings.h>

#include <cstdint>
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vruntime.h"
#include "vantra/vserver.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/properties/property_values.h"
#include "zksupp/servers/servers.h"
#include "zksupp/users/users.h"

namespace {

// Opens the server's top data directory; 0 when it cannot be opened.
VHANDLE openTopDirectory(SESSION *session, const char *server) {
    // A null port selects the default one, and the empty path names the server itself. The
    // session's scratch is overwritten. A caller that gets a nonzero handle has to close it.
    if (ZKIServerNetPath(nullptr, server, "", session->scratch) != ZKSUCCESS) return 0;
    VHANDLE directory = 0;
    return VSFDbOpen(session->scratch, &directory) == VNOERROR ? directory : 0;
}

// The kept console reply when it came from `server`; null otherwise.
const char *keptReply(SESSION *session, const char *server, VHANDLE &locked) {
    // Stays 0 whenever null is returned, so only a non-null result obliges the caller to unlock.
    locked = 0;
    if (session->consoleReplyHandle == 0 || session->consoleReplyText == nullptr) return nullptr;
    char canonical[ZKMAXLEN_USER_NAME];
    // consoleReplyText is compared as the canonical name of the server; the reply itself is in
    // consoleReplyHandle. Thus "cn=server two/o=org" and "Server Two/Org" both find a reply kept
    // for "CN=Server Two/O=Org".
    if (ZKIUserConvertName(1, server, nullptr, canonical, nullptr) != ZKSUCCESS ||
        strcasecmp(canonical, session->consoleReplyText) != 0)
        return nullptr;
    const auto *text = static_cast<const char *>(OSLockObject(session->consoleReplyHandle));
    if (text == nullptr) return nullptr;
    locked = session->consoleReplyHandle;
    return text;
}

// The length reported leaves out the NUL, so a caller fetching the text needs a buffer of that
// length plus one.
uint32_t replyProperty(SESSION *session, const char *server, uint32_t code, void *value) {
    // value is a number or a text buffer depending on code, so it is cleared in the matching form,
    // before the first check that can fail.
    if (code == ZKSERVER_REPLY_LENGTH)
        ZKIPutNumber(value, 0);
    else
        static_cast<char *>(value)[0] = '\0';
    if (ZKIIsLocalServer(session, server)) return ZKFAIL_DATA_UNAVAIL;
    VHANDLE locked = 0;
    const char *text = keptReply(session, server, locked);
    if (text == nullptr) return ZKFAIL_DATA_UNAVAIL;
    // The block holds the text and its NUL; the text is never read past the block.
    const std::size_t length = strnlen(text, OSMemGetSize(locked));
    if (code == ZKSERVER_REPLY_LENGTH) {
        ZKIPutNumber(value, static_cast<uint32_t>(length));
    } else {
        std::memcpy(value, text, length);
        static_cast<char *>(value)[length] = '\0';
    }
    // Unlocked only after the copy, because text points into the locked block.
    OSUnlockObject(locked);
    return ZKSUCCESS;
}

// The local server has no port to report: the answer is an empty string with success, not an
// error.
uint32_t portProperty(SESSION *session, const char *server, char *value) {
    value[0] = '\0';
    if (ZKIIsLocalServer(session, server)) return ZKSUCCESS;
    char port[VMAXPATH];
    // The name is parsed as given: "TCPIP!CN=Server Two/O=Org!!" gives "TCPIP", a plain "Server
    // Two/Org" gives an empty port.
    const VSTATUS status = OSPathNetParse(server, port, nullptr, nullptr);
    if (status != VNOERROR) return VERR(status);
    const std::size_t length = std::strlen(port);
    // The caller's buffer is taken to hold ZKMAXLEN_PORT_NAME characters and a NUL; a longer port
    // is refused, not cut.
    if (length > ZKMAXLEN_PORT_NAME) return ZKFAIL_OVERFLOW;
    std::memcpy(value, port, length + 1);
    return ZKSUCCESS;
}

// The local build comes from the session without opening anything; a remote one is read from the
// server's directory. On failure value stays 0.
uint32_t buildProperty(SESSION *session, const char *server, void *value) {
    ZKIPutNumber(value, 0);
    if (ZKIIsLocalServer(session, server)) {
        ZKIPutNumber(value, session->platformBuild);
        return ZKSUCCESS;
    }
    const VHANDLE directory = openTopDirectory(session, server);
    if (directory == 0) return ZKFAIL_DATA_UNAVAIL;
    uint16_t build = 0;
    const VSTATUS status = VSFDbGetBuildVersion(directory, &build);
    // Closed before the status is looked at, so a failed query does not leave the directory open.
    VSFDbClose(directory);
    if (status != VNOERROR) return ZKFAIL_DATA_UNAVAIL;
    ZKIPutNumber(value, build);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// The helpers return plain status numbers, and ZKError is applied to them once, at the end.
ZKSTATUS ZKServerGetProperty(const char *server, uint32_t code, void *value) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        if (value == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        uint32_t status = ZKSUCCESS;
        switch (code) {
            case ZKSERVER_AVAILABLE: {
                // A server that cannot be reached is an answer here, 0 with ZKSUCCESS, not a
                // failure of the call.
                uint32_t available = 1;
                if (!ZKIIsLocalServer(session, server)) {
                    const VHANDLE directory = openTopDirectory(session, server);
                    available = directory != 0 ? 1 : 0;
                    if (directory != 0) VSFDbClose(directory);
                }
                ZKIPutNumber(value, available);
                break;
            }
            case ZKSERVER_REPLY_LENGTH:
            case ZKSERVER_REPLY_TEXT:
                status = replyProperty(session, server, code, value);
                break;
            case ZKSERVER_PORT:
                status = portProperty(session, server, static_cast<char *>(value));
                break;
            case ZKSERVER_BUILD:
                status = buildProperty(session, server, value);
                break;
            default:
                // value stays untouched, because an unknown code does not tell what it points to.
                return ZKError(ZKFAIL_INVALID_PROPERTY);
        }
        return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
    });
}

}  // extern "C"
