// ZKCompositeCreate, ZKCompositeOpen, ZKCompositeClose and ZKCompositeGetProperty.
#include <strings.h>

#include <cstring>

#include "vantra/vnote.h"
#include "zkcomp/compconvert.h"
#include "zkcomp/composite_core.h"
#include "zkcomp/composite_records.h"
#include "zkcomp/document_seam.h"
#include "zkconv/engine/engine.h"
#include "zkdbase/database.h"
#include "zkprox/proxy.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

// Item names a composite is never read from.
bool notRichText(const char *itemName) {
    // The comparison ignores case, so "$file" is refused like "$FILE". The name must not be null,
    // which ZKCompositeOpen rules out before its core gets here.
    return strcasecmp(itemName, "$FILE") == 0 || strcasecmp(itemName, "$REF") == 0;
}

// True when the note has a rich-text item of the name.
// ZKSUCCESS when the note has a rich-text item of the name, ZKFAIL_INVALID_ITEM when it has
// none, else the platform's status of a walk that failed (running out of memory is no missing
// item).
uint32_t findRichTextItem(VHANDLE note, const char *itemName) {
    bool found = false;
    // The visitor returns false at the first COMPOSITE item, which ends the walk. Items of the
    // name with another type are passed over, so a text item ahead of the rich text does not hide
    // it.
    const uint32_t walked = ZKICompEachItem(note, itemName, [&](const ZKICOMPITEM &item) {
        found = item.type == VTYPE_COMPOSITE;
        return !found;
    });
    // A hit is reported before the walk's own status is looked at, so only a walk that found
    // nothing can turn into an error.
    if (found) return ZKSUCCESS;
    return walked != ZKSUCCESS ? walked : ZKFAIL_INVALID_ITEM;
}

// The longest item name a caller of the version takes back.
uint32_t nameLimit(const SESSION *session) {
    // Versions below 0x20306 get at most 33 characters, those from 0x20306 on 64. The terminating
    // null comes on top, so the longest name takes 34 or 65 bytes of the caller's buffer.
    return session->interfaceVersion < 0x20306 ? 33 : 64;
}

}  // namespace

extern "C" {

uint32_t ZKICompCheckField(ZKICOMPDOC *document, const char *itemName) {
    // A null or empty name stands for a composite bound to no item, so there is no field whose
    // type could conflict.
    if (itemName == nullptr || itemName[0] == '\0') return ZKSUCCESS;
    uint16_t type = 0;
    const uint32_t status = ZKIDocumentFieldType(document, itemName, ZKTYPE_COMPOSITE, &type);
    // The error goes through ZKError here, so callers return this status as it is instead of
    // wrapping it again.
    return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
}

// Creates first and deletes second: a failed creation never reaches the deletion of what the name
// held before. The deletion is given the new handle, which keeps the new composite out of it. An
// empty name counts as none; the composite is then unbound and replaces nothing.
uint32_t ZKICompAddReplacing(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                             COMPSEGMENT *segments, ZKHANDLE *out) {
    const bool named = itemName != nullptr && itemName[0] != '\0';
    COMPOSITE *c = nullptr;
    uint32_t status = ZKICompAddNew(session, document, named ? itemName : nullptr, segments, &c);
    if (status != ZKSUCCESS) return ZKError(status);
    if (named) {
        // The new composite replaces what the document held under that name.
        status = _CompDeleteItem(session, document, itemName, c->link.handle);
        if (status != ZKSUCCESS) {
            // The old holder of the name could not be removed, so the new composite goes again and
            // out is left unset; otherwise two would claim the name.
            ZKICompDiscard(session, c);
            return ZKError(status);
        }
    }
    *out = c->link.handle;
    return ZKSUCCESS;
}

uint32_t ZKICompositeCreateCore(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                                ZKHANDLE *composite) {
    // Checked before anything is made or removed, so a refused field keeps its content.
    const uint32_t status = ZKICompCheckField(document, itemName);
    if (status != ZKSUCCESS) return status;
    return ZKICompAddReplacing(session, document, itemName, nullptr, composite);
}

uint32_t ZKICompositeOpenCore(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                              ZKHANDLE *composite) {
    // The declared type is asked for as it is: a field of another type is no composite, whether
    // or not its values would convert to rich text (a missing field still fails the lookup).
    uint16_t type = 0;
    uint32_t status = ZKIDocumentFieldType(document, itemName, ZKTYPE_NONE, &type);
    if (status != ZKSUCCESS) return ZKError(status);
    // ZKTYPE_NONE is let through as well; whether there is rich text is then decided by the items
    // themselves, in findRichTextItem.
    if (type != ZKTYPE_NONE && type != ZKTYPE_COMPOSITE) return ZKError(ZKFAIL_INVALID_COMPOSITE);
    if (notRichText(itemName)) return ZKError(ZKFAIL_INVALID_ITEM);
    if (status = findRichTextItem(document->note, itemName); status != ZKSUCCESS)
        return ZKError(status);
    const ZKHANDLE none = ZKNULLHANDLE;
    ZKHANDLE handle = ZKNULLHANDLE;
    // The source handle is null, so the conversion takes its input from the named item and yields
    // the handle of an open composite. The result lands in a local first, so the caller's output
    // stays null on failure.
    status =
        ZKICompConvert(session, document, ZKTYPE_COMPOSITE, sizeof none, &none, ZKTYPE_COMPOSITE,
                       sizeof handle, &handle, nullptr, itemName, CONVF_FETCH, nullptr);
    if (status != ZKSUCCESS) return status;
    *composite = handle;
    return ZKSUCCESS;
}

ZKSTATUS ZKCompositeCreate(ZKHANDLE document, const char *itemName, ZKHANDLE *composite) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompDocCall call(document);
        if (!call) return call.status();
        if (composite == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        *composite = ZKNULLHANDLE;
        ZKICOMPDOC *found = call.find();
        if (found == nullptr) return call.status();
        // The name goes on unchecked, since a null or empty one is allowed here, unlike in
        // ZKCompositeOpen.
        return call.report(ZKICompositeCreateCore(call.session(), found, itemName, composite));
    });
}

