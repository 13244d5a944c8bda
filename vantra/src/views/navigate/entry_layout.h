// The bytes of one entry of a VIFReadEntries buffer. Every number is in host order (the buffer
// never leaves the process); item values inside keep their stored (canonical) form. Parts follow
// one another without gaps, in this order, each only when its bit is in the read mask:
//   0x0001 note id u32          0x0002 UNID 16 bytes       0x0004 note class u16
//   0x0008 sibling count u32    0x0010 child count u32     0x0020 descendant count u32
//   0x0040 any-unread u16 (0)   0x0080 indent level u16    0x0200 full-text score u16
//   0x0400 unread u16 (0)
//   0x4000 position cut after its own level: u16 level, u8 minLevel, u8 maxLevel,
//          level + 1 u32 tumblers
//   0x2000 summary value table: u16 total length, u16 value count, count x u16 lengths, values
//   0x8000 summary buffer (layout in vformula.h): the values with their item names
// Statistics (0x0100) are not part of an entry: u32 top-level entries and u32 0 ahead of the
// first entry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "views/collection.h"
#include "views/navigate/walker.h"

namespace vantra::views::navigate {

inline constexpr uint32_t kStatisticsSize = 8;

using ValueViews = std::span<const std::span<const unsigned char>>;

// What an entry shows beyond its row: a document's UNID and the row's summary values.
struct EntryValues {
    UNID unid{};
    ValueViews values;
    // The stored value list `values` were split from (u16 count, count x u16 lengths, the
    // values), when there is one: a table that keeps every value is that list behind its length.
    std::span<const unsigned char> packed;
};

// True when `mask` asks for parts read with the document (its UNID or values).
bool needsDocument(uint32_t mask);

// Appends the entry's parts for `mask` to `out`; `position` is the entry's, given whenever the
// mask shows positions. `row` is null for a hit whose document is not in the view: its note id,
// score and position are given, every other part is zero or empty.
void appendEntry(const EntryHead &entry, const VCOLLECTIONPOSITION *position, const Row *row,
                 const EntryValues &values, uint32_t mask,
                 const std::vector<std::string> *valueNames, std::vector<uint8_t> &out);

// Appends the statistics block.
void appendStatistics(uint32_t topLevelEntries, std::vector<uint8_t> &out);

// The summary value table of a row's values (a value that would take the table past 65535 bytes
// is given as empty); `packed` as in EntryValues.
void appendValueTable(ValueViews values, std::vector<uint8_t> &out,
                      std::span<const unsigned char> packed = {});

// The item name of summary value `index`: the given name, else "$" and the 1-based number in
// four upper-case hex digits.
std::string valueName(const std::vector<std::string> *valueNames, std::size_t index);

}  // namespace vantra::views::navigate
