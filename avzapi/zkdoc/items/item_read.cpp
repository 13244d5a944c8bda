// The read calls: ZKItemFetch, ZKItemGetPointer, ZKItemGetLength and ZKItemGetInfo. Each decides
// the item's value type (from the bound field, else the caller's expectation), finds its value
// (a stored item, a computed field's result or the execute result) and converts it.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkcomp/compconvert.h"
#include "zkconv/engine/engine.h"
#include "zkconv/types/valuetypes.h"
#include "zkdoc/items/item_access.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zktext/kmbcs_split.h"

namespace {

// Room for an item's name, with its NUL, that ZKItemGetInfo allows the query before interface
// version 0x20306; kNameRoom is the room since then.
constexpr uint32_t kOldNameRoom = 34;
constexpr uint32_t kNameRoom = 65;
// The limit given when rich text is measured as text, as no caller's buffer sets one.
constexpr uint32_t kRichTextTextMax = 65500;

// The size or limit a caller gives in an in/out length (0 without one); the length is 0 until
// something is delivered.
uint32_t takeLimit(uint32_t *length) {
    if (length == nullptr) return 0;
    // Taken before the zero is stored, since the caller's one variable carries the limit in and
    // the length out.
    const uint32_t limit = *length;
    *length = 0;
    return limit;
}

// Zeroes the smallest size of the wanted type, or 8 bytes for a type outside the table, but no
// more than a size the caller gave. A number without a size clears 8 bytes, with a size of 4 just
// 4.
void clearForWanted(void *buffer, uint32_t size, uint32_t wanted) {
    const uint32_t least = wanted < ZKI_TYPE_COUNT ? min_length[wanted] : 8;
    std::memset(buffer, 0, size != 0 && size < least ? size : least);
}

// The length of a rich-text value read as text: its items' text, measured.
uint32_t richTextLength(SESSION *session, DOCUMENT *document, const char *name, uint32_t *length) {
    // Goes in as the limit and comes back as the length; the null output makes the call measure
    // without delivering text.
    uint32_t measured = kRichTextTextMax;
    const uint32_t status =
        _CompConvertToText(session, &document->comp, name, static_cast<uint16_t>(std::strlen(name)),
                           nullptr, &measured, nullptr, 0, 0);
    *length = status == ZKSUCCESS ? measured : 0;
    return status;
}

}  // namespace

extern "C" {

// The length is zeroed at the start, while the types are written after a successful conversion, so
// a failed fetch leaves the caller's type variables as they were.
ZKSTATUS ZKItemFetch(ZKHANDLE handle, const char *name, uint32_t *itemType, uint32_t *length,
                     uint32_t *wantedType, void *buffer) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnItem(handle, name, buffer != nullptr,
                         [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                             const uint32_t size = takeLimit(length);
                             uint32_t wanted = wantedType != nullptr ? *wantedType : 0;
                             ZKIITEMLOOKUP found{};
                             const uint32_t status =
                                 ZKIItemFind(document, name, itemType, nullptr, &found);
                             // A caller that ignores the status then reads zeros of the type it
                             // wanted instead of old buffer contents.
                             if (status != ZKSUCCESS) {
                                 clearForWanted(buffer, size, wanted);
                                 return ZKError(status);
                             }
                             // Without a wanted type the value is delivered in the type it was
                             // found with, and that type is reported back.
                             if (wanted == 0) wanted = found.value.type;
                             // Kept aside because the found value is released before the type is
                             // reported.
                             const uint32_t stored = found.value.type;
                             uint32_t delivered = 0;
                             const uint32_t converted = ZKIItemConvert(
                                 session, document, name, found, CONVF_FETCH,
                                 static_cast<uint16_t>(wanted), size, buffer, &delivered);
                             // Released ahead of the status check, so a failed conversion does not
                             // leave the value held.
                             ZKIReleaseItemValue(&found.value);
                             if (converted != ZKSUCCESS) return ZKError(converted);
                             if (wantedType != nullptr) *wantedType = wanted;
                             // An expectation the caller gave stays as it is; a type of 0 asked
                             // for any and receives the one found.
                             if (itemType != nullptr && *itemType == 0) *itemType = stored;
                             // A text cut at the limit can end in the middle of a two-byte
                             // character. ReviseSplitCharacter may change the delivered length, so
                             // the caller's length is stored after it.
                             if (wanted == ZKTYPE_TEXT && length != nullptr && delivered != 0)
                                 ReviseSplitCharacter(&delivered, static_cast<char *>(buffer), 1);
                             if (length != nullptr) *length = delivered;
                             return ZKSUCCESS;
                         });
    });
}

