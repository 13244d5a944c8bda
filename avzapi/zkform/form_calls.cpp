// Forms: listing, finding by name, describing, copying, deleting and creating them.
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkform/form_call.h"
#include "zkform/form_create.h"
#include "zkform/form_older.h"
#include "zkform/formspec.h"
#include "zkmeta/design.h"
#include "zksess/call_boundary.h"
#include "zksess/unit_hooks.h"
#include "zktext/kmbcs_split.h"

namespace {

// Callers before this interface version have shorter names in their list entries.
constexpr uint32_t kVersionLongNames = 0x20306;

// The list entry of callers before kVersionLongNames.
struct ZKIFORMSUMMARYOLD {
    // This is the memory layout of those callers: 8 bytes for the two numbers, then 66 + 33 + 33,
    // in all 140. Moving or widening a member would make listForms write to the wrong places in
    // their entries.
    uint32_t noteId;
    uint32_t hidden;
    char name[66];
    char menuName[33];
    char cascadeName[33];
};

// Tells whether the caller's ZKFORM has the older layout. ZKFormCreate makes the same comparison
// on its own, so the two must change together.
bool olderRecord(const SESSION *session) {
    return session->interfaceVersion < ZKI_VERSION_FORM_RECORD;
}

// One step of the form listing into the caller's entry of either layout.
uint32_t listForms(SESSION *session, ZKHANDLE handle, uint32_t mode, ZKFORMSUMMARY *entry) {
    // The summary layout changed at a different interface version than the form record, so
    // olderRecord cannot be used here.
    const bool shortNames = session->interfaceVersion < kVersionLongNames;
    DATABASE *database = nullptr;
    // The size must be that of the caller's own layout, since an older caller's entry ends after
    // 140 bytes.
    const std::size_t size = shortNames ? sizeof(ZKIFORMSUMMARYOLD) : sizeof(ZKFORMSUMMARY);
    if (const uint32_t status = ZKIDesignCallStart(session, handle, entry, size, &database);
        status != ZKSUCCESS)
        return status;
    // Starts zeroed, so an older caller gets empty texts and zeros for whatever the walk leaves
    // unset.
    ZKFORMSUMMARY whole{};
    ZKFORMSUMMARY *into = shortNames ? &whole : entry;
    // The walk gets pointers to the three text buffers and fills them in place. The note id and
    // kind are held in group itself and have to be copied out afterwards.
    ZKIDESIGNLISTENTRY group{into->name, into->menuName, into->cascadeName, 0, 0};
    // The status is held back until the end, so the entry's id and hidden mark, and the whole
    // older entry, are set after a failed walk too.
    const uint32_t status =
        ZKIDesignListWalk(database, ZKI_LIST_FORMS, VNOTE_CLASS_FORM, ZKIDESIGN_FORM, mode, &group);
    into->noteId = group.noteId;
    into->hidden = (group.kind & ZKIDESIGN_HIDDEN) != 0 ? 1 : 0;
    if (shortNames) {
        auto *old = reinterpret_cast<ZKIFORMSUMMARYOLD *>(entry);
        old->noteId = whole.noteId;
        old->hidden = whole.hidden;
        // Each limit is one less than the buffer, which leaves room for the NUL: a name of 100
        // characters arrives as its first 65.
        ZKICopyTextCut(old->name, whole.name, sizeof old->name - 1);
        ZKICopyTextCut(old->menuName, whole.menuName, sizeof old->menuName - 1);
        ZKICopyTextCut(old->cascadeName, whole.cascadeName, sizeof old->cascadeName - 1);
    }
    return status;
}

uint32_t fetchForm(SESSION *session, ZKHANDLE handle, NOTEID noteId, ZKFORM *form) {
    if (form == nullptr) return ZKFAIL_NULL_PARAMETER;
    // The same answer picks the size and the converter below. If they disagreed, the converter
    // would fill a record of another length than the one announced.
    const bool older = olderRecord(session);
    const std::size_t size = older ? BCKWFormOldSize(session->interfaceVersion) : sizeof *form;
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIDesignCallStart(session, handle, form, size, &database);
        status != ZKSUCCESS)
        return status;
    // Unlike the temporary spec in ZKIFormCreateCore, this one is not cleared here: it stays kept
    // for later calls of the session.
    FORMSPEC *spec = nullptr;
    if (const uint32_t status = _ZKIFormGetSpec(session, database, noteId, nullptr, &spec);
        status != ZKSUCCESS)
        return status;
    if (older)
        return BCKWFormGetOldFORMFromSpec(session->interfaceVersion, spec, form,
                                          database->options.fetchDesignFormula);
    return ZKIFormGetFORMFromSpec(spec, form);
}

