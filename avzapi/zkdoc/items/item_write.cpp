// The write calls: ZKItemPut, ZKItemAppendTextList, ZKItemCopy and ZKItemDelete. A write replaces
// the items of its name only once the new item is in, so a failed write changes nothing.
#include <strings.h>

#include <cstring>

#include "vantra/vattach.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkcomp/composite_records.h"
#include "zkconv/engine/engine.h"
#include "zkconv/engine/item_deletion.h"
#include "zkconv/types/valuetypes.h"
#include "zkdoc/items/item_access.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"
#include "zksupp/error.h"
#include "zksupp/lists/listlayout.h"
#include "zktext/kmbcs_split.h"
#include "zktext/utf8_given.h"

namespace {

// Puts, extends, copies and removes the named items of a document's note, and marks the document
// modified after a successful change. Put, append and delete reach the document through ZKIOnItem,
// while copy looks up two documents within one ZKISessionCall. The type that the bound form gives
// for a name steers what is converted, appended or copied. A put passes through ZKIPutItemCore,
// which resolves that typing, to ZKIPutItemTyped, where _DataConvert writes the item. A copy
// depends on a fixed order around a deletion pending in the session: prepare, copy, then delete or
// forget.
constexpr uint32_t kPutFlags = 0x30767;
// Longest text-list entry accepted, in bytes. It lies below 65535, so a length that passes the
// check survives the cast to uint16_t.
constexpr uint32_t kMaxEntry = 65500;

// Type 0, which typeIn gives without a bound form, accepts whatever is stored. Otherwise both
// types index the conversion table, so each is first held against ZKI_TYPE_COUNT; a type outside
// the table counts as not fitting.
bool readsAs(uint32_t stored, uint32_t type) {
    return type == 0 || (stored < ZKI_TYPE_COUNT && type < ZKI_TYPE_COUNT &&
                         implicit_convert[stored][type] != 0);
}

// A text of `length` bytes (not 0) shortened so that it does not end inside a character;
// ZKFAIL_DATA_UNAVAIL when nothing is left.
uint32_t wholeCharacters(const void *text, uint32_t *length) {
    // A text that holds only the start of a multi-byte character shrinks to length 0 and is
    // reported as unavailable. Callers skip this function for a length of 0, which to them means
    // NUL-terminated text and would otherwise come back as a failure.
    ReviseSplitCharacter(length, static_cast<char *>(const_cast<void *>(text)), 0);
    return *length == 0 ? ZKFAIL_DATA_UNAVAIL : ZKSUCCESS;
}

// The platform grows a text list in place, so a value cached from the item would still look
// current: it is marked as coming from no item, and the next read converts the item afresh.
void forgetCachedValues(DOCUMENT *document, const char *name) {
    for (DATAFIELD *cached = document->cachedValues; cached != nullptr; cached = cached->next) {
        if (std::strcmp(cached->name, name) == 0) cached->item = VBLOCKID{};
    }
}

constexpr const char *kUtf8GivenText =
    "Text is UTF-8, not KMBCS: translate it with ZKTranslate (mode 0) before storing it";

// True when a text, or an entry of a text list, that a caller hands over is UTF-8 (see
// zktext/utf8_given.h). A list whose lengths run past its buffer is left to the conversion,
// which refuses it.
bool givenAsUtf8(uint32_t bufferType, uint32_t bufferLength, const void *buffer) {
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    if (bufferType == ZKTYPE_TEXT) {
        const auto *text = static_cast<const char *>(buffer);
        return ZKITextIsUtf8NotKmbcs(
            text, bufferLength != 0 ? bufferLength : static_cast<uint32_t>(std::strlen(text)));
    }
    // The count takes two bytes, so a shorter buffer must not reach count(). Buffer types other
    // than text and text list are not inspected.
    if (bufferType != ZKTYPE_TEXT_LIST || bufferLength < 2) return false;
    const ZKITextListView list{bytes};
    const uint32_t count = list.count();
    // The entries' bytes follow the count and one length word per entry. With two entries of 3 and
    // 4 bytes the first starts at 2 + 4 = 6, the second at 9, and the list ends at 13, which
    // bufferLength must reach. The 64-bit offset keeps these sums from wrapping.
    uint64_t at = 2 + 2 * uint64_t{count};
    // This has to come before the loop: it establishes that the table read by list.length() lies
    // inside the buffer.
    if (at > bufferLength) return false;
    for (uint32_t entry = 0; entry < count; ++entry) {
        const uint32_t length = list.length(entry);
        if (at + length > bufferLength) return false;
        if (ZKITextIsUtf8NotKmbcs(reinterpret_cast<const char *>(bytes + at), length)) return true;
        at += length;
    }
    return false;
}

// Gives 0 when the lookup fails, so a missing item and an empty value look the same to the caller.
uint32_t valueLength(VHANDLE note, const char *name) {
    uint32_t length = 0;
    if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), nullptr, nullptr, nullptr,
                    &length) != VNOERROR)
        return 0;
    return length;
}

