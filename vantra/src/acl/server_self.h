// The server acting as itself on its own databases. A process is this server when its ID in use
// is the server ID named by the setting "ServerKeyFileName", opened with its password (so the
// private keys are held, not only the name claimed), and that ID's name is the setting
// "ServerName". Its own databases are the files below its data directory, reached by a local
// path. There it has Manager access whatever the ACL says, and Readers items do not hide notes
// from it: the server keeps indexes, routes mail and replicates for everyone.
#pragma once

#include <string>

namespace vantra::acl {

// True when the process is this server acting as itself and `databaseFile` (absolute) lies
// below its data directory.
bool serverActsAsItself(const std::string &databaseFile);

}  // namespace vantra::acl
