// Writing a new form or subform design note from its temporary spec: title, form record, window
// title, body, the table of field names with a placeholder item per field, design letters and
// conflict action. The note is stored only when every step succeeded.
#include <cstring>
#include <string>
#include <vector>

#include "vantra/vcdrecords.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkcomp/compconvert.h"
#include "zkform/body_walk.h"
#include "zkform/form_create.h"
#include "zkmeta/design.h"
#include "zkods/canonical_records.h"
#include "zksess/callframe.h"

namespace {

constexpr uint16_t kWrittenFormRecordBit = 0x0080;
constexpr uint16_t kDisableFx = 0x0800;
constexpr uint16_t kAnonymous = 0x0100;
constexpr uint32_t kFormulaChosen = 0x10;  // ZKHSSUBFORMF_FORMULA
// "$Fields" entries are read up to this many bytes.
constexpr std::size_t kFieldNameMax = 64;

uint32_t writeStatus(VSTATUS status) {
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t setText(VHANDLE note, const char *item, const char *text, uint16_t length) {
    return writeStatus(VSFItemSetText(note, item, text, length));
}

// The compiled window title as "$WindowTitle", when the spec has its text.
uint32_t appendWindowTitle(SESSION *session, VHANDLE note, const FORMSPEC *spec) {
    if (spec->windowTitleText == nullptr || spec->windowTitleText[0] == '\0') return ZKSUCCESS;
    VHANDLE formula = VNULLHANDLE;
    if (const uint32_t status =
            ZKIDesignCompileFormula(session, nullptr, 0, spec->windowTitleText, &formula);
        status != ZKSUCCESS)
        return status;
    uint16_t size = 0;
    VSFFormulaGetSize(formula, &size);
    const void *compiled = OSLockObject(formula);
    const VSTATUS status = compiled != nullptr ? VSFItemAppend(note, 0, "$WindowTitle", 12,
                                                               VTYPE_FORMULA, compiled, size)
                                               : VERR_MEMORY;
    if (compiled != nullptr) OSUnlockObject(formula);
    OSMemFree(formula);
    return writeStatus(status);
}

// The composite's records as the note's "$Body" items. The records are copied: the note is closed
// when the creation ends, so it may not take over memory the caller's composite still reads.
uint32_t appendBody(SESSION *session, VHANDLE note, ZKHANDLE body) {
    COMPOSITE *composite = ZKIFindComposite(session, body);
    if (composite == nullptr) return ZKFAIL_INVALID_COMPOSITE;
    return CompStoreItem(note, composite, "$Body", 0);
}

// ZKFAIL_NESTED_SUBFORM when the body inserts a subform, named or chosen by a formula.
uint32_t refuseInsertedSubforms(VHANDLE note) {
    return ZKIWalkBody(note, [](const ZKICDCURSOR &cursor) -> uint32_t {
        if (cursor.signature != ZKI_SIG_HOTSPOT) return ZKSUCCESS;
        VCDHOTSPOTBEGIN hotspot{};
        if (!zkods::readFixed(cursor.record, cursor.length, ODS_CDHOTSPOTBEGIN, hotspot))
            return ZKFAIL_BAD_FORMAT;
        return hotspot.type == ZKI_HOTSPOT_SUBFORM ? ZKFAIL_NESTED_SUBFORM : ZKSUCCESS;
    });
}

// Stores the note and gives its id; closes it on every path.
uint32_t storeNote(VHANDLE note, uint32_t status, NOTEID *newId) {
    if (status == ZKSUCCESS) status = writeStatus(VSFNoteUpdate(note, 0));
    if (status == ZKSUCCESS && newId != nullptr) VSFNoteGetInfo(note, VNOTE_INFO_ID, newId);
    VSFNoteClose(note);
    return status;
}

// A new note of the form class in the database.
uint32_t createNote(const DATABASE *database, VHANDLE *note) {
    *note = VNULLHANDLE;
    VSTATUS status = VSFNoteCreate(database->vantraHandle, note);
    if (status != VNOERROR) return VERR(status);
    const uint16_t noteClass = VNOTE_CLASS_FORM;
    status = VSFNoteSetInfo(*note, VNOTE_INFO_CLASS, &noteClass);
    if (status != VNOERROR) {
        VSFNoteClose(*note);
        *note = VNULLHANDLE;
    }
    return writeStatus(status);
}

}  // namespace

extern "C" {

uint32_t ZKIFormAppendInfo(VHANDLE note, uint16_t paperColour, uint16_t firstFlags,
                           uint16_t secondFlags) {
    VCDFORM form{};
    form.signature = VCD_SIG_FORM;
    form.length = static_cast<uint8_t>(ODSLength(ODS_CDFORM));
    form.paperColor = paperColour;
    form.flags = firstFlags;
    form.flags2 = secondFlags;
    unsigned char record[sizeof(VCDFORM)];
    unsigned char *at = record;
    zkods::writeRecord(at, ODS_CDFORM, form);
    return writeStatus(VSFItemAppend(note, 0, "$Info", 5, VTYPE_COMPOSITE, record,
                                     static_cast<uint32_t>(at - record)));
}

uint32_t ZKIFormSetDesignFlags(VHANDLE note, const FORMSPEC *spec) {
    char letters[2];
    uint16_t length = 0;
    if ((spec->libraryFlags & ZKFORMF_NO_COMPOSE_MENU) != 0) letters[length++] = 'C';
    if ((spec->libraryFlags & ZKFORMF_NO_QUERY_FORM) != 0) letters[length++] = 'D';
    // Without a letter the item holds one zero byte.
    if (length == 0) letters[length++] = '\0';
    return setText(note, "$Flags", letters, length);
}

uint32_t ZKISubformSetDesignFlags(VHANDLE note, const FORMSPEC *spec) {
    char letters[6] = {'C', 'U', '3'};
    uint16_t length = 3;
    if ((spec->libraryFlags & ZKSUBFORMF_SUBFORM_DIALOG) != 0) letters[length++] = 'A';
    if ((spec->libraryFlags & ZKSUBFORMF_NEW_FORM_PROMPT) != 0) letters[length++] = 'N';
    if ((spec->libraryFlags & ZKSUBFORMF_HIDDEN_R3) != 0) letters[length++] = 'x';
    return setText(note, "$Flags", letters, length);
}

uint32_t ZKIFormSetConflictAction(VHANDLE note, const FORMSPEC *spec) {
    if (spec->conflictAction != 1) return ZKSUCCESS;
    return setText(note, "$ConflictAction", "1", 1);
}

uint32_t _ZKIFormNoteAppendFieldNameTables(SESSION *session, VHANDLE note) {
    // The names are gathered first: the body's values stay locked while they are walked.
    std::vector<std::string> names;
    const uint32_t walked = ZKIWalkBody(note, [&names](const ZKICDCURSOR &cursor) -> uint32_t {
        if (cursor.signature != ZKI_SIG_FIELD && cursor.signature != ZKI_SIG_FIELD_OLD)
            return ZKSUCCESS;
        const char *name = nullptr;
        uint32_t length = 0;
        if (!ZKIFieldRecordName(cursor.signature, cursor.record, cursor.length, &name, &length))
            return ZKFAIL_BAD_FORMAT;
        names.emplace_back(name, strnlen(name, length));
        return ZKSUCCESS;
    });
    if (walked != ZKSUCCESS) return walked;
    for (const std::string &name : names)
        if (const VSTATUS status = VSFItemAppendTextList(note, "$Fields", name.data(),
                                                         static_cast<uint16_t>(name.size()), VTRUE);
            status != VNOERROR)
            return VERR(status);
    const uint32_t duplicate = session->interfaceVersion >= ZKI_VERSION_DUPLICATE_FIELD_NAME
                                   ? ZKFAIL_DUPLICATE_FIELD_NAME
                                   : ZKFAIL_INVALID_FIELD;
    for (const std::string &name : names) {
        const auto length = static_cast<uint16_t>(std::min(name.size(), kFieldNameMax));
        if (length == 0) continue;
        // A name the note already carries (an earlier field's placeholder, or one of the form's
        // own items) cannot be given to a field.
        if (VSFItemInfo(note, name.data(), length, nullptr, nullptr, nullptr, nullptr) == VNOERROR)
            return duplicate;
        if (const VSTATUS status =
                VSFItemAppend(note, VITEM_PLACEHOLDER, name.data(), length, 0, nullptr, 0);
            status != VNOERROR)
            return VERR(status);
    }
    return ZKSUCCESS;
}

uint32_t _ZKIFormCreateFromSpec(SESSION *session, DATABASE *database, const FORMSPEC *spec,
                                ZKHANDLE body, NOTEID *newId) {
    VHANDLE note = VNULLHANDLE;
    if (const uint32_t status = createNote(database, &note); status != ZKSUCCESS) return status;
    const uint32_t oneText = (spec->libraryFlags & ZKFORMF_NO_COMPOSE_MENU) != 0 ? 1 : 0;
    uint32_t status =
        _ZKIDesignNoteSetTitle(session, note, spec->name, spec->menu, spec->cascade, oneText);
    if (status == ZKSUCCESS) {
        auto second = static_cast<uint16_t>(spec->platformFlags >> 16);
        if ((spec->libraryFlags & ZKFORMF_DISABLE_FX) != 0) second |= kDisableFx;
        if ((spec->libraryFlags & ZKFORMF_ANONYMOUS) != 0) second |= kAnonymous;
        const auto first =
            static_cast<uint16_t>((spec->platformFlags & 0xFFFF) | kWrittenFormRecordBit);
        status = ZKIFormAppendInfo(note, spec->background, first, second);
    }
    if (status == ZKSUCCESS) status = appendWindowTitle(session, note, spec);
    if (status == ZKSUCCESS) status = appendBody(session, note, body);
    if (status == ZKSUCCESS) status = _ZKIFormNoteAppendFieldNameTables(session, note);
    if (status == ZKSUCCESS) status = ZKIFormSetDesignFlags(note, spec);
    if (status == ZKSUCCESS) status = ZKIFormSetConflictAction(note, spec);
    return storeNote(note, status, newId);
}

uint32_t _ZKISubformCreateFromSpec(SESSION *session, DATABASE *database, const FORMSPEC *spec,
                                   ZKHANDLE body, NOTEID *newId) {
    VHANDLE note = VNULLHANDLE;
    if (const uint32_t status = createNote(database, &note); status != ZKSUCCESS) return status;
    uint32_t status = _ZKIDesignNoteSetTitle(session, note, spec->name, spec->menu, nullptr, 0);
    if (status == ZKSUCCESS)
        status = ZKIFormAppendInfo(note, ZKCOLOR_WHITE, kWrittenFormRecordBit, 0);
    if (status == ZKSUCCESS) status = appendBody(session, note, body);
    if (status == ZKSUCCESS) status = refuseInsertedSubforms(note);
    if (status == ZKSUCCESS) status = ZKISubformSetDesignFlags(note, spec);
    if (status == ZKSUCCESS) status = _ZKIFormNoteAppendFieldNameTables(session, note);
    return storeNote(note, status, newId);
}

}  // extern "C"
