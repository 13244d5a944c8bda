// Subforms: listing, finding by name, describing, copying, deleting and creating them.
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkform/form_call.h"
#include "zkform/form_create.h"
#include "zkform/formspec.h"
#include "zkmeta/design.h"
#include "zksess/call_boundary.h"

namespace {

// Fills the caller's entry with one subform per call; mode is handed to the shared design walk,
// which is narrowed here to form-class notes of the subform kind. The note id goes back to the
// caller whatever status the walk returns.
uint32_t listSubforms(SESSION *session, ZKHANDLE handle, uint32_t mode, ZKSUBFORMSUMMARY *entry) {
    DATABASE *database = nullptr;
    if (const uint32_t status =
            ZKIDesignCallStart(session, handle, entry, sizeof *entry, &database);
        status != ZKSUCCESS)
        return status;
    // The walk works on the caller's own name and menuName through this group, so only the note id
    // has to be copied back afterwards.
    ZKIDESIGNLISTENTRY group{entry->name, entry->menuName, nullptr, 0, 0};
    const uint32_t status = ZKIDesignListWalk(database, ZKI_LIST_SUBFORMS, VNOTE_CLASS_FORM,
                                              ZKIDESIGN_SUBFORM, mode, &group);
    entry->noteId = group.noteId;
    return status;
}

// Resolves the note id to a FORMSPEC first and fills the caller's record from that, so the note's
// items are not read here. Either step's failure status is returned as it is.
uint32_t fetchSubform(SESSION *session, ZKHANDLE handle, NOTEID noteId, ZKSUBFORM *subform) {
    DATABASE *database = nullptr;
    if (const uint32_t status =
            ZKIDesignCallStart(session, handle, subform, sizeof *subform, &database);
        status != ZKSUCCESS)
        return status;
    FORMSPEC *spec = nullptr;
    if (const uint32_t status = ZKISubformGetSpec(database, noteId, &spec); status != ZKSUCCESS)
        return status;
    return ZKISubformGetSUBFORMFromSpec(spec, subform);
}

// Deletes in a fixed order: check the kind, delete the note, then tell the database's cached
// design information. There is no record to fill, hence the null pointer and zero size at the call
// start.
uint32_t deleteSubform(SESSION *session, ZKHANDLE handle, NOTEID noteId) {
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIDesignCallStart(session, handle, nullptr, 0, &database);
        status != ZKSUCCESS)
        return status;
    // Without this check the id of an ordinary form or of a document would reach the note deletion
    // below, which takes any note id it is given.
    if (const uint32_t status =
            ZKIDesignNoteCheckKind(database, noteId, ZKIDESIGN_SUBFORM, ZKFAIL_INVALID_SUBFORM);
        status != ZKSUCCESS)
        return status;
    if (const VSTATUS status = VSFNoteDelete(database->vantraHandle, noteId, 0); status != VNOERROR)
        return VERR(status);
    // Reached only once the note is really gone; marking earlier would make the library treat a
    // subform as deleted although its deletion had failed.
    ZKIDbInfoMarkDeleted(database->dbInfo, ZKI_SPEC_FORM, noteId);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// Form-class notes hold forms and subforms alike, so the search needs the kind as well as the
// class; the failure code passed along makes a miss read as a subform error.
uint32_t _ZKISubformLocateByName(const DATABASE *database, const char *name, NOTEID *noteId) {
    return ZKIDesignNoteFind(database, name, VNOTE_CLASS_FORM, ZKIDESIGN_SUBFORM, 0,
                             ZKFAIL_INVALID_SUBFORM, noteId);
}

ZKSTATUS ZKSubformList(ZKHANDLE handle, uint32_t mode, ZKSUBFORMSUMMARY *entry) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIFormCall(
            handle, [&](SESSION *session) { return listSubforms(session, handle, mode, entry); });
    });
}

// Returns the id itself instead of a status, which is why it runs in the value boundary while its
// neighbours use the call boundary.
NOTEID ZKSubformLocateByName(ZKHANDLE handle, const char *name) {
    return ZKIValueBoundary([&]() -> NOTEID {
        return ZKIFormLocateCall(handle, name, ZKIDESIGN_SUBFORM, ZKFAIL_INVALID_SUBFORM);
    });
}

ZKSTATUS ZKSubformFetch(ZKHANDLE handle, NOTEID noteId, ZKSUBFORM *subform) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIFormCall(handle, [&](SESSION *session) {
            return fetchSubform(session, handle, noteId, subform);
        });
    });
}

ZKSTATUS ZKSubformCopy(ZKHANDLE source, NOTEID noteId, ZKHANDLE target, const char *newName,
                       NOTEID *newId) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIFormCopyCall(source, noteId, target, newName, newId, ZKIDESIGN_SUBFORM,
                               ZKFAIL_INVALID_SUBFORM);
    });
}

ZKSTATUS ZKSubformDelete(ZKHANDLE handle, NOTEID noteId) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIFormCall(
            handle, [&](SESSION *session) { return deleteSubform(session, handle, noteId); });
    });
}

ZKSTATUS ZKSubformCreate(ZKHANDLE handle, ZKSUBFORM *subform, ZKHANDLE body, NOTEID *newId) {
    return ZKICallBoundary([&]() -> uint32_t {
        // Creation is split into two callbacks: the first turns the caller's description into a
        // spec, the second writes the note from that spec and the body. The shared core hands both
        // the database, so only session, description, body and newId are captured.
        return ZKIFormCall(handle, [&](SESSION *session) {
            return ZKIFormCreateCore(
                session, handle, subform, newId,
                [&](DATABASE *database, FORMSPEC **spec) {
                    return _ZKISubformCreateSpec(session, database, subform, spec);
                },
                [&](DATABASE *database, const FORMSPEC *spec) {
                    return _ZKISubformCreateFromSpec(session, database, spec, body, newId);
                });
        });
    });
}

}  // extern "C"
