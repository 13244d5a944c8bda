// Names as identities use them: canonical, compared without regard to ASCII case (KMBCS keeps
// bytes below 0x80 for ASCII only, so folding those bytes never touches another character).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantra::identity {

// Equal without regard to ASCII case.
bool sameName(std::string_view a, std::string_view b);

// True when `name` lies directly or further below `certifier`: it ends in "/" + the certifier's
// name and has at least one component of its own ("CN=Ann/OU=Sales/O=Org" below "O=Org").
bool isBelow(std::string_view name, std::string_view certifier);

// The canonical form of `name`, nothing when it is not a valid name.
std::optional<std::string> canonicalName(std::string_view name);

// True when `part` can be one component of a name: not empty, at most 64 bytes, no '/', '=',
// '@', backslash, control character, and no leading or trailing blank.
bool validNamePart(std::string_view part);

// Prefix "LABEL=part/" built on `parent` ("CN=Srv" + "/OU=East" + "/" + parent); validated with
// the name rules (at most four units). Nothing when the result is not a valid canonical name.
std::optional<std::string> nameBelow(std::string_view commonName, std::string_view orgUnit,
                                     std::string_view parent);

}  // namespace vantra::identity
