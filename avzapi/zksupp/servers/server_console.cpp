// Console commands to a remote server (ZKServerExecute); the last reply stays in the session.
#include <cstdlib>
#include <cstring>

#include "vantra/vmem.h"
#include "vantra/vserver.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/servers/servers.h"
#include "zksupp/users/users.h"

extern "C" {

// The handle belongs to the platform's allocator and the text to malloc, so each has its own
// release. Both fields are reset, which makes a repeated call harmless.
void ZKIServerReleaseReply(SESSION *session) {
    if (session->consoleReplyHandle != 0) OSMemFree(session->consoleReplyHandle);
    session->consoleReplyHandle = 0;
    std::free(session->consoleReplyText);
    session->consoleReplyText = nullptr;
}

ZKSTATUS ZKServerExecute(const char *server, const char *command) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        if (command == nullptr || command[0] == '\0') return ZKError(ZKFAIL_NULL_PARAMETER);
        if (ZKIIsLocalServer(session, server)) return ZKError(ZKFAIL_LOCAL_SERVER);
        // The earlier checks leave the previous reply in place; from here on it is gone even if
        // this command fails.
        ZKIServerReleaseReply(session);
        char *canonical = session->scratch;
        uint32_t status = ZKIUserConvertName(1, server, nullptr, canonical, nullptr);
        if (status != ZKSUCCESS) return ZKError(status);
        VHANDLE reply = 0;
        const VSTATUS platform = VSFRemoteConsole(canonical, command, &reply);
        if (platform != VNOERROR) return ZKError(VERR(platform));
        // The converted name lies in the session's scratch space, so the session keeps its own
        // copy.
        char *name = strdup(canonical);
        if (name == nullptr) {
            // The session does not own the reply yet, so it must be freed here or it would leak.
            OSMemFree(reply);
            return ZKError(ZKFAIL_OUT_OF_MEMORY);
        }
        // Both fields are set only once nothing can fail any more, so they always belong to the
        // same command.
        session->consoleReplyHandle = reply;
        session->consoleReplyText = name;
        return ZKSUCCESS;
    });
}

}  // extern "C"
