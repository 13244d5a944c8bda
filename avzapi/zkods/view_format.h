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
#include "zkods/canonical_records.h"

namespace zkview {

using zkods::readRecord;
using zkods::writeRecord;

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
