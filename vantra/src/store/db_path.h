// Where a database path leads. Relative paths are taken below the data directory and can never
// leave it; absolute paths stay as they are. '/' and '\' both separate components.
#pragma once

#include <string>
#include <string_view>

#include "vantra/vtypes.h"

namespace vantra::store {

// The absolute, tidy path that `path` names. VERR_DB_PATH_OUTSIDE for a relative path whose ".."
// components climb above the data directory, VERR_DB_NO_SERVER for a network path (servers are
// not reached yet), VERR_NOT_INITIALIZED when a relative path needs the data directory and the
// platform is not started.
VSTATUS resolveDatabasePath(const char *path, std::string &absolute);

// The data directory (absolute, no trailing separator); empty when the platform is not started.
std::string dataDirectoryPath();

// `absolute` relative to the data directory when it lies below it, else unchanged.
std::string pathForCallers(const std::string &absolute);

}  // namespace vantra::store
