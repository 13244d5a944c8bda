// The table of a document's items behind ZKItemList.
#include "zkdoc/items/item_list.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "vantra/vnote.h"
#include "zkconv/types/valuetypes.h"
#include "zkdoc/document.h"

namespace {

// The table grows in blocks of this many entries. scanItem tests for a full table by the count
// being a multiple of it, so the first allocation in ZKIItemListLoadTable has to be exactly one
// block.
constexpr uint32_t kGrowth = 10;
// What scanItem gives the scan when memory runs out. ZKIItemListLoadTable recognises it and
// returns ZKFAIL_OUT_OF_MEMORY instead of a platform status.
constexpr VSTATUS kScanOutOfMemory = 263;

// The lengths are compared first, so a prefix such as "Bod" does not match "Body".
bool sameName(const char *a, uint16_t aLength, const char *b, std::size_t bLength) {
    return aLength == bLength && strncasecmp(a, b, bLength) == 0;
}

// Item names the item calls never show: attachments and the parent link.
bool hiddenItem(const char *name, uint16_t length) {
    return sameName(name, length, "$FILE", 5) || sameName(name, length, "$REF", 4);
}

// The VSFItemScan callback: an item is skipped, added to the entry before it, or appended as a new
// entry.
VSTATUS scanItem(uint16_t flags, const char *name, uint16_t nameLength, const void *value,
                 uint32_t valueLength, void *context) {
    auto *list = static_cast<ITEMLIST *>(context);
    if (hiddenItem(name, nameLength)) return VNOERROR;
    const uint16_t typeWord = ZKI_KVDataTypeRead(value, 1);
    // The two-byte type word in front of the data is not counted: a value of 7 bytes is listed
    // with length 5, and one shorter than the word with 0 instead of wrapping.
    const uint32_t dataLength = valueLength >= 2 ? valueLength - 2 : 0;
    if (typeWord == VTYPE_COMPOSITE && list->count > 0) {
        // The further items of one rich-text value add to its entry.
        ZKITEM &previous = list->entries[list->count - 1];
        // The last entry alone is compared, so merging relies on the items of one value following
        // each other. Three items of 4 bytes give one entry of length 12 with the first item's
        // flags.
        if (previous.value_type == ZKTYPE_COMPOSITE &&
            sameName(name, nameLength, previous.name, std::strlen(previous.name))) {
            previous.length += dataLength;
            return VNOERROR;
        }
    }
    // At 10 entries the block is full, and room for 20 is made before the eleventh is written. The
    // old array stays with the list if realloc fails, so it can still be freed.
    if (list->count > 0 && list->count % kGrowth == 0) {
        void *grown = std::realloc(list->entries, (list->count + kGrowth) * sizeof(ZKITEM));
        if (grown == nullptr) return kScanOutOfMemory;
        list->entries = static_cast<ZKITEM *>(grown);
    }
    ZKITEM &entry = list->entries[list->count++];
    // The zeros end the name with a NUL, as the copy stops one short of the array, and leave the
    // value pointer null.
    std::memset(&entry, 0, sizeof entry);
    entry.value_type = GetZKType(typeWord);
    const std::size_t copied =
        nameLength < sizeof entry.name - 1 ? nameLength : sizeof entry.name - 1;
    std::memcpy(entry.name, name, copied);
    entry.flags = flags;
    entry.length = dataLength;
    return VNOERROR;
}

}  // namespace

extern "C" {

uint32_t ZKIItemListCreate(ITEMLIST **list, DOCUMENT *document) {
    *list = static_cast<ITEMLIST *>(std::calloc(1, sizeof(ITEMLIST)));
    if (*list == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    (*list)->document = document;
    return ZKSUCCESS;
}

// Frees the earlier table, so entry pointers from previous steps are invalid after this call.
uint32_t ZKIItemListLoadTable(ITEMLIST *list) {
    std::free(list->entries);
    list->count = 0;
    list->entries = static_cast<ZKITEM *>(std::malloc(kGrowth * sizeof(ZKITEM)));
    if (list->entries == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    const VSTATUS status = VSFItemScan(list->document->comp.note, scanItem, list);
    if (status == kScanOutOfMemory) return ZKFAIL_OUT_OF_MEMORY;
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// The position moves on success, so NEXT at the last of 3 entries fails and leaves it at 3;
// PREVIOUS then gives entry 2. FIRST reloads the table, REWIND steps through the loaded one.
uint32_t ZKIItemListIterate(ITEMLIST *list, uint32_t *position, uint32_t mode, ZKITEM **entry) {
    if (list == nullptr || position == nullptr || entry == nullptr) return ZKFAIL_NULL_PARAMETER;
    *entry = nullptr;
    if (mode < ZKLIST_FIRST || mode > ZKLIST_CURRENT) return ZKFAIL_ILLEGAL_ENUM;
    if (mode == ZKLIST_FIRST) {
        const uint32_t status = ZKIItemListLoadTable(list);
        if (status != ZKSUCCESS) return status;
        *position = 0;
    }
    if (*position > list->count) return ZKFAIL_OVERFLOW;
    uint32_t next = 0;
    switch (mode) {
        case ZKLIST_FIRST:
        case ZKLIST_REWIND:
            next = 1;
            break;
        case ZKLIST_LAST:
            next = list->count;
            break;
        case ZKLIST_NEXT:
            next = *position + 1;
            break;
        case ZKLIST_PREVIOUS:
            next = *position - 1;  // before the first entry wraps to 0xFFFFFFFF: past the end
            break;
        default:
            if (*position == 0) return ZKFAIL_DATA_UNAVAIL;
            next = *position;
            break;
    }
    // Zero comes from stepping back from entry 1 or asking for the last entry of an empty table.
    if (next == 0 || next > list->count) return ZKFAIL_END_OF_DATA;
    *position = next;
    *entry = &list->entries[next - 1];
    return ZKSUCCESS;
}

void ZKIItemListDestroy(ITEMLIST **list) {
    if (*list == nullptr) return;
    std::free((*list)->entries);
    std::free(*list);
    *list = nullptr;
}

}  // extern "C"
