// NSGetServerList and NSPingServer.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "mem/owned_memory.h"
#include "netpath/address_book_servers.h"
#include "netpath/servers.h"
#include "runtime/call_boundary.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

using namespace vantra::netpath;

namespace {

bool listed(const std::vector<std::string> &names, const std::string &name) {
    for (const std::string &known : names)
        if (sameServer(known, name)) return true;
    return false;
}

// The configured servers (settings order), then those only the address book names; this server
// and repeated names (compared case-blind in canonical form) are left out.
std::vector<std::string> knownServers() {
    std::vector<std::string> names;
    for (const ServerEntry &server : configuredServers()) names.push_back(server.name);
    for (std::string &name : addressBookServers())
        if (!isThisServer(name) && !listed(names, name)) names.push_back(std::move(name));
    return names;
}

}  // namespace

extern "C" VSTATUS NSGetServerList(const char *port, VHANDLE *list) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (list == nullptr) return VERR_BAD_PARAM;
        *list = VNULLHANDLE;
        // Port names are compared as "Ports" lists them, without the blanks around them.
        std::string_view portName = port ? port : "";
        while (!portName.empty() && portName.front() == ' ') portName.remove_prefix(1);
        while (!portName.empty() && portName.back() == ' ') portName.remove_suffix(1);
        VSTATUS st = checkPort(portName);
        if (st != VNOERROR) return st;
        vantra::mem::OwnedMemory names;
        if ((st = ListAllocate(VFALSE, names.out())) != VNOERROR) return st;
        for (const std::string &name : knownServers()) {
            // Names longer than a list entry can hold are not names a caller could use.
            if (name.size() > 0xFFFF) continue;
            st = ListAddEntry(names.get(), VFALSE, name.data(), static_cast<uint16_t>(name.size()));
            if (st != VNOERROR) return st;
        }
        *list = names.release();
        return VNOERROR;
    });
}

extern "C" VSTATUS NSPingServer(const char *server, const char *port, const char * /*address*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        VSTATUS st = checkPort(port ? port : "");
        if (st != VNOERROR) return st;
        std::string directory;
        if ((st = serverDirectory(server ? server : "", directory)) != VNOERROR) return st;
        struct stat info {};
        if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            ::access(directory.c_str(), R_OK | X_OK) != 0)
            return VERR_NS_UNREACHABLE;
        return VNOERROR;
    });
}
