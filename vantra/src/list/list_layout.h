// Reading the text-list layout (host order): [u16 type word when prefixed] u16 count n;
// n x u16 lengths; the entries' bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace vantra {

inline uint16_t loadHostU16(const unsigned char *p) {
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline void storeHostU16(unsigned char *p, uint16_t value) {
    std::memcpy(p, &value, sizeof value);
}

// Where the list's count word is within its block.
inline std::size_t listStart(bool prefix) {
    return prefix ? 2 : 0;
}

struct ListShape {
    uint16_t count = 0;
    std::size_t lengthsEnd = 0;  // block offset of the first entry's bytes
    std::size_t size = 0;        // block offset just past the list (prefix included)
};

// The shape of the list at `block`. With `available` set, a list that does not fit in that many
// bytes gives nullopt; without it the list is trusted (the pointer calls cannot know the block).
std::optional<ListShape> listShape(const unsigned char *block, bool prefix,
                                   std::optional<std::size_t> available = std::nullopt);

// Block offset of entry `number`'s bytes (number < shape.count).
std::size_t listEntryOffset(const unsigned char *block, bool prefix, const ListShape &shape,
                            uint16_t number);

}  // namespace vantra
