// The item table: how a note's items are kept in the "items" column of its row. Little-endian,
// nothing aligned:
//   u16 magic 0x4956 ("VI")   u16 format 1   u32 item count
//   per item, in item order:  u16 flags   u16 name length   u32 value length (type word included)
//                             the name's bytes   the value's bytes (type word first, canonical)
// Rows can come from other processes, older files or replication, so reading checks every length
// against the table's end.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vantra/vstatus.h"
#include "vantra/vtypes.h"

namespace vantra::store {

struct StoredItem {
    uint16_t flags = 0;
    std::string_view name;
    std::span<const unsigned char> value;  // type word first
};

class ItemTableWriter {
  public:
    explicit ItemTableWriter(std::size_t expectedBytes);
    void add(uint16_t flags, std::string_view name, std::span<const unsigned char> value);
    // The finished table.
    std::vector<unsigned char> &finish();

  private:
    std::vector<unsigned char> bytes_;
    uint32_t count_ = 0;
};

// The size a table of these items takes.
std::size_t itemTableSize(std::size_t count, std::size_t nameBytes, std::size_t valueBytes);

// Reads a table. An empty blob is a note without items. VERR_DB_DAMAGED for a malformed table.
VSTATUS readItemTable(std::span<const unsigned char> table, std::vector<StoredItem> &items);

// The same without a list: hands each item to `visit(const StoredItem &)` in order, as far as
// the table is sound, and returns what readItemTable would.
template <class Visit>
VSTATUS walkItemTable(std::span<const unsigned char> table, Visit &&visit);

// The number of items a table's header gives, when the table is long enough to hold them; 0
// otherwise (room to reserve, not a check).
std::size_t itemTableCount(std::span<const unsigned char> table);

namespace detail {

// Reads the item at `at` and moves past it; false when it does not fit the table.
bool nextStoredItem(std::span<const unsigned char> table, std::size_t &at, StoredItem &item);
// The item count of a sound header; false for a malformed header.
bool itemTableHeader(std::span<const unsigned char> table, uint32_t &count);
constexpr std::size_t kItemTableHeaderSize = 8;

}  // namespace detail

template <class Visit>
VSTATUS walkItemTable(std::span<const unsigned char> table, Visit &&visit) {
    if (table.empty()) return VNOERROR;
    uint32_t count = 0;
    if (!detail::itemTableHeader(table, count)) return VERR_DB_DAMAGED;
    std::size_t at = detail::kItemTableHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        StoredItem item;
        if (!detail::nextStoredItem(table, at, item)) return VERR_DB_DAMAGED;
        visit(item);
    }
    return at == table.size() ? VNOERROR : VERR_DB_DAMAGED;
}

}  // namespace vantra::store
