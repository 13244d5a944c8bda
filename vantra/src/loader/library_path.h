// Which file a library name names. Callers pass file names (filter libraries are named from
// settings entries, which anyone with write access to the settings can change), so a name is a
// bare file name looked up in one known directory, or an absolute path when a caller means one.
#pragma once

#include <string>

#include "vantra/vtypes.h"

namespace vantra::loader {

// The directory of the running program; empty when it cannot be found.
std::string programDirectory();

// Where bare library names are looked up: the setting FilterDirectory (relative to the settings
// file's directory) while the platform is started and it is set, else programDirectory().
std::string filterDirectory();

// The file to load for `name`. VERR_LIB_BAD_NAME for a null or empty name, ".", "..", and names
// that hold '/' or '\' without being absolute paths.
VSTATUS libraryPath(const char *name, std::string &path);

}  // namespace vantra::loader
