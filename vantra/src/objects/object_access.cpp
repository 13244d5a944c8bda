/*
 * Turns an object check into a note check for the ID in use: against the owner's stored row when
 * the object has one, otherwise against a request that carries just the object's class.
 */
#include "objects/object_access.h"

#include "acl/stored_acl.h"
#include "acl/stored_note_access.h"
#include "store/note_rows.h"
#include "vantra/vstatus.h"

namespace vantra::objects {

VSTATUS checkObjectAccess(store::Connection &connection, const ObjectInfo &info, bool write) {
    acl::IdentityAccess who;
    VSTATUS st = acl::identityAccess(connection, who);
    if (st != VNOERROR) return st;
    if (!info.owner) {
        acl::NoteAccessRequest request;
        request.operation = write ? acl::NoteOperation::Create : acl::NoteOperation::Read;
        request.note.noteClass = info.objectClass;
        return acl::checkNoteAccess(who, request);
    }
    store::NoteRow row;
    st = store::loadNoteRow(connection, *info.owner, row);
    // A row marked deleted counts as missing and skips the access check, so the last line reports
    // its object as not found.
    if (st == VNOERROR && row.deleted) st = VERR_NOTE_NOT_FOUND;
    if (st == VNOERROR)
        st = acl::checkStoredNote(
            who, write ? acl::NoteOperation::Update : acl::NoteOperation::Read, row);
    return st == VERR_NOTE_NOT_FOUND ? VERR_OBJECT_NOT_FOUND : st;
}

}  // namespace vantra::objects
