#include "identity/id_names.h"

#include "runtime/ascii_case.h"
#include "vantra/vnames.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {}  // namespace

bool sameName(std::string_view a, std::string_view b) {
    return equalsAsciiNoCase(a, b);
}

bool isBelow(std::string_view name, std::string_view certifier) {
    if (certifier.empty() || name.size() < certifier.size() + 2) return false;
    const size_t cut = name.size() - certifier.size();
    return name[cut - 1] == '/' && sameName(name.substr(cut), certifier);
}

std::optional<std::string> canonicalName(std::string_view name) {
    if (name.empty() || name.size() >= 256) return std::nullopt;
    const std::string text(name);
    char out[256];
    uint16_t length = 0;
    if (DNCanonicalize(0, nullptr, text.c_str(), out, sizeof out, &length) != VNOERROR)
        return std::nullopt;
    return std::string(out, length);
}

bool validNamePart(std::string_view part) {
    if (part.empty() || part.size() > 64) return false;
    if (part.front() == ' ' || part.back() == ' ') return false;
    for (char c : part) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes 0x01-0x17 other than tab, LF and CR lead KMBCS characters; the rest below 0x20
        // and DEL are control characters.
        const bool control =
            u == 0 || u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x18 && u < 0x20) || u == 0x7F;
        if (c == '/' || c == '=' || c == '@' || c == '\\' || control) return false;
    }
    return true;
}

std::optional<std::string> nameBelow(std::string_view commonName, std::string_view orgUnit,
                                     std::string_view parent) {
    if (!validNamePart(commonName) || (!orgUnit.empty() && !validNamePart(orgUnit)))
        return std::nullopt;
    std::string name = "CN=" + std::string(commonName);
    if (!orgUnit.empty()) name += "/OU=" + std::string(orgUnit);
    name += "/" + std::string(parent);
    auto canonical = canonicalName(name);
    // The name reader must see the parts where they were put: a unit too many, for instance,
    // would otherwise be refused or moved.
    if (!canonical || !isBelow(*canonical, parent)) return std::nullopt;
    return canonical;
}

}  // namespace vantra::identity
