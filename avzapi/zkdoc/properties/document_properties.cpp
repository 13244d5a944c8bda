// ZKDocumentGetProperty and ZKDocumentSetProperty: a document's identity, times, form binding,
// flags and parent, and the few of them that can change (binding, class, parent, computing).
#include <cstring>

#include "vantra/vattach.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkdoc/document.h"
#include "zkdoc/items/item_access.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"

namespace {

// Reads and changes the properties of an open document through two exported entry points. Both run
// inside ZKICallBoundary and ZKIOnDocument, hand a numeric code to the switch in getProperty or
// setProperty, and pass the resulting status through ZKError. Answers come partly from fields of
// the DOCUMENT and partly from its note. They are copied as raw bytes, and since the call carries
// no buffer size, the caller must provide room for the value that belongs to the code.
constexpr uint32_t kVersionLaterCodes = 0x40106;
// A code added past this one must raise it too, or reads refuse the new code.
constexpr uint32_t kLastCode = ZKDOCUMENT_COMPUTE;

// Copied bytewise, so value need not be aligned for a uint32_t, but it must have room for four
// bytes.
void put32(void *value, uint32_t number) {
    std::memcpy(value, &number, sizeof number);
}

uint32_t get32(const void *value) {
    uint32_t number = 0;
    std::memcpy(&number, value, sizeof number);
    return number;
}

// Callers zero their variable first, since some of them copy it out even when the lookup fails.
uint32_t noteInfo(VHANDLE note, uint16_t code, void *out) {
    const VSTATUS status = VSFNoteGetInfo(note, code, out);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// The "$FILE" items that hold a file object.
uint32_t countAttachments(VHANDLE note) {
    uint32_t count = 0;
    VBLOCKID item{};
    VBLOCKID value{};
    uint16_t type = 0;
    uint32_t length = 0;
    // The length 5 leaves out the terminator. Each step passes the current item in as the position
    // and gets the next one back in the same variable.
    for (VSTATUS status = VSFItemInfo(note, "$FILE", 5, &item, &type, &value, &length);
         status == VNOERROR;
         status = VSFItemInfoNext(note, item, "$FILE", 5, &item, &type, &value, &length)) {
        // Bytes 2 and 3 are read below, so a shorter value is skipped before its pool is locked.
        if (type != VTYPE_OBJECT || length < 4) continue;
        const auto *bytes = static_cast<const unsigned char *>(OSLockObject(value.pool));
        // Two leading bytes are skipped, then the object type is read low byte first: 01 00 gives
        // 1.
        const uint16_t objectType = bytes[value.offset + 2] | (bytes[value.offset + 3] << 8);
        OSUnlockObject(value.pool);
        if (objectType == VOBJECT_FILE) ++count;
    }
    return count;
}

// The parent's UNID from "$REF" (a note-reference list, canonical).
uint32_t readParent(VHANDLE note, UNID *parent) {
    *parent = {};
    VBLOCKID value{};
    uint16_t type = 0;
    uint32_t length = 0;
    // A missing item, another type or a short value all count as having no parent, and the length
    // is checked before any byte is read.
    if (VSFItemInfo(note, "$REF", 4, nullptr, &type, &value, &length) != VNOERROR ||
        type != VTYPE_NOTEREF_LIST || length < 2 + ZKI_REF_VALUE_LENGTH)
        return ZKFAIL_DATA_UNAVAIL;
    const auto *bytes =
        static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset + 2;
    const uint32_t count = bytes[0] | (bytes[1] << 8);
    uint32_t words[4] = {};
    // Words are built low byte first whatever the host's byte order: 01 02 03 04 becomes
    // 0x04030201.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) words[i] |= uint32_t{bytes[2 + 4 * i + b]} << (8 * b);
    OSUnlockObject(value.pool);
    // Tested only after the unlock, so that this return does not leave the pool locked. The parent
    // is still all zero here.
    if (count == 0) return ZKFAIL_DATA_UNAVAIL;
    *parent = {{{words[0], words[1]}}, {{words[2], words[3]}}};
    return ZKSUCCESS;
}

// Branches differ on failure: note ID, time stamps, title, note flags and parent write value and
// then return the status, while UNID, OID and creation time leave value untouched.
uint32_t getProperty(SESSION *session, DOCUMENT *document, uint32_t code, void *value) {
    const VHANDLE note = document->comp.note;
    switch (code) {
        case ZKDOCUMENT_BOUND:
            put32(value, document->boundForm != nullptr ? 1 : 0);
            return ZKSUCCESS;
        case ZKDOCUMENT_FORM_ID:
            put32(value, document->boundForm != nullptr ? document->boundForm->head.noteId : 0);
            return ZKSUCCESS;
        case ZKDOCUMENT_MODIFIED:
            put32(value, document->comp.modified != 0 ? 1 : 0);
            return ZKSUCCESS;
        case ZKDOCUMENT_NOTE_ID:
            // Before the first save the caller gets 0 together with ZKFAIL_DATA_UNAVAIL.
            put32(value, document->noteId);
            return document->noteId != 0 ? ZKSUCCESS : ZKFAIL_DATA_UNAVAIL;
        case ZKDOCUMENT_UNID:
        case ZKDOCUMENT_OID:
        case ZKDOCUMENT_CREATED: {
            // One lookup serves three codes: the UNID, the whole OID, or the note half of the
            // UNID, which holds the creation time.
            OID oid{};
            if (const uint32_t status = noteInfo(note, VNOTE_INFO_OID, &oid); status != ZKSUCCESS)
                return status;
            if (code == ZKDOCUMENT_UNID)
                std::memcpy(value, &oid.unid, sizeof oid.unid);
            else if (code == ZKDOCUMENT_OID)
                std::memcpy(value, &oid, sizeof oid);
            else
                std::memcpy(value, &oid.unid.note, sizeof oid.unid.note);
            return ZKSUCCESS;
        }
        case ZKDOCUMENT_DATABASE:
            put32(value, document->comp.database->link.handle);
            return ZKSUCCESS;
        case ZKDOCUMENT_ATTACHMENTS:
            put32(value, countAttachments(note));
            return ZKSUCCESS;
        case ZKDOCUMENT_LAST_MODIFIED:
        case ZKDOCUMENT_LAST_ACCESSED:
        case ZKDOCUMENT_ADDED: {
            const uint16_t info = code == ZKDOCUMENT_LAST_MODIFIED   ? VNOTE_INFO_MODIFIED
                                  : code == ZKDOCUMENT_LAST_ACCESSED ? VNOTE_INFO_ACCESSED
                                                                     : VNOTE_INFO_ADDED;
            TIMEDATE stamp{};
            const uint32_t status = noteInfo(note, info, &stamp);
            std::memcpy(value, &stamp, sizeof stamp);
            return status;
        }
        case ZKDOCUMENT_NOTE_CLASS:
            // Bit 15 is masked off, so 0x8001 reads as 1.
            put32(value, document->noteClass & 0x7FFFu);
            return ZKSUCCESS;
        case ZKDOCUMENT_TITLE_LENGTH:
        case ZKDOCUMENT_TITLE: {
            // The first request computes the title and later ones reuse it. The length leaves out
            // the terminator but the copy includes it: "Memo: Hello" reports 11 and needs a buffer
            // of 12 bytes.
            const uint32_t status = ZKIDocumentComputeTitle(session, nullptr, document);
            const char *title = document->windowTitle != nullptr ? document->windowTitle : "";
            if (code == ZKDOCUMENT_TITLE_LENGTH)
                put32(value, static_cast<uint32_t>(std::strlen(title)));
            else
                std::memcpy(value, title, std::strlen(title) + 1);
            return status;
        }
        case ZKDOCUMENT_FORM_STORED:
            put32(value, document->formStored);
            return ZKSUCCESS;
        case ZKDOCUMENT_ENCRYPTED:
            put32(value, document->encrypted);
            return ZKSUCCESS;
        case ZKDOCUMENT_READ_ONLY:
        case ZKDOCUMENT_ABSTRACTED: {
            uint16_t flags = 0;
            const uint32_t status = noteInfo(note, VNOTE_INFO_FLAGS, &flags);
            const uint16_t bit =
                code == ZKDOCUMENT_READ_ONLY ? VNOTE_FLAG_READONLY : VNOTE_FLAG_ABSTRACTED;
            put32(value, (flags & bit) != 0 ? 1 : 0);
            return status;
        }
        case ZKDOCUMENT_IS_RESPONSE:
            // Presence alone counts here, so a "$REF" that readParent rejects for its type or
            // length still gives 1.
            put32(value,
                  VSFItemInfo(note, "$REF", 4, nullptr, nullptr, nullptr, nullptr) == VNOERROR ? 1
                                                                                               : 0);
            return ZKSUCCESS;
        case ZKDOCUMENT_PARENT_UNID: {
            UNID parent{};
            const uint32_t status = readParent(note, &parent);
            std::memcpy(value, &parent, sizeof parent);
            return status;
        }
        case ZKDOCUMENT_COMPUTE:
            put32(value, document->compute);
            return ZKSUCCESS;
        default:
            return ZKFAIL_INVALID_PROPERTY;
    }
}

// Moves the form pointer between boundForm and unboundForm, so unbinding and binding again needs
// no second load. Asking for the state the document is already in succeeds and changes nothing.
uint32_t bind(SESSION *session, DOCUMENT *document, uint32_t on) {
    if (on == 0) {
        // The form is set aside for a later binding.
        if (document->boundForm != nullptr) {
            document->unboundForm = document->boundForm;
            document->boundForm = nullptr;
        }
        return ZKSUCCESS;
    }
    if (document->boundForm != nullptr) return ZKSUCCESS;
    // Apart from the VNOTE_CLASS_DEFAULT bit, the class must be exactly that of a document, or no
    // form is looked for.
    if ((document->noteClass & ~VNOTE_CLASS_DEFAULT) != VNOTE_CLASS_DOCUMENT)
        return ZKFAIL_FORM_UNAVAIL;
    if (document->unboundForm != nullptr) {
        document->boundForm = document->unboundForm;
        document->unboundForm = nullptr;
        return ZKSUCCESS;
    }
    if (const uint32_t status = _LoadDocumentForm(session, document->comp.database, document);
        status != ZKSUCCESS)
        return status;
    // A load can report success and still leave no form bound, which the caller must see as a
    // failure.
    return document->boundForm != nullptr ? ZKSUCCESS : ZKFAIL_FORM_UNAVAIL;
}

uint32_t setParent(DOCUMENT *document, const void *value) {
    const VHANDLE note = document->comp.note;
    // Repeats until a delete fails, so that several "$REF" items do not survive beside the new
    // parent.
    while (VSFItemDelete(note, "$REF", 4) == VNOERROR) {
    }
    // Set before the zero test below, because removing the parent is a change as well.
    document->comp.modified = 1;
    UNID parent{};
    std::memcpy(&parent, value, sizeof parent);
    static constexpr unsigned char kNone[sizeof(UNID)] = {};
    if (std::memcmp(&parent, kNone, sizeof parent) == 0) return ZKSUCCESS;  // a main document
    return ZKIWriteParent(note, &parent);
}

uint32_t setProperty(SESSION *session, DOCUMENT *document, uint32_t code, const void *value) {
    switch (code) {
        case ZKDOCUMENT_BOUND:
            return bind(session, document, get32(value));
        case ZKDOCUMENT_NOTE_CLASS: {
            const uint32_t noteClass = get32(value);
            // Accepts a single bit up to 0x800. For 3, 3 & 2 leaves 2, so it is refused; 4 & 3
            // leaves 0, so 4 passes.
            if (noteClass == 0 || noteClass > 0x800 || (noteClass & (noteClass - 1)) != 0)
                return ZKFAIL_ILLEGAL_ENUM;
            const auto platformClass = static_cast<uint16_t>(noteClass);
            if (const VSTATUS status =
                    VSFNoteSetInfo(document->comp.note, VNOTE_INFO_CLASS, &platformClass);
                status != VNOERROR)
                return VERR(status);
            document->comp.modified = 1;
            return ZKSUCCESS;
        }
        case ZKDOCUMENT_PARENT_UNID:
            return setParent(document, value);
        case ZKDOCUMENT_COMPUTE:
            // Nonzero input is stored as 1, and the document is not marked modified.
            document->compute = get32(value) != 0 ? 1 : 0;
            return ZKSUCCESS;
        default:
            // Codes in range without a case above can only be read; the rest are unknown.
            return code >= 1 && code <= kLastCode ? ZKFAIL_READONLY_PROPERTY
                                                  : ZKFAIL_INVALID_PROPERTY;
    }
}

}  // namespace

extern "C" {

ZKSTATUS ZKDocumentGetProperty(ZKHANDLE handle, uint32_t code, void *value) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnDocument(
            handle, value != nullptr,
            [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                // Codes after ZKDOCUMENT_PARENT_UNID need interface version 0x40106 or later. An
                // older session gets the same error as for an unknown code.
                if (code < 1 || code > kLastCode ||
                    (code > ZKDOCUMENT_PARENT_UNID &&
                     session->interfaceVersion < kVersionLaterCodes))
                    return ZKError(ZKFAIL_INVALID_PROPERTY);
                return ZKError(getProperty(session, document, code, value));
            });
    });
}

ZKSTATUS ZKDocumentSetProperty(ZKHANDLE handle, uint32_t code, const void *value) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnDocument(
            handle, value != nullptr,
            [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                return ZKError(setProperty(session, document, code, value));
            });
    });
}

}  // extern "C"
