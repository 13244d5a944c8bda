// The most one note may hold, so no note costs more than a bounded amount to store, index, copy
// or replicate:
//   an item's value (type word included)        kMaxItemBytes     16 MiB   VERR_ITEM_TOO_BIG
//   the summary items of a note together         kMaxSummaryBytes   1 MiB   VERR_SUMMARY_TOO_BIG
//   the items of a note                          kMaxNoteItems     65,535 VERR_NOTE_TOO_MANY_ITEMS
// Summary bytes count each summary item's name and value. The store checks every note it writes
// (saves, copies, replication), so a note over a limit is refused whole and nothing is written.
#pragma once

#include <cstddef>
#include <span>

#include "vantra/vtypes.h"

namespace vantra::store {

inline constexpr std::size_t kMaxItemBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxSummaryBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxNoteItems = 65535;

// VNOERROR when the item table keeps within the limits; else the limit's status, or
// VERR_DB_DAMAGED for a malformed table.
VSTATUS checkNoteLimits(std::span<const unsigned char> itemTable);

}  // namespace vantra::store
