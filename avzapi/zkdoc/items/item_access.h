// What the item calls share: their frame, finding an item's type and value, converting the value
// for the caller, and the values cached in a document so that pointers to them can be handed out.
#pragma once

#include <cstdint>

#include "zkdoc/document.h"
#include "zksess/object_call.h"

// An item found for a read: the type decided, the bound field and its format, and the value.
struct ZKIITEMLOOKUP {
    uint32_t itemType;
    const ZKIVALUEFORMAT *format;  // the field's, or null for the session's
    FIELDSPEC *field;
    ZKIITEMVALUE value;
};

// How an item is written: its value type (0: the buffer's), the field's format and the field.
struct ZKIITEMTYPING {
    uint32_t itemType;
    const ZKIVALUEFORMAT *format;
    const FIELDSPEC *field;
};

extern "C" {

// The document's bound form, ready for a field walk on the document's own database record.
FORMSPEC *ZKIDocumentForm(DOCUMENT *document);
// Decides the item's type (`expected` may be null: any) and finds its value. Returns 0 or the
// failure (platform failures already reported); release the value with ZKIReleaseItemValue.
uint32_t ZKIItemFind(DOCUMENT *document, const char *name, const uint32_t *expected,
                     const DATAFIELD *cached, ZKIITEMLOOKUP *found);
// Converts the found value (stored canonical) to `wanted` with the engine's `mode` (CONVF_FETCH,
// with CONVF_ALLOCATE `output` receives a new buffer). Returns 0 or the engine's status.
uint32_t ZKIItemConvert(SESSION *session, DOCUMENT *document, const char *name,
                        const ZKIITEMLOOKUP &found, uint32_t mode, uint16_t wanted, uint32_t limit,
                        void *output, uint32_t *length);
// The size of the found value converted to `wanted`.
uint32_t ZKIItemMeasure(SESSION *session, const ZKIITEMLOOKUP &found, uint16_t wanted,
                        uint32_t *length);
// Converts the found value into a new cached value at the head of the document's chain.
uint32_t ZKIItemCache(SESSION *session, DOCUMENT *document, const char *name,
                      const ZKIITEMLOOKUP &found, uint16_t wanted, uint32_t limit,
                      DATAFIELD **cached);
// A cached value of that name (case-sensitive) to reuse: of the wanted type (else one that was
// not converted), whose item type reads as the expected one, and whose stored item is still the
// one it came from (a changed item drops the cached value). Either type may be null.
DATAFIELD *GetDatafield(DOCUMENT *document, const char *name, const uint32_t *wanted,
                        const uint32_t *expected);
// ZKItemPut without its frame: writes the buffer as the item (replacing the items of the name),
// typed by the bound field or `expected`; the document is marked modified. Returns 0 or the
// unreported status.
uint32_t ZKIPutItemCore(SESSION *session, DOCUMENT *document, const char *name, uint32_t expected,
                        uint32_t bufferLength, uint32_t bufferType, const void *buffer,
                        uint32_t flags);
// The same write with the item's type, format and field decided already (an index decides them
// when a buffer is bound, from the index's form); an item type of 0 takes the buffer's type.
uint32_t ZKIPutItemTyped(SESSION *session, DOCUMENT *document, const char *name,
                         const ZKIITEMTYPING &typing, uint32_t bufferLength, uint32_t bufferType,
                         const void *buffer, uint32_t flags);
// Adds a cached value holding a copy of `length` bytes (a text gets a NUL after them).
uint32_t ZKIDatafieldAdd(DOCUMENT *document, const char *name, uint32_t itemType,
                         const FIELDSPEC *field, uint32_t valueType, const void *value,
                         uint32_t length, VBLOCKID item, DATAFIELD **added);

}  // extern "C"

// The frame of a call on a document: the session, the call's required output (`required` false
// when it is missing: ZKFAIL_NULL_PARAMETER) and the document, then `work(session, document)`;
// every failure recorded once and given back unchanged.
template <class Work>
uint32_t ZKIOnDocument(ZKHANDLE handle, bool required, Work &&work) {
    ZKIDocumentCall call(handle);
    if (!call) return call.status();
    if (!required) return call.fail(ZKFAIL_NULL_PARAMETER);
    DOCUMENT *document = call.find();
    if (document == nullptr) return call.status();
    return call.report(work(call.session(), document));
}
// The same for a call on a document's item, whose name must not be empty.
template <class Work>
uint32_t ZKIOnItem(ZKHANDLE handle, const char *name, bool required, Work &&work) {
    return ZKIOnDocument(handle, required && name != nullptr && name[0] != '\0',
                         static_cast<Work &&>(work));
}