ZKSTATUS ZKCompositeOpen(ZKHANDLE document, const char *itemName, ZKHANDLE *composite) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompDocCall call(document);
        if (!call) return call.status();
        if (composite == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        *composite = ZKNULLHANDLE;
        // Tested before the document is looked up, so an empty name gives ZKFAIL_NULL_PARAMETER
        // even with an unknown document handle.
        if (itemName == nullptr || itemName[0] == '\0') return call.fail(ZKFAIL_NULL_PARAMETER);
        ZKICOMPDOC *found = call.find();
        if (found == nullptr) return call.status();
        return call.report(ZKICompositeOpenCore(call.session(), found, itemName, composite));
    });
}

ZKSTATUS ZKCompositeClose(ZKHANDLE composite, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompositeCall call(composite);
        COMPOSITE *c = call.find();
        if (c == nullptr) return call.status();
        SESSION *session = call.session();
        // Writes only when changes are wanted, present and bound to an item. An unbound composite
        // has no item to go to and is dropped even when modified.
        if ((flags & ZKCOMPWRITEF_DISCARD_CHANGES) == 0 && c->modified != 0 &&
            c->itemName != nullptr) {
            // This has to come before the write, so that the items receive the corrected hotspot
            // ends.
            ZKICompSynchHotspots(c);
            const uint32_t written = ZKICompWriteBack(session, c);
            if (written != ZKSUCCESS)
                return call.report(written);  // stays open for a retry or a discard
        }
        ZKICompDiscard(session, c);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKCompositeGetProperty(ZKHANDLE composite, uint32_t property, void *value) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompositeCall call(composite);
        if (!call) return call.status();
        if (value == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        COMPOSITE *c = call.find();
        if (c == nullptr) return call.status();
        SESSION *session = call.session();
        uint32_t number = 0;
        switch (property) {
            case 1: {
                auto *text = static_cast<char *>(value);
                const char *name = c->itemName != nullptr ? c->itemName : "";
                // The cut depends on the session: a name of 50 characters comes back whole at
                // version 0x20306, but as its first 33 characters at 0x20000.
                const std::size_t length = strnlen(name, nameLimit(session));
                std::memcpy(text, name, length);
                text[length] = '\0';
                return ZKSUCCESS;
            }
            case 2:
                number = c->modified;
                break;
            case 3:
                number = c->document != nullptr ? c->document->handle : ZKNULLHANDLE;
                break;
            case 4:
                // Either link may be null; the property then reads as ZKNULLHANDLE and the call
                // still succeeds.
                number = c->document != nullptr && c->document->database != nullptr
                             ? c->document->database->link.handle
                             : ZKNULLHANDLE;
                break;
            default:
                return call.fail(ZKFAIL_INVALID_PROPERTY);
        }
        // The caller's pointer may have any alignment, so the four bytes go through the helper and
        // not through a uint32_t store.
        _ZKI_AssignAs(value, number, 4);
        return ZKSUCCESS;
    });
}

}  // extern "C"
