/*
 * Unpacks a note's item table and measures it against the per-note limits, returning the status of
 * the first one broken.
 */
#include "store/note_limits.h"

#include <vector>

#include "store/item_table.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::store {

VSTATUS checkNoteLimits(std::span<const unsigned char> itemTable) {
    std::vector<StoredItem> items;
    VSTATUS st = readItemTable(itemTable, items);
    if (st != VNOERROR) return st;
    if (items.size() > kMaxNoteItems) return VERR_NOTE_TOO_MANY_ITEMS;
    std::size_t summary = 0;
    for (const StoredItem &item : items) {
        if (item.value.size() > kMaxItemBytes) return VERR_ITEM_TOO_BIG;
        // The value's size includes its type word: name "One" with a 10-byte value adds 13.
        if ((item.flags & VITEM_SUMMARY) != 0) summary += item.name.size() + item.value.size();
    }
    return summary > kMaxSummaryBytes ? VERR_SUMMARY_TOO_BIG : VNOERROR;
}

}  // namespace vantra::store
