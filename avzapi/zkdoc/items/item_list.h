// A document's table of its items (ITEMLIST), loaded from its note by the first ZKItemList and
// stepped by the list modes; "$FILE" and "$REF" are left out, and a rich-text value stored in
// several items is one entry.
#pragma once

#include <cstdint>

#include "avzapi.h"
#include "zksess/session.h"

struct ITEMLIST {
    DOCUMENT *document;
    ZKITEM *entries;  // malloc'd, room for a multiple of 10
    uint32_t count;
};

extern "C" {

// A new empty list of the document at *list. ZKFAIL_OUT_OF_MEMORY.
uint32_t ZKIItemListCreate(ITEMLIST **list, DOCUMENT *document);
// Loads the table afresh from the document's note. ZKFAIL_OUT_OF_MEMORY or a platform status.
uint32_t ZKIItemListLoadTable(ITEMLIST *list);
// Steps from *position (1-based; 0 before the first step) by the list mode and gives the entry.
// ZKFAIL_NULL_PARAMETER, ZKFAIL_OVERFLOW (position beyond the table), ZKFAIL_ILLEGAL_ENUM,
// ZKFAIL_END_OF_DATA, ZKFAIL_DATA_UNAVAIL (current before any step), or a load's failure.
uint32_t ZKIItemListIterate(ITEMLIST *list, uint32_t *position, uint32_t mode, ZKITEM **entry);
// Frees the list and nulls the pointer.
void ZKIItemListDestroy(ITEMLIST **list);

}  // extern "C"
