// The international settings block: built-in defaults, overridden by settings variables.
#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "vantra/vintl.h"

namespace vantra {

// The built-in defaults (US conventions), with time zone 0 and no daylight-saving flag.
VINTL defaultIntl();

// Reads one settings variable; nullopt when it is not set.
using SettingLookup = std::function<std::optional<std::string>(const char *name)>;

// The defaults, the current time zone, then every valid setting read through `lookup`. A value
// that is not valid for its setting is ignored (the default stays).
VINTL intlFromSettings(const SettingLookup &lookup);

// The text of a block field; a field filled to its last byte without a NUL is read up to its end.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace vantra
