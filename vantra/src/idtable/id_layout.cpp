/*
 * Builds, bounds-checks and searches an ID table directly in its little-endian bytes; the binary
 * search relies on ascending ids, which the size check does not test.
 */
#include "idtable/id_layout.h"

#include <cstring>

namespace vantra {

void writeEmptyIdHeader(unsigned char *table) {
    std::memset(table, 0, VIDTABLE_HEADER_SIZE);
    storeLE16(table + kIdFormatAt, VIDTABLE_FORMAT);
}

std::optional<uint32_t> idTableSizeWithin(const unsigned char *table, std::size_t available) {
    if (table == nullptr || available < VIDTABLE_HEADER_SIZE || !idFormatOk(table))
        return std::nullopt;
    // Computed in 64 bits: a damaged count near 2^32 would wrap in 32 bits and seem to fit.
    uint64_t bytes = idTableBytes(idCount(table));
    if (bytes > available) return std::nullopt;
    return static_cast<uint32_t>(bytes);
}

uint32_t idLowerBound(const unsigned char *table, NOTEID id) {
    uint32_t low = 0, high = idCount(table);
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (idAt(table, middle) < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

}  // namespace vantra
