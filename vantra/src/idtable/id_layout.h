// The ID table block (see vantra/vidtable.h): a 16-byte header and the ascending ids, every field
// little-endian and read byte by byte, so a table works at any address and on any host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vantra/vidtable.h"
#include "vantra/vtypes.h"

namespace vantra {

inline constexpr std::size_t kIdCountAt = 0;
inline constexpr std::size_t kIdFlagsAt = 4;
inline constexpr std::size_t kIdFormatAt = 6;
inline constexpr std::size_t kIdTimeAt = 8;
inline constexpr std::size_t kIdEntriesAt = VIDTABLE_HEADER_SIZE;
inline constexpr std::size_t kIdEntrySize = 4;

inline uint16_t loadLE16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t loadLE32(const unsigned char *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void storeLE16(unsigned char *p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void storeLE32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline bool idFormatOk(const unsigned char *table) {
    return loadLE16(table + kIdFormatAt) == VIDTABLE_FORMAT;
}
inline uint32_t idCount(const unsigned char *table) {
    return loadLE32(table + kIdCountAt);
}
inline NOTEID idAt(const unsigned char *table, std::size_t index) {
    return loadLE32(table + kIdEntriesAt + kIdEntrySize * index);
}
inline uint64_t idTableBytes(uint64_t count) {
    return kIdEntriesAt + kIdEntrySize * count;
}

// Writes the header of an empty table (flags 0, time 0) into 16 bytes.
void writeEmptyIdHeader(unsigned char *table);

// The table's byte size when the block holds a table that fits in `available` bytes.
std::optional<uint32_t> idTableSizeWithin(const unsigned char *table, std::size_t available);

// Index of the first id not below `id` (the count when every id is below it).
uint32_t idLowerBound(const unsigned char *table, NOTEID id);

}  // namespace vantra