// Gives out a pointer into a value cached in the document. While the item is unchanged, a second
// call with the same types finds that value and returns the same pointer.
ZKSTATUS ZKItemGetPointer(ZKHANDLE handle, const char *name, uint32_t *itemType, uint32_t *length,
                          uint32_t *wantedType, const void **pointer) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnItem(
            handle, name, pointer != nullptr,
            [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                *pointer = nullptr;
                const uint32_t limit = takeLimit(length);
                const uint32_t wantedIn = wantedType != nullptr ? *wantedType : 0;
                DATAFIELD *cached = GetDatafield(document, name, wantedType, itemType);
                ZKIITEMLOOKUP found{};
                // Runs even when a cached value was found, so a failed lookup or a type that does
                // not fit is reported and the cached pointer is not given out.
                uint32_t status = ZKIItemFind(document, name, itemType, cached, &found);
                if (status != ZKSUCCESS) return ZKError(status);
                // Nothing reusable is cached: the found value is converted into a new cached
                // value, in its own type if the caller named none.
                if (cached == nullptr) {
                    const uint32_t wanted = wantedIn != 0 ? wantedIn : found.value.type;
                    status = ZKIItemCache(session, document, name, found,
                                          static_cast<uint16_t>(wanted), limit, &cached);
                }
                // The pointer refers to the cached value, not to the found one, so the found value
                // can go before the pointer is handed over.
                ZKIReleaseItemValue(&found.value);
                if (status != ZKSUCCESS) return ZKError(status);
                *pointer = cached->value;
                if (length != nullptr) *length = cached->length;
                if (wantedType != nullptr) *wantedType = cached->valueType;
                if (itemType != nullptr && *itemType == 0) *itemType = cached->itemType;
                return ZKSUCCESS;
            });
    });
}

// Takes the length from a cached value when there is one and measures the found value otherwise,
// without delivering it.
ZKSTATUS ZKItemGetLength(ZKHANDLE handle, const char *name, uint32_t *itemType,
                         uint32_t *wantedType, uint32_t *length) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnItem(
            handle, name, length != nullptr,
            [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                *length = 0;
                const DATAFIELD *cached = GetDatafield(document, name, wantedType, itemType);
                ZKIITEMLOOKUP found{};
                const uint32_t status = ZKIItemFind(document, name, itemType, cached, &found);
                if (status != ZKSUCCESS) return ZKError(status);
                uint32_t stored = found.value.type;
                uint32_t measured = 0;
                uint32_t failure = ZKSUCCESS;
                if (cached != nullptr) {
                    measured = cached->length;
                    // The cached value's own type may be a converted one, so the item type
                    // recorded with it is reported.
                    stored = cached->itemType;
                } else {
                    uint32_t wanted = wantedType != nullptr ? *wantedType : 0;
                    if (wanted == 0) wanted = found.value.type;
                    if (wantedType != nullptr) *wantedType = wanted;
                    // Rich text can be spread over several items, so its text is measured through
                    // the document by name, not from the single value found. Other conversions
                    // measure the found value: three numbers as a number list give 4 + 3 * 8 = 28.
                    if (found.value.type == ZKTYPE_COMPOSITE && wanted == ZKTYPE_TEXT)
                        failure = richTextLength(session, document, name, &measured);
                    else
                        failure = ZKIItemMeasure(session, found, static_cast<uint16_t>(wanted),
                                                 &measured);
                }
                ZKIReleaseItemValue(&found.value);
                if (failure != ZKSUCCESS) return ZKError(failure);
                *length = measured;
                if (itemType != nullptr && *itemType == 0) *itemType = stored;
                return ZKSUCCESS;
            });
    });
}

// The outputs are cleared before the handle and the name are checked, so those failures leave
// zeros as well.
ZKSTATUS ZKItemGetInfo(ZKHANDLE handle, const char *name, uint32_t *valueType, uint32_t *flags,
                       uint32_t *length) {
    return ZKICallBoundary([&]() -> uint32_t {
        for (uint32_t *out : {valueType, flags, length})
            if (out != nullptr) *out = 0;
        return ZKIOnItem(
            handle, name, true,
            [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                ZKIITEMLOOKUP found{};
                // No expected type and no cached value are passed: the item is described as it is
                // found, whatever its type.
                if (const uint32_t status = ZKIItemFind(document, name, nullptr, nullptr, &found);
                    status != ZKSUCCESS)
                    return ZKError(status);
                uint16_t itemFlags = 0;
                // A value without a stored item behind it, such as a computed one, skips the query
                // and reports flags of 0.
                if (found.value.release == 0 && found.value.item.pool != 0) {
                    // The stored item the value belongs to: its flags. Its name goes to the scratch
                    // area.
                    const uint32_t room =
                        session->interfaceVersion < 0x20306 ? kOldNameRoom : kNameRoom;
                    const VSTATUS queried =
                        VSFItemQuery(document->comp.note, found.value.item, session->scratch,
                                     static_cast<uint16_t>(room), nullptr, &itemFlags, nullptr,
                                     nullptr, nullptr);
                    if (queried != VNOERROR) {
                        // This early return does not reach the release at the end, so the value
                        // has to be released here.
                        ZKIReleaseItemValue(&found.value);
                        return ZKError(VERR(queried));
                    }
                }
                if (valueType != nullptr) *valueType = found.value.type;
                if (flags != nullptr) *flags = itemFlags;
                // Rich text reports the size of a handle, not of its records. For other types the
                // type word is taken off: 7 stored bytes are reported as 5.
                if (length != nullptr)
                    *length = found.value.type == ZKTYPE_COMPOSITE
                                  ? sizeof(ZKHANDLE)
                                  : (found.value.length >= 2 ? found.value.length - 2 : 0);
                ZKIReleaseItemValue(&found.value);
                return ZKSUCCESS;
            });
    });
}

}  // extern "C"
