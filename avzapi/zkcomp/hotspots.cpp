// ZKCompositeInsertPopup, ZKCompositeInsertButton and ZKCompositeInsertSubform: the record groups
// of hotspots (a hotspot begin, the content, a hotspot end) inserted into a composite.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "vantra/vnote.h"
#include "zkcomp/cdrecord.h"
#include "zkcomp/composite_copy.h"
#include "zkcomp/composite_records.h"
#include "zkcomp/document_seam.h"
#include "zkconv/types/valuetypes.h"
#include "zkdbase/database.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

// The kind is stored in the hotspot begin and tells these groups apart, since all of them open and
// close with the same two record types.
constexpr uint32_t kPopup = 1;
constexpr uint32_t kButton = 3;
constexpr uint32_t kSubform = 14;

// The record positions of a group: before record n, n + 1, n + 2, or all 0 to append.
uint32_t at(uint32_t position, uint32_t step) {
    // 0 must stay 0: adding the step would turn an append into an insertion before record 1 or 2.
    // For position 2 the steps give 2, 3 and 4, because each inserted record pushes the old record
    // 2 one place on.
    return position == 0 ? 0 : position + step;
}

// Inserts the records of a group in order; the first failure is reported and ends it (records
// inserted before it stay).
uint32_t insertGroup(SESSION *session, COMPOSITE *c, uint32_t position,
                     std::initializer_list<std::pair<uint32_t, void *>> records) {
    uint32_t step = 0;
    // The structures are untyped, so each pointer must fit its record type; a hotspot end takes
    // null.
    for (const auto &[type, structure] : records) {
        const uint32_t status =
            ZKICDRecordInsertCore(session, c, at(position, step++), type, structure);
        // The failure is reported here, so callers pass the status on without calling ZKError
        // again.
        if (status != ZKSUCCESS) return ZKError(status);
    }
    return ZKSUCCESS;
}

ZKCDHOTSPOT hotspot(uint32_t kind, uint32_t flags, const char *text) {
    // The structure borrows the text, which must stay valid until the record is inserted. The
    // length leaves out the terminating zero: "help" gives 4. `text` must not be null, which the
    // exported functions check first.
    return ZKCDHOTSPOT{kind, flags, static_cast<uint32_t>(std::strlen(text)),
                       const_cast<char *>(text)};
}

// A composite (not handed out) over a heap copy of the subform's "$Body" records.
uint32_t readSubformBody(DATABASE *database, NOTEID noteId, COMPOSITE *body) {
    VHANDLE note = VNULLHANDLE;
    const VSTATUS st = VSFNoteOpen(database->vantraHandle, noteId, 0, &note);
    // The platform's status is cut to its low 14 bits and returned unreported; mergeSubform
    // reports it.
    if (st != VNOERROR) return st & 0x3FFFu;
    COMPOSITE inPlace{};
    uint32_t status = ZKICompSegmentsFromItems(note, "$Body", &inPlace.segments);
    // The records are copied while the note is still open, so the body can outlive VSFNoteClose.
    if (status == ZKSUCCESS) status = ZKICompCopySegments(&inPlace, &body->segments);
    // Reached after a failure too, so the segments and the note are released on either outcome.
    ZKICompFreeSegments(inPlace.segments);
    VSFNoteClose(note);
    return status;
}

// A named subform's body, closed by a hotspot end, merged in before record `position`.
uint32_t mergeSubform(SESSION *session, COMPOSITE *c, uint32_t position, const char *name) {
    DATABASE *database = c->document != nullptr ? c->document->database : nullptr;
    // A composite without a document has no database to search. The hotspot begin is already
    // inserted by then and stays.
    if (database == nullptr) return ZKError(ZKFAIL_INVALID_DATABASE);
    NOTEID subformId = 0;
    bool hiddenR3 = false;
    uint32_t status = ZKISubformLookup(session, database, name, &subformId, &hiddenR3);
    if (status == ZKFAIL_NOT_FOUND) status = ZKFAIL_INVALID_SUBFORM;
    if (status != ZKSUCCESS) return ZKError(status);
    // The begin occupies `position`, so whatever follows goes one further, or to the end for 0.
    if (hiddenR3) return insertGroup(session, c, at(position, 1), {{ZKI_CD_HOTSPOT_END, nullptr}});
    // The body is read from the design note itself, so no option of the database changes.
    COMPOSITE body{};
    status = readSubformBody(database, subformId, &body);
    if (status == ZKSUCCESS) {
        // The end is attached to the body before the merge, so both go in together. If making it
        // fails, nothing of the body has reached the composite.
        COMPSEGMENT *end = nullptr;
        status = _CompCreate(session, &body, ZKI_CD_HOTSPOT_END, nullptr, &end);
        if (status == ZKSUCCESS) {
            // `tail` points at the link to fill, not at a segment, so an empty body needs no case
            // of its own: the end then becomes its first segment.
            COMPSEGMENT **tail = &body.segments;
            while (*tail != nullptr) tail = &(*tail)->next;
            *tail = end;
        }
    }
    // The merge's status is passed on as it is; only failures before it are reported here.
    if (status == ZKSUCCESS)
        status = ZKICompositeMergeCore(session, c, at(position, 1), &body);
    else
        status = ZKError(status);
    // Runs on success and failure alike, and also frees what a failed step left in the body.
    ZKICompFreeSegments(body.segments);
    return status;
}

}  // namespace