// All refusals come before the note is deleted, because nothing here could bring it back.
uint32_t deleteForm(SESSION *session, ZKHANDLE handle, NOTEID noteId) {
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIDesignCallStart(session, handle, nullptr, 0, &database);
        status != ZKSUCCESS)
        return status;
    // Subforms share the form class, so this deletes them as well.
    if (const uint32_t status =
            ZKIDesignNoteCheckClass(database, noteId, VNOTE_CLASS_FORM, ZKFAIL_INVALID_FORM);
        status != ZKSUCCESS)
        return status;
    if (ZKIHookIndexBoundToForm(session, database, noteId)) return ZKFAIL_ACTIVE_RESULT;
    if (const VSTATUS status = VSFNoteDelete(database->vantraHandle, noteId, 0); status != VNOERROR)
        return VERR(status);
    // Marked only once the note is gone. Without the mark a spec read earlier could still answer
    // for the deleted form; marking before a deletion that fails would hide a form that exists.
    ZKIDbInfoMarkDeleted(database->dbInfo, ZKI_SPEC_FORM, noteId);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// For callers inside the library that hold the database already: it returns the status without
// reporting it through ZKError.
uint32_t _ZKIFormLocateByName(const DATABASE *database, const char *name, NOTEID *noteId) {
    return ZKIDesignNoteFind(database, name, VNOTE_CLASS_FORM, ZKIDESIGN_FORM, 0,
                             ZKFAIL_INVALID_FORM, noteId);
}

ZKSTATUS ZKFormList(ZKHANDLE handle, uint32_t mode, ZKFORMSUMMARY *entry) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIFormCall(
            handle, [&](SESSION *session) { return listForms(session, handle, mode, entry); });
    });
}

// The result is the note id itself, so 0 stands for failure and the reason has to be fetched from
// the session's error.
NOTEID ZKFormLocateByName(ZKHANDLE handle, const char *name) {
    return ZKIValueBoundary([&]() -> NOTEID {
        return ZKIFormLocateCall(handle, name, ZKIDESIGN_FORM, ZKFAIL_INVALID_FORM);
    });
}

ZKSTATUS ZKFormFetch(ZKHANDLE handle, NOTEID noteId, ZKFORM *form) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIFormCall(
            handle, [&](SESSION *session) { return fetchForm(session, handle, noteId, form); });
    });
}

ZKSTATUS ZKFormCopy(ZKHANDLE source, NOTEID noteId, ZKHANDLE target, const char *newName,
                    NOTEID *newId) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIFormCopyCall(source, noteId, target, newName, newId, ZKIDESIGN_FORM,
                               ZKFAIL_INVALID_FORM);
    });
}

ZKSTATUS ZKFormDelete(ZKHANDLE handle, NOTEID noteId) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIFormCall(handle,
                           [&](SESSION *session) { return deleteForm(session, handle, noteId); });
    });
}

// For older callers `form` points to a record of the older layout, so no member may be read before
// the version has chosen the converter. ZKIFormCreateCore sets newId to 0 first, which is what a
// refused creation leaves there.
ZKSTATUS ZKFormCreate(ZKHANDLE handle, ZKFORM *form, ZKHANDLE body, NOTEID *newId) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIFormCall(handle, [&](SESSION *session) {
            const uint32_t version = session->interfaceVersion;
            return ZKIFormCreateCore(
                session, handle, form, newId,
                [&](DATABASE *database, FORMSPEC **spec) {
                    return version < ZKI_VERSION_FORM_RECORD
                               ? BCKWFormCreateSpecFromOld(session, version, database, form, spec)
                               : _ZKIFormCreateSpec(session, database, form, spec);
                },
                [&](DATABASE *database, const FORMSPEC *spec) {
                    return _ZKIFormCreateFromSpec(session, database, spec, body, newId);
                });
        });
    });
}

}  // extern "C"
