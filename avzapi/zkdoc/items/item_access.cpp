// Finding, converting and caching item values for the item calls.
#include "zkdoc/items/item_access.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "vantra/vnote.h"
#include "zkconv/engine/engine.h"
#include "zkconv/types/valuetypes.h"
#include "zksess/callframe.h"

namespace {

using HostCopy = std::unique_ptr<unsigned char, decltype(&std::free)>;

// The found value's data (after its type word) in the engine's host order, in a copy.
HostCopy hostData(const ZKIITEMVALUE &value, uint32_t *length) {
    // The copy comes from malloc and is freed with the returned pointer; callers treat null as out
    // of memory.
    return HostCopy(ZKIItemValueHostCopy(value, length), &std::free);
}

ZKIITEMTARGET targetOf(DOCUMENT *document) {
    return {document, document->comp.note, document->comp.database->options.summaryLimit};
}

// Pool and offset together identify a block; the offset alone may repeat in another pool.
bool sameBlock(const VBLOCKID &a, const VBLOCKID &b) {
    return a.pool == b.pool && a.offset == b.offset;
}

// True while the note still holds the item the cached value came from.
bool stillStored(VHANDLE note, const DATAFIELD *cached) {
    VBLOCKID item{};
    VSTATUS status =
        VSFItemInfo(note, cached->name, cached->nameLength, &item, nullptr, nullptr, nullptr);
    // A note can hold several items of one name, so the walk goes through all of them. Items are
    // compared by block, not by content.
    while (status == VNOERROR) {
        if (sameBlock(item, cached->item)) return true;
        status = VSFItemInfoNext(note, item, cached->name, cached->nameLength, &item, nullptr,
                                 nullptr, nullptr);
    }
    return false;
}

// The record must already be out of the document's chain. `field` is not freed, because the record
// only borrows it.
void freeCached(DATAFIELD *cached) {
    std::free(cached->name);
    std::free(cached->value);
    std::free(cached);
}

// A new cached value at the head of the document's chain; it owns `value`, which is freed when
// no record can be made.
DATAFIELD *linkCached(DOCUMENT *document, const char *name, uint32_t itemType,
                      const FIELDSPEC *field, uint32_t valueType, void *value, uint32_t length,
                      VBLOCKID item) {
    auto *made = static_cast<DATAFIELD *>(std::calloc(1, sizeof(DATAFIELD)));
    const std::size_t nameLength = std::strlen(name);
    // The name is allocated only once the record exists, so the single null test below covers both
    // failures, and freeing a null `made` does no harm.
    char *copy = made != nullptr ? static_cast<char *>(std::malloc(nameLength + 1)) : nullptr;
    if (copy == nullptr) {
        std::free(made);
        std::free(value);
        return nullptr;
    }
    std::memcpy(copy, name, nameLength + 1);
    *made = {copy,
             static_cast<uint16_t>(nameLength),
             itemType,
             document->boundForm != nullptr ? 1u : 0u,
             const_cast<FIELDSPEC *>(field),
             valueType,
             length,
             value,
             item,
             document->cachedValues};
    // Added at the head, so a search meets the newest value of a name first.
    document->cachedValues = made;
    return made;
}

}  // namespace