extern "C" {

ZKSTATUS ZKCompositeInsertPopup(ZKHANDLE composite, uint32_t position, ZKCDTEXT *text,
                                const char *popup, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompositeCall call(composite);
        if (!call) return call.status();
        // Null arguments are refused before the composite is looked up, so they win over a bad
        // handle.
        if (text == nullptr || popup == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        COMPOSITE *c = call.find();
        if (c == nullptr) return call.status();
        SESSION *session = call.session();
        // Other bits are dropped before the test: border with 0x100 passes as border alone, while
        // 0x8 becomes 0 and fails before any record is inserted.
        flags &= ZKPOPUPF_BORDER | ZKPOPUPF_FORMULA;
        if (flags == 0) return ZKError(ZKFAIL_NO_ACTION);
        ZKCDHOTSPOT begin = hotspot(kPopup, flags, popup);
        return insertGroup(
            session, c, position,
            {{ZKI_CD_HOTSPOT, &begin}, {ZKI_CD_TEXT, text}, {ZKI_CD_HOTSPOT_END, nullptr}});
    });
}

ZKSTATUS ZKCompositeInsertButton(ZKHANDLE composite, uint32_t position, ZKCDBUTTON *button,
                                 const char *formula) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompositeCall call(composite);
        if (!call) return call.status();
        if (button == nullptr || formula == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        COMPOSITE *c = call.find();
        if (c == nullptr) return call.status();
        SESSION *session = call.session();
        ZKCDHOTSPOT begin = hotspot(kButton, 0, formula);
        // Font and text are adjusted in a copy, so the caller's structure stays unchanged.
        ZKCDBUTTON copy = *button;
        // Clears font bits that do not belong: 0x0140000A is stored as 0x0100000A.
        CheckFont(&copy.font);
        // An empty label is treated like a missing one, and the length is then forced to 0, so a
        // leftover text_length cannot go with a null text.
        if (copy.text != nullptr && copy.text[0] == '\0') copy.text = nullptr;
        if (copy.text == nullptr) copy.text_length = 0;
        return insertGroup(
            session, c, position,
            {{ZKI_CD_HOTSPOT, &begin}, {ZKI_CD_BUTTON, &copy}, {ZKI_CD_HOTSPOT_END, nullptr}});
    });
}

ZKSTATUS ZKCompositeInsertSubform(ZKHANDLE composite, uint32_t position, uint32_t flags,
                                  const char *subform) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompositeCall call(composite);
        if (!call) return call.status();
        if (subform == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        COMPOSITE *c = call.find();
        if (c == nullptr) return call.status();
        SESSION *session = call.session();
        ZKCDHOTSPOT begin = hotspot(kSubform, flags & ZKHSSUBFORMF_FORMULA, subform);
        // The begin goes in alone, before the name is looked up, so an unknown subform leaves it
        // in the composite.
        const uint32_t status = insertGroup(session, c, position, {{ZKI_CD_HOTSPOT, &begin}});
        if (status != ZKSUCCESS) return status;
        // A formula's text is not looked up as a name, so the hotspot is closed at once with
        // nothing between.
        if ((flags & ZKHSSUBFORMF_FORMULA) != 0)
            return insertGroup(session, c, at(position, 1), {{ZKI_CD_HOTSPOT_END, nullptr}});
        return mergeSubform(session, c, position, subform);
    });
}

}  // extern "C"
