// The servers this machine knows: this server (settings "ServerName", its data directory the
// settings "Directory") and the servers named by "Server.<name>=<data directory>" variables, and
// the network ports of "Ports". Settings are read at every call, so a change made by another
// process is seen at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::netpath {

// A server name in the form names are compared in: canonical (DNCanonicalize); the name as given
// when it is no valid distinguished name.
std::string canonicalServerName(std::string_view name);

// True when both names are one server (canonical forms equal without regard to ASCII case).
bool sameServer(std::string_view a, std::string_view b);

// This server's canonical name; empty when "ServerName" is not set.
std::string thisServerName();

// The canonical name of the known server (this one or a configured one) that `name` names: a
// common name alone ("Srv1") names the one known server with that common name, when there is
// exactly one; otherwise the name's canonical form.
std::string resolvedServerName(std::string_view name);

// True for an empty name and for this server's own name (or its common name, see above).
bool isThisServer(std::string_view name);

struct ServerEntry {
    std::string name;       // canonical
    std::string directory;  // absolute, tidy
};

// The other servers, in settings order (an entry naming this server, or with an empty directory,
// is left out; of two entries for one server the first counts).
std::vector<ServerEntry> configuredServers();

// The ports of "Ports" in their order (blanks around names removed, empty names dropped).
std::vector<std::string> configuredPorts();

// VNOERROR for an empty port or one listed in "Ports" (without regard to ASCII case), else
// VERR_NS_NO_PORT.
VSTATUS checkPort(std::string_view port);

// The data directory of a server: this server's own for an empty name or its name, else the
// configured one. VERR_DB_NO_SERVER for a server that is not known, VERR_NOT_INITIALIZED when the
// platform is not started.
VSTATUS serverDirectory(std::string_view server, std::string &directory);

}  // namespace vantra::netpath
