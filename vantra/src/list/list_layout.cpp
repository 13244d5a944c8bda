/*
 * Measures a list from its count and length words alone; the entries' own bytes are not read. The
 * shape is worked out first, and its lengthsEnd is then the base from which listEntryOffset sums
 * the lengths before an entry.
 */
#include "list/list_layout.h"

namespace vantra {

std::optional<ListShape> listShape(const unsigned char *block, bool prefix,
                                   std::optional<std::size_t> available) {
    std::size_t start = listStart(prefix);
    if (available && *available < start + 2) return std::nullopt;
    ListShape shape;
    shape.count = loadHostU16(block + start);
    shape.lengthsEnd = start + 2 + 2 * std::size_t{shape.count};
    if (available && *available < shape.lengthsEnd) return std::nullopt;
    shape.size = shape.lengthsEnd;
    // Without a prefix, lengths 3 and 4 give lengthsEnd 6 and size 13.
    for (uint16_t i = 0; i < shape.count; ++i) shape.size += loadHostU16(block + start + 2 + 2 * i);
    if (available && *available < shape.size) return std::nullopt;
    return shape;
}

std::size_t listEntryOffset(const unsigned char *block, bool prefix, const ListShape &shape,
                            uint16_t number) {
    std::size_t offset = shape.lengthsEnd;
    std::size_t start = listStart(prefix);
    for (uint16_t i = 0; i < number; ++i) offset += loadHostU16(block + start + 2 + 2 * i);
    return offset;
}

}  // namespace vantra
