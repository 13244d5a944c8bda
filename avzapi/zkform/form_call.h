// What the form and subform calls share: the frame around their cores, and creation from a
// record through a temporary spec.
#pragma once

#include <cstdint>

#include "zkform/formspec.h"
#include "zkmeta/design.h"
#include "zksess/callframe.h"

// Runs a call's core (SESSION * -> status) in the session of the handle and reports its status.
// A failed session lookup is returned unreported.
template <typename Core>
ZKSTATUS ZKIFormCall(ZKHANDLE handle, Core &&core) {
    SESSION *session = nullptr;
    if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
        return status;
    return ZKError(core(session));
}

// The locate calls: the note id of the design note of that name and kind, 0 after a failure.
inline NOTEID ZKIFormLocateCall(ZKHANDLE handle, const char *name, uint32_t kind,
                                uint32_t refusal) {
    SESSION *session = nullptr;
    if (ZKIEnterCallWithHandle(handle, &session) != ZKSUCCESS) return 0;
    NOTEID noteId = 0;
    ZKError(
        ZKIDesignNoteLocate(session, handle, name, VNOTE_CLASS_FORM, kind, 0, refusal, &noteId));
    return noteId;
}

// The copy calls, in the calling thread's session.
inline ZKSTATUS ZKIFormCopyCall(ZKHANDLE source, NOTEID noteId, ZKHANDLE target,
                                const char *newName, NOTEID *newId, uint32_t kind,
                                uint32_t refusal) {
    SESSION *session = nullptr;
    if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
    return ZKError(
        ZKIDesignCopyCall(session, source, noteId, target, newName, newId, kind, 0, refusal));
}

// The create calls' core: the record (null: ZKFAIL_NULL_PARAMETER) made into a temporary spec by
// makeSpec(database, &spec), the note written by write(database, spec), the spec freed.
template <typename Record, typename MakeSpec, typename Write>
uint32_t ZKIFormCreateCore(SESSION *session, ZKHANDLE handle, const Record *record, NOTEID *newId,
                           MakeSpec &&makeSpec, Write &&write) {
    if (record == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (newId != nullptr) *newId = 0;
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIDesignCallStart(session, handle, nullptr, 0, &database);
        status != ZKSUCCESS)
        return status;
    FORMSPEC *spec = nullptr;
    uint32_t status = makeSpec(database, &spec);
    if (status == ZKSUCCESS) status = write(database, spec);
    ClearForm(spec);
    return status;
}
