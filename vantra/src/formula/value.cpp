/*
 * Copies text into arena memory, so the returned view lasts as long as the arena's bytes.
 */
#include "formula/value.h"

#include <cstring>

namespace vantra::formula {

std::string_view arenaText(Arena &arena, std::string_view s) {
    if (s.empty()) return {};
    char *p = static_cast<char *>(arena.allocate(s.size()));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
}

}  // namespace vantra::formula
