// The platform runtime as other units of libvantra (and vtool) see it: whether the platform is
// started, which settings file it uses, its settings variables and its data directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra {

// True between the first VantraInitExtended and the VantraTerm that balances it.
bool platformInitialised();

// The absolute path of the settings file in use; empty when the platform is not started.
std::string settingsFilePath();

// The value of a settings variable (names compare without regard to ASCII case); nothing when
// the variable is not set, the name is not a valid name or the platform is not started.
std::optional<std::string> getSetting(std::string_view name);

// Creates or replaces a settings variable. VERR_BAD_SETTING for a name or value that could
// create or change another variable, VERR_NOT_INITIALIZED before the platform is started,
// VERR_IO when the settings file cannot be rewritten.
VSTATUS setSetting(std::string_view name, std::string_view value);

// Every variable in file order (the first of duplicate names only); empty when not started.
std::vector<std::pair<std::string, std::string>> listSettings();

// The data directory: the variable "Directory" (a relative path is taken from the settings
// file's directory; trailing separators are removed), else the settings file's directory.
// Empty when the platform is not started.
std::string dataDirectory();

}  // namespace vantra
