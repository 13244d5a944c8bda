// ZKItemGetCount and ZKItemList: a document's items, without attachments and the parent link, a
// rich-text value stored in several items counted once, and with a bound form only its fields.
#include <strings.h>

#include <cstring>

#include "vantra/vnote.h"
#include "zkconv/types/valuetypes.h"
#include "zkdoc/items/item_access.h"
#include "zkdoc/items/item_list.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

// With the closing NUL this fills the 34 bytes of ZKIITEMOLD's name.
constexpr uint32_t kOldNameLength = 33;

// The item record of callers before interface version 0x20306, packed as ZKITEM is.
#include "zkpackon.h"
// ZKItemList writes this layout straight into an older caller's memory, so the order, sizes and
// packing of the fields must not change.
struct ZKIITEMOLD {
    uint32_t value_type;
    char name[34];
    uint32_t flags;
    uint32_t length;
    const void *value;
};
#include "zkpackoff.h"
#if defined(_WIN32)
// 4 + 34 + 4 + 4 + 4 = 50: no padding after the name. The size is checked for four-byte pointers,
// as the last field is one.
static_assert(sizeof(void *) != 4 || sizeof(ZKIITEMOLD) == 50);
#else
// Two bytes of padding after the name bring the flags from offset 38 to 40, which makes 52.
static_assert(sizeof(void *) != 4 || sizeof(ZKIITEMOLD) == 52);
#endif

// What countItem keeps between items: the running count, the form to filter by (null: no filter)
// and the name of the rich-text value counted last, empty at the start.
struct CountContext {
    uint32_t count;
    const FORMSPEC *form;
    char lastRichText[65];
};

bool hidden(const char *name, uint16_t length) {
    return (length == 5 && strncasecmp(name, "$FILE", 5) == 0) ||
           (length == 4 && strncasecmp(name, "$REF", 4) == 0);
}

// Filters come before the rich-text check, so an item that is hidden or no field of the form never
// becomes the remembered name. Every path returns VNOERROR, so one skipped item does not end the
// scan.
VSTATUS countItem(uint16_t /*flags*/, const char *name, uint16_t nameLength, const void *value,
                  uint32_t /*valueLength*/, void *context) {
    auto *count = static_cast<CountContext *>(context);
    const uint16_t type = GetZKType(ZKI_KVDataTypeRead(value, 1));
    if (type == 0 || hidden(name, nameLength)) return VNOERROR;
    if (count->form != nullptr && GetFieldspec(count->form, name, nameLength) == nullptr)
        return VNOERROR;
    // The name is cut to 64 characters before it is compared and stored, so a longer one still
    // matches itself. Of three "Body" items the first is remembered and counted, and the other two
    // return early.
    if (type == ZKTYPE_COMPOSITE) {
        const std::size_t cut = nameLength < sizeof count->lastRichText - 1
                                    ? nameLength
                                    : sizeof count->lastRichText - 1;
        if (std::strlen(count->lastRichText) == cut &&
            strncasecmp(count->lastRichText, name, cut) == 0)
            return VNOERROR;  // a further item of the same rich-text value
        std::memcpy(count->lastRichText, name, cut);
        count->lastRichText[cut] = '\0';
    }
    ++count->count;
    return VNOERROR;
}

// The step that goes on in the same direction past an entry that is no field.
uint32_t onward(uint32_t mode) {
    switch (mode) {
        // FIRST and REWIND must turn into NEXT: repeated as they are, they would give the same
        // first entry again and the skipping loop in ZKItemList would not end.
        case ZKLIST_FIRST:
        case ZKLIST_REWIND:
        case ZKLIST_NEXT:
            return ZKLIST_NEXT;
        case ZKLIST_LAST:
        case ZKLIST_PREVIOUS:
            return ZKLIST_PREVIOUS;
        // The current entry has no direction to go on in; ZKItemList reports 0 as
        // ZKFAIL_DATA_UNAVAIL.
        default:
            return 0;
    }
}

