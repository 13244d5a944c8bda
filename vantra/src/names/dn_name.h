// Reading distinguished names into their components and writing them back in canonical or
// abbreviated form. Names are KMBCS text; the separators '/', '@' and '=' are ASCII, which never
// occurs inside a multi-byte KMBCS character, so the text is split byte by byte.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "vantra/vnames.h"
#include "vantra/vtypes.h"

namespace vantra {

struct DnName {
    bool flat = false;          // no hierarchy: the name is `whole`, kept as it is
    bool positional = false;    // given abbreviated; components placed by position
    bool fromTemplate = false;  // organisation (and country, further units) from the template
    std::string_view whole;
    std::string_view commonName;
    std::array<std::string_view, VDN_MAX_ORG_UNITS> orgUnits{};  // [0] nearest the common name
    int orgUnitCount = 0;
    std::string_view org, country, domain;
};

// Parses `name`, completing a name without organisation from `templ` (empty = no template).
// VNOERROR, or VERR_BAD_NAME for a malformed name or template.
VSTATUS dnParseName(std::string_view name, std::string_view templ, DnName &out);

std::string dnCanonicalText(const DnName &name);
std::string dnAbbreviatedText(const DnName &name);

}  // namespace vantra
