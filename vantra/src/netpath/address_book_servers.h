// The servers named by the address book of this server: the "ServerName" items of the Server
// documents in "names.vsf" of the data directory (written by server registration).
#pragma once

#include <string>
#include <vector>

namespace vantra::netpath {

// The canonical names in note order; empty when there is no address book or it cannot be read
// (a server list is still useful from the settings alone).
std::vector<std::string> addressBookServers();

}  // namespace vantra::netpath
