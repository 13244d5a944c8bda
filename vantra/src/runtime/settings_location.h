// Where the settings file is: an argument "=PATH", else the environment variable VANTRA_INI,
// else VANTRA.INI in the working directory.
#pragma once

#include <string>

#include "vantra/vtypes.h"

namespace vantra {

// Finds the settings file named by the arguments and environment of VantraInitExtended. On
// success `path` is its absolute path. VERR_NO_INI when the chosen file is missing or is not a
// regular file (no further place is tried: a file named explicitly must be the one used),
// VERR_IO when it exists but cannot be read.
VSTATUS locateSettingsFile(int argc, char **argv, std::string &path);

}  // namespace vantra
