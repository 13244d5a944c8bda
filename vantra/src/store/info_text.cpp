/*
 * Converts the database information between one '\n'-separated text and its four parts, and checks
 * parts before they are joined.
 */
#include "store/info_text.h"

#include "vantra/vdb.h"
#include "vantra/vstatus.h"

namespace vantra::store {

InfoParts splitInfo(std::string_view text) {
    InfoParts parts;
    std::size_t index = 0;
    for (char c : text) {
        // "A\nB\nC\nD\nE" gives "D\nE" as the last part.
        if (c == '\n' && index < parts.size() - 1)
            ++index;
        else
            parts[index] += c;
    }
    return parts;
}

std::string joinInfo(const InfoParts &parts) {
    // Only trailing empties go: "A", "", "T", "" becomes "A\n\nT".
    std::size_t used = parts.size();
    while (used > 1 && parts[used - 1].empty()) --used;
    std::string text;
    for (std::size_t i = 0; i < used; ++i) {
        if (i > 0) text += '\n';
        text += parts[i];
    }
    return text;
}

// The separators are not counted in the total.
VSTATUS checkInfo(const InfoParts &parts) {
    std::size_t total = 0;
    for (const std::string &part : parts) {
        if (part.find('\n') != std::string::npos) return VERR_BAD_PARAM;
        total += part.size();
    }
    return total > VDB_INFO_PARTS_MAX ? VERR_DB_INFO_TOO_LONG : VNOERROR;
}

}  // namespace vantra::store
