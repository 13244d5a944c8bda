// Where a database path leads. Relative paths are taken below the data directory and can never
// leave it; absolute paths stay as they are. '/' and '\' both separate components. A network path
// ("[port!]server!!file", netpath/net_path.h) is taken below the data directory of the server it
// names and can never leave that directory.
#pragma once

#include <string>
#include <string_view>

#include "vantra/vtypes.h"

namespace vantra::store {

// The absolute, tidy path that `path` names. VERR_DB_PATH_OUTSIDE for a relative path whose ".."
// components climb above the data directory, or whose symbolic links lead out of it, and for a
// network path whose file part is absolute or climbs (by ".." or a link) above its server's data
// directory, VERR_DB_NO_SERVER for a network path naming a
// server that is not known, VERR_NS_NO_PORT for an unknown port, VERR_NOT_INITIALIZED when a
// relative path needs the data directory and the platform is not started.
VSTATUS resolveDatabasePath(const char *path, std::string &absolute);

// As above; `root` receives the data directory the path belongs to: the named server's for a
// network path, else this server's.
VSTATUS resolveDatabasePath(const char *path, std::string &absolute, std::string &root);

// The data directory (absolute, no trailing separator); empty when the platform is not started.
std::string dataDirectoryPath();

// `absolute` relative to the data directory when it lies below it, else unchanged.
std::string pathForCallers(const std::string &absolute);

// `absolute` relative to `root` (a server's data directory) when it lies below it, else
// unchanged.
std::string pathForCallers(const std::string &absolute, const std::string &root);

}  // namespace vantra::store
