#include "formula/document.h"

#include "vantra/vstatus.h"

namespace vantra::formula {

VSTATUS EmptyDocument::setItem(std::string_view, const uint8_t *, std::size_t) {
    return VERR_BAD_PARAM;  // there is no note to write to
}

bool itemNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace vantra::formula
