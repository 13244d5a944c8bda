// The stored records of a view or folder note ("$ViewFormat", "$Collation") are the platform's
// canonical records (vantra/vviewformat.h, which also describes how they follow each other). The
// library reads and writes them only through ODSReadMemory / ODSWriteMemory, one record at a
// cursor, so the platform alone knows where each field lies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantra/vods.h"
#include "vantra/vstatus.h"
#include "vantra/vviewformat.h"

namespace zkview {

// Reads one canonical record of `type` at `at` into `host` and moves `at` past it; false (nothing
// read) when the value ends first.
template <class Record>
bool readRecord(const unsigned char *&at, const unsigned char *end, uint16_t type, Record &host) {
    const std::size_t size = ODSLength(type);
    if (size == 0 || at > end || static_cast<std::size_t>(end - at) < size) return false;
    const void *from = at;
    if (ODSReadMemory(&from, type, &host, 1) != VNOERROR) return false;
    at = static_cast<const unsigned char *>(from);
    return true;
}

// Writes `host` in canonical form at `at` and moves `at` past it; the caller sized the buffer by
// ODSLength(type).
template <class Record>
void writeRecord(unsigned char *&at, uint16_t type, const Record &host) {
    void *to = at;
    ODSWriteMemory(&to, type, &host, 1);
    at = static_cast<unsigned char *>(to);
}

// One sorted column of "$Collation".
struct CollationKey {
    const char *name;
    uint16_t nameLength;
    bool descending;
    bool category;
};

// The length of the "$Collation" value (no type word) of `count` keys.
std::size_t collationLength(const CollationKey *keys, uint32_t count);

// Writes that value into `buffer` (collationLength bytes): the head, one descriptor per key in
// order, then the names.
void putCollation(unsigned char *buffer, const CollationKey *keys, uint32_t count);

}  // namespace zkview
