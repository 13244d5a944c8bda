// Comparing names without regard to ASCII case, the way item names, setting names, keywords and
// distinguished names compare: only A-Z fold, so bytes of KMBCS characters compare exactly.
#pragma once

#include <string_view>

namespace vantra {

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

}  // namespace vantra