// The item type of `name` in a document (0 without a bound form).
uint32_t typeIn(DOCUMENT *document, const char *name, uint32_t *type) {
    return GetItemType(ZKIDocumentForm(document), name, nullptr, type, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" {

// Looks up type, format and field through the bound form, then leaves the write to
// ZKIPutItemTyped. A caller that already holds the typing can go there directly. When the lookup
// fails, nothing has been written.
uint32_t ZKIPutItemCore(SESSION *session, DOCUMENT *document, const char *name, uint32_t expected,
                        uint32_t bufferLength, uint32_t bufferType, const void *buffer,
                        uint32_t flags) {
    ZKIITEMTYPING typing{};
    FIELDSPEC *field = nullptr;
    if (const uint32_t status = GetItemType(ZKIDocumentForm(document), name, &expected,
                                            &typing.itemType, nullptr, &typing.format, &field);
        status != ZKSUCCESS)
        return status;
    typing.field = field;
    return ZKIPutItemTyped(session, document, name, typing, bufferLength, bufferType, buffer,
                           flags);
}

// A text with an explicit length is first cut to whole characters; a length of 0 skips that step
// and relies on CONVF_NUL_TERMINATED. Statuses are returned bare, and ZKItemPut puts ZKError
// around them.
uint32_t ZKIPutItemTyped(SESSION *session, DOCUMENT *document, const char *name,
                         const ZKIITEMTYPING &typing, uint32_t bufferLength, uint32_t bufferType,
                         const void *buffer, uint32_t flags) {
    if (bufferType == ZKTYPE_TEXT && bufferLength >= 1)
        if (const uint32_t status = wholeCharacters(buffer, &bufferLength); status != ZKSUCCESS)
            return status;
    // The type from the typing wins over the type of the buffer: text put into a number field is
    // converted to a number, while with itemType 0 it is stored as text.
    const uint32_t itemType = typing.itemType != 0 ? typing.itemType : bufferType;
    const ZKIVALUEFORMAT *format = typing.format;
    const FIELDSPEC *field = typing.field;
    // Bits outside the mask must not reach _DataConvert, where the flags share one word with the
    // CONVF_ options. Masking before the test below also means that a caller who passes only
    // dropped bits counts as having given no flags.
    flags &= kPutFlags;
    // Without a field the caller's flags are the item's own.
    if (field == nullptr && flags != 0) flags |= ZKITEMF_OVERRIDE_FLAGS;
    // The kind is a group of bits within the flags, hence the mask before the comparison. Such a
    // put reports success but leaves the note and the modified flag as they were.
    if (field != nullptr && (field->flags & ZKI_FIELD_KIND_BITS) == ZKI_FIELD_COMPUTED_DISPLAY)
        return ZKSUCCESS;  // display-only fields are never written
    const ZKIITEMTARGET target{document, document->comp.note,
                               document->comp.database->options.summaryLimit};
    const uint32_t status =
        _DataConvert(session, &target, static_cast<uint16_t>(bufferType), bufferLength, buffer,
                     CONVF_WRITE_ITEM | CONVF_NUL_TERMINATED | CONVF_REPLACE | flags, name, format,
                     static_cast<uint16_t>(itemType), 0, nullptr, nullptr);
    if (status == ZKSUCCESS) document->comp.modified = 1;
    return status;
}

ZKSTATUS ZKItemPut(ZKHANDLE handle, const char *name, uint32_t itemType, uint32_t bufferLength,
                   uint32_t bufferType, const void *buffer, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnItem(
            handle, name, buffer != nullptr,
            [&](SESSION *session, DOCUMENT *document) -> uint32_t {
                // The test sits here and not in ZKIPutItemCore, so code that calls the core
                // directly is not subject to it. A refused text is turned away before the form
                // lookup and before any write.
                if (givenAsUtf8(bufferType, bufferLength, buffer))
                    return ZKIErrorWithText(session, ZKFAIL_BAD_FORMAT, kUtf8GivenText);
                return ZKError(ZKIPutItemCore(session, document, name, itemType, bufferLength,
                                              bufferType, buffer, flags));
            });
    });
}

