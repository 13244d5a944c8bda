// NSGetServerList and NSPingServer.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "netpath/servers.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

using namespace vantra::netpath;

extern "C" VSTATUS NSGetServerList(const char *port, VHANDLE *list) {
    if (list == nullptr) return VERR_BAD_PARAM;
    *list = VNULLHANDLE;
    VSTATUS st = checkPort(port ? port : "");
    if (st != VNOERROR) return st;
    VHANDLE names = VNULLHANDLE;
    if ((st = ListAllocate(VFALSE, &names)) != VNOERROR) return st;
    for (const ServerEntry &server : configuredServers()) {
        // Names longer than a list entry can hold are not names a caller could use.
        if (server.name.size() > 0xFFFF) continue;
        st = ListAddEntry(names, VFALSE, server.name.data(),
                          static_cast<uint16_t>(server.name.size()));
        if (st != VNOERROR) {
            OSMemFree(names);
            return st;
        }
    }
    *list = names;
    return VNOERROR;
}

extern "C" VSTATUS NSPingServer(const char *server, const char *port, const char * /*address*/) {
    VSTATUS st = checkPort(port ? port : "");
    if (st != VNOERROR) return st;
    std::string directory;
    if ((st = serverDirectory(server ? server : "", directory)) != VNOERROR) return st;
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        ::access(directory.c_str(), R_OK | X_OK) != 0)
        return VERR_NS_UNREACHABLE;
    return VNOERROR;
}