extern "C" {

FORMSPEC *ZKIDocumentForm(DOCUMENT *document) {
    FORMSPEC *form = document->boundForm;
    // The form's database is set again at each use, so that work with the form runs against this
    // document's database.
    if (form != nullptr) form->database = document->comp.database;
    return form;
}

uint32_t ZKIItemFind(DOCUMENT *document, const char *name, const uint32_t *expected,
                     const DATAFIELD *cached, ZKIITEMLOOKUP *found) {
    *found = {};
    // The form and the expected type settle the item type, format and field first; the lookup of
    // the value below depends on them.
    const uint32_t status = GetItemType(ZKIDocumentForm(document), name, expected, &found->itemType,
                                        cached, &found->format, &found->field);
    if (status != ZKSUCCESS) return status;
    return GetItemInfo(document, name, static_cast<uint16_t>(std::strlen(name)), found->itemType,
                       found->field, &found->value);
}

// Converts a private host-order copy of the found value, so the note's own bytes stay untouched.
// `found` has to come from a successful `ZKIItemFind`.
uint32_t ZKIItemConvert(SESSION *session, DOCUMENT *document, const char *name,
                        const ZKIITEMLOOKUP &found, uint32_t mode, uint16_t wanted, uint32_t limit,
                        void *output, uint32_t *length) {
    uint32_t dataLength = 0;
    const HostCopy data = hostData(found.value, &dataLength);
    if (!data) return ZKFAIL_OUT_OF_MEMORY;
    const ZKIITEMTARGET target = targetOf(document);
    return _DataConvert(session, &target, found.value.type, dataLength, data.get(), mode, name,
                        found.format, wanted, limit, output, length);
}

// Works out the length the value would have as `wanted`, from the same kind of copy as
// `ZKIItemConvert` but without producing output.
uint32_t ZKIItemMeasure(SESSION *session, const ZKIITEMLOOKUP &found, uint16_t wanted,
                        uint32_t *length) {
    uint32_t dataLength = 0;
    const HostCopy data = hostData(found.value, &dataLength);
    if (!data) return ZKFAIL_OUT_OF_MEMORY;
    return _DataLength(session, found.value.type, dataLength, data.get(), wanted, CONVF_FETCH,
                       found.format, nullptr, length);
}

uint32_t ZKIItemCache(SESSION *session, DOCUMENT *document, const char *name,
                      const ZKIITEMLOOKUP &found, uint16_t wanted, uint32_t limit,
                      DATAFIELD **cached) {
    *cached = nullptr;
    // With CONVF_ALLOCATE the conversion stores a new buffer here. `linkCached` then takes it over
    // and frees it if no record can be made.
    void *value = nullptr;
    uint32_t length = 0;
    const uint32_t status =
        ZKIItemConvert(session, document, name, found, CONVF_FETCH | CONVF_ALLOCATE, wanted, limit,
                       &value, &length);
    if (status != ZKSUCCESS) return status;
    // Falls back to the type of the stored value when the lookup settled no item type, so the
    // cached record has a type to be matched by.
    const uint32_t itemType = found.itemType != 0 ? found.itemType : found.value.type;
    *cached =
        linkCached(document, name, itemType, found.field, wanted, value, length, found.value.item);
    return *cached != nullptr ? ZKSUCCESS : ZKFAIL_OUT_OF_MEMORY;
}

// Looks for a cached value that still matches the note; null tells the caller to fetch the item
// afresh. The result stays owned by the document's chain.
DATAFIELD *GetDatafield(DOCUMENT *document, const char *name, const uint32_t *wanted,
                        const uint32_t *expected) {
    const std::size_t length = std::strlen(name);
    const uint32_t wantedType = wanted != nullptr ? *wanted : 0;
    const uint32_t expectedType = expected != nullptr ? *expected : 0;
    // Walks by the address of each link, so a record can be taken out the same way at the head and
    // in the middle.
    for (DATAFIELD **link = &document->cachedValues; *link != nullptr; link = &(*link)->next) {
        DATAFIELD *cached = *link;
        // The name is compared byte for byte, so another spelling in upper or lower case is not
        // found here.
        if (cached->nameLength != length || std::memcmp(cached->name, name, length) != 0) continue;
        // With no wanted type, only a value cached in its item's own type serves; one converted to
        // text from a number is passed over.
        if (wantedType != 0 ? cached->valueType != wantedType
                            : cached->valueType != cached->itemType)
            continue;
        // Both types are checked against ZKI_TYPE_COUNT before they index the conversion table. An
        // expected type of 0 skips the test.
        if (expectedType != 0 &&
            (expectedType >= ZKI_TYPE_COUNT || cached->itemType >= ZKI_TYPE_COUNT ||
             implicit_convert[cached->itemType][expectedType] == 0))
            continue;
        if (stillStored(document->comp.note, cached)) return cached;
        // The item changed since: the value no longer serves.
        *link = cached->next;
        // Freed only after the link has been moved past it. The search ends here, even if older
        // records of the same name follow.
        freeCached(cached);
        return nullptr;
    }
    return nullptr;
}

uint32_t ZKIDatafieldAdd(DOCUMENT *document, const char *name, uint32_t itemType,
                         const FIELDSPEC *field, uint32_t valueType, const void *value,
                         uint32_t length, VBLOCKID item, DATAFIELD **added) {
    // One byte more than `length`, set to zero below, so text can be read as a C string: 3 bytes
    // take 4, and the recorded length stays 3.
    auto *copy = static_cast<unsigned char *>(std::malloc(length + 1u));
    if (copy == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    std::memcpy(copy, value, length);
    copy[length] = 0;
    *added = linkCached(document, name, itemType, field, valueType, copy, length, item);
    // No free is needed on failure, because `linkCached` has already released the copy.
    return *added != nullptr ? ZKSUCCESS : ZKFAIL_OUT_OF_MEMORY;
}

}  // extern "C"