ZKSTATUS ZKItemAppendTextList(ZKHANDLE handle, const char *name, const char *text, uint32_t length,
                              uint32_t allowDuplicates) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnItem(
            handle, name, text != nullptr && text[0] != '\0',
            [&](SESSION *session, DOCUMENT *document) -> uint32_t {
                // The lambda holds length by reference, so the steps below see the shortened
                // value. A length of 0 stays 0 until strlen replaces it further down.
                if (length != 0)
                    if (const uint32_t status = wholeCharacters(text, &length); status != ZKSUCCESS)
                        return ZKError(status);
                if (ZKITextIsUtf8NotKmbcs(
                        text, length != 0 ? length : static_cast<uint32_t>(std::strlen(text))))
                    return ZKIErrorWithText(session, ZKFAIL_BAD_FORMAT, kUtf8GivenText);
                uint32_t type = 0;
                if (const uint32_t status = typeIn(document, name, &type); status != ZKSUCCESS)
                    return ZKError(status);
                // Type 0 passes, since the form then names no type. A field of any type but text
                // or text list is refused before the note is touched.
                if (type != 0 && type != ZKTYPE_TEXT && type != ZKTYPE_TEXT_LIST)
                    return ZKError(ZKFAIL_INVALID_ITEM);
                if (length == 0) length = static_cast<uint32_t>(std::strlen(text));
                // 65500 bytes pass and 65501 are refused. The test must stay after the strlen
                // above, which is where a NUL-terminated text gets its length.
                if (length > kMaxEntry) return ZKError(ZKFAIL_OVERFLOW);
                const VHANDLE note = document->comp.note;
                // Measured before the append, because a skipped duplicate shows only as an
                // unchanged length. An added entry brings its length word and its bytes, so "abc"
                // makes the list 5 bytes longer. With 0, when duplicates are allowed or no value
                // was found, the comparison below is left out.
                const uint32_t before = allowDuplicates == 0 ? valueLength(note, name) : 0;
                if (const VSTATUS status =
                        VSFItemAppendTextList(note, name, text, static_cast<uint16_t>(length),
                                              allowDuplicates != 0 ? VTRUE : VFALSE);
                    status != VNOERROR)
                    return ZKError(VERR(status));
                // The platform appends nothing for an entry already there.
                if (allowDuplicates == 0 && before != 0 && valueLength(note, name) == before)
                    return ZKError(ZKFAIL_DUPLICATE);
                // A ZKFAIL_DUPLICATE return happens before this point, so it leaves the cached
                // values and the modified flag alone.
                forgetCachedValues(document, name);
                document->comp.modified = 1;
                return ZKSUCCESS;
            });
    });
}