// The value of the entry for a caller that asked for values: a cached copy of its first item.
uint32_t entryValue(DOCUMENT *document, ZKITEM *entry, const void **value) {
    *value = nullptr;
    const uint32_t type = entry->value_type;
    // The entry's own type is passed both as the wanted and as the expected type, so a value
    // cached in a converted form is not taken for the stored one.
    if (DATAFIELD *cached = GetDatafield(document, entry->name, &type, &type)) {
        *value = cached->value;
        return ZKSUCCESS;
    }
    VBLOCKID item{};
    VBLOCKID block{};
    uint32_t length = 0;
    if (VSFItemInfo(document->comp.note, entry->name,
                    static_cast<uint16_t>(std::strlen(entry->name)), &item, nullptr, &block,
                    &length) != VNOERROR)
        return ZKSUCCESS;  // the item left the note since the table was loaded: no value
    const ZKIITEMVALUE stored{static_cast<uint16_t>(type), length, block, 0, item};
    const unsigned char *bytes = ZKIItemValueLock(stored);
    DATAFIELD *added = nullptr;
    // The data begins after the two-byte type word. It is copied while the value is locked, and
    // the caller gets the cached copy, which stays valid after the unlock.
    const uint32_t status = ZKIDatafieldAdd(document, entry->name, type, nullptr, type, bytes + 2,
                                            length >= 2 ? length - 2 : 0, item, &added);
    ZKIItemValueUnlock(stored);
    if (status == ZKSUCCESS) *value = added->value;
    return status;
}

}  // namespace

extern "C" {

// The result is the count itself, not a status, so a caller cannot tell a failure from a document
// without items: both give 0.
uint32_t ZKItemGetCount(ZKHANDLE handle) {
    return ZKIValueBoundary([&]() -> uint32_t {
        ZKIDocumentCall call(handle);
        DOCUMENT *document = call.find();
        if (document == nullptr) return 0;
        CountContext count{0, ZKIDocumentForm(document), {}};
        if (VSFItemScan(document->comp.note, countItem, &count) != VNOERROR) return 0;
        return count.count;
    });
}

// The table and the position are kept in the document, so each call goes on from where the
// previous one stopped.
ZKSTATUS ZKItemList(ZKHANDLE handle, uint32_t mode, uint32_t fetchValues, ZKITEM *item) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDocumentCall call(handle);
        if (!call) return call.status();
        SESSION *session = call.session();
        if (item == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        // The version decides the record's size before anything is written, because an older
        // caller provides room for a ZKIITEMOLD. The record is cleared ahead of the document
        // lookup, so a bad handle leaves zeros in it.
        const bool old = session->interfaceVersion < 0x20306;
        std::memset(item, 0, old ? sizeof(ZKIITEMOLD) : sizeof(ZKITEM));
        DOCUMENT *document = call.find();
        if (document == nullptr) return call.status();
        if (document->itemList == nullptr)
            if (const uint32_t status = ZKIItemListCreate(&document->itemList, document);
                status != ZKSUCCESS)
                return ZKError(status);
        const FORMSPEC *form = ZKIDocumentForm(document);
        ZKITEM *entry = nullptr;
        uint32_t status =
            ZKIItemListIterate(document->itemList, &document->itemListPosition, mode, &entry);
        // Entries that are no field of the bound form are passed over in the direction of the
        // call. Each skipped entry moves the stored position too, so the next call starts from the
        // entry delivered here.
        while (status == ZKSUCCESS && form != nullptr &&
               GetFieldspec(form, entry->name, static_cast<uint16_t>(std::strlen(entry->name))) ==
                   nullptr) {
            const uint32_t next = onward(mode);
            if (next == 0) return ZKError(ZKFAIL_DATA_UNAVAIL);
            status =
                ZKIItemListIterate(document->itemList, &document->itemListPosition, next, &entry);
        }
        if (status != ZKSUCCESS) return ZKError(status);
        const void *value = nullptr;
        if (fetchValues != 0 && entry->value_type != ZKTYPE_COMPOSITE)
            if (const uint32_t fetched = entryValue(document, entry, &value); fetched != ZKSUCCESS)
                return ZKError(fetched);
        if (!old) {
            *item = *entry;
            // The table's entry has a null value pointer; the value goes into the caller's copy
            // alone.
            item->value = value;
            return ZKSUCCESS;
        }
        auto *older = reinterpret_cast<ZKIITEMOLD *>(item);
        older->value_type = entry->value_type;
        // A name of 40 characters reaches an older caller as its first 33 and a NUL.
        const std::size_t length = strnlen(entry->name, kOldNameLength);
        std::memcpy(older->name, entry->name, length);
        older->name[length] = '\0';
        older->flags = entry->flags;
        older->length = entry->length;
        older->value = value;
        return ZKSUCCESS;
    });
}

}  // extern "C"
