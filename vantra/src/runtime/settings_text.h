// The text of a settings file: one "name=value" per line. Lines without '=', lines whose name is
// empty and comment lines (first character ';' or '#') are not variables; they are kept as they
// are when the file is rewritten.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantra {

using SettingsEntries = std::vector<std::pair<std::string, std::string>>;

// A name may be written to the file: not empty, no '=', CR, LF or NUL, and not starting with a
// comment character (it could never be read back).
bool isValidSettingName(std::string_view name);

// A value may be written to the file: no CR, LF or NUL (a line break would start a new
// variable; a NUL cannot pass through the C calls).
bool isValidSettingValue(std::string_view value);

// ASCII case-blind comparison of two names ("Names" and "NAMES" are one variable).
bool settingNamesEqual(std::string_view a, std::string_view b);

// The variables of a settings text in order; the first line of each name wins. A CR before the
// line end is not part of the value.
SettingsEntries parseSettings(std::string_view text);

// The text with `name` set to `value`: its first line is replaced in place (keeping the name as
// written there and the line's ending), or a line is appended. Every other line is kept byte for
// byte. The name and value must be valid.
std::string withSetting(std::string_view text, std::string_view name, std::string_view value);

}  // namespace vantra