ZKSTATUS ZKItemCopy(ZKHANDLE sourceHandle, const char *name, ZKHANDLE destinationHandle) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKISessionCall call;
        if (!call) return call.status();
        if (name == nullptr || name[0] == '\0') return call.fail(ZKFAIL_NULL_PARAMETER);
        DOCUMENT *destination = call.find<ZKIDocumentCall>(destinationHandle);
        DOCUMENT *source = call.find<ZKIDocumentCall>(sourceHandle);
        if (source == nullptr) return call.status();
        SESSION *session = call.session();
        uint32_t sourceType = 0;
        uint32_t destinationType = 0;
        if (const uint32_t status = typeIn(source, name, &sourceType); status != ZKSUCCESS)
            return ZKError(status);
        if (const uint32_t status = typeIn(destination, name, &destinationType);
            status != ZKSUCCESS)
            return ZKError(status);
        const auto nameLength = static_cast<uint16_t>(std::strlen(name));
        const VHANDLE to = destination->comp.note;
        // Registers the items the destination holds now, before any copy exists, so that the later
        // _DeleteItem removes these and not the new copies of the same name. Once this succeeds,
        // each way out must pass through _DeleteItem or _DeleteItemForget, or the session is left
        // with a pending deletion.
        if (const uint32_t status = _DeleteItemPrep(session, to, name, nameLength);
            status != ZKSUCCESS)
            return ZKError(status);

        // One rich-text value is stored as several items: all are copied; of any other type only
        // the first item that fits both documents.
        bool copied = false;
        VBLOCKID item{};
        uint16_t typeWord = 0;
        VSTATUS walk =
            VSFItemInfo(source->comp.note, name, nameLength, &item, &typeWord, nullptr, nullptr);
        while (walk == VNOERROR) {
            const uint32_t stored = GetZKType(typeWord);
            // An item has to be readable as the type of the source form and of the destination
            // form. One that does not fit is passed over, and a later item of the name can still
            // be copied.
            if (readsAs(stored, sourceType) && readsAs(stored, destinationType)) {
                if (const VSTATUS status = VSFItemCopy(to, item); status != VNOERROR) {
                    _DeleteItemForget(session);
                    return ZKError(VERR(status));
                }
                copied = true;
                // Set with each copy and not after the loop, because a later VSFItemCopy can fail
                // when the note has already gained an item.
                destination->comp.modified = 1;
                // Rich text stored as three items gives three copies. For other types the loop
                // stops here with walk still VNOERROR, which the checks after the loop take as
                // success.
                if (stored != ZKTYPE_COMPOSITE) break;
            }
            walk = VSFItemInfoNext(source->comp.note, item, name, nameLength, &item, &typeWord,
                                   nullptr, nullptr);
        }
        // Dropping the pending deletion lets the destination keep its old items. A genuine walk
        // failure is passed on; running out of items, whether none had the name or none fitted,
        // becomes ZKFAIL_INVALID_ITEM.
        if (!copied) {
            _DeleteItemForget(session);
            return ZKError(walk != VNOERROR && VERR(walk) != VERR_ITEM_NOT_FOUND
                               ? VERR(walk)
                               : ZKFAIL_INVALID_ITEM);
        }
        // The copies replace what the destination held under the name.
        _DeleteItem(session, to, nullptr, 0);
        // A rich-text walk normally ends with item-not-found, so that status counts as success
        // here.
        if (walk != VNOERROR && VERR(walk) != VERR_ITEM_NOT_FOUND) return ZKError(VERR(walk));
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKItemDelete(ZKHANDLE handle, const char *name) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnItem(
            handle, name, true,
            [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                const auto nameLength = static_cast<uint16_t>(std::strlen(name));
                const FORMSPEC *form = ZKIDocumentForm(document);
                // With a bound form only names that the form defines can be deleted; without one,
                // any name goes on to the checks below.
                if (form != nullptr && GetFieldspec(form, name, nameLength) == nullptr)
                    return ZKError(ZKFAIL_INVALID_FIELD);
                const VHANDLE note = document->comp.note;
                uint16_t typeWord = 0;
                // Attachments are removed with ZKAttachmentDelete only.
                if (std::strncmp(name, "$FILE", 5) == 0 &&
                    VSFItemInfo(note, "$FILE", 5, nullptr, &typeWord, nullptr, nullptr) ==
                        VNOERROR &&
                    typeWord == VTYPE_OBJECT)
                    return ZKError(ZKFAIL_INVALID_ITEM);
                for (COMPOSITE *c = document->comp.composites; c != nullptr;
                     c = c->nextInDocument) {
                    if (c->itemName != nullptr && std::strlen(c->itemName) == nameLength &&
                        strcasecmp(c->itemName, name) == 0) {
                        // The composite of the item goes with it, unwritten.
                        ZKICompUnlinkFromDocument(c);
                        _CompFree(session, c);
                        // The loop must end here: its step reads c->nextInDocument, and c has just
                        // been freed.
                        break;
                    }
                }
                // One name can stand for several items, as with rich text, so VSFItemDelete is
                // repeated until it finds no more. Three items give deleted = 3, followed by the
                // not-found status that ends the loop.
                uint32_t deleted = 0;
                VSTATUS status = VNOERROR;
                while ((status = VSFItemDelete(note, name, nameLength)) == VNOERROR) ++deleted;
                if (VERR(status) != VERR_ITEM_NOT_FOUND) return ZKError(VERR(status));
                // Not-found on the very first try means the note held no such item, which is
                // reported as an error and leaves the document unmodified.
                if (deleted == 0) return ZKError(ZKFAIL_INVALID_ITEM);
                document->comp.modified = 1;
                return ZKSUCCESS;
            });
    });
}

}  // extern "C"
