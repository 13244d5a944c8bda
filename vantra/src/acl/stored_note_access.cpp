/*
 * Turns stored rows and store requests into the facts the access checks take, and returns their
 * verdicts. For a store, the database decides between Create and Update, and the owner check of a
 * private design note follows only once that access is granted. An Update is judged by the note as
 * stored, the owner by the items about to be written.
 */
#include "acl/stored_note_access.h"

#include <vector>

#include "store/item_table.h"
#include "vantra/vstatus.h"

namespace vantra::acl {

VSTATUS storedNoteFacts(const store::NoteRow &row, NoteFacts &facts) {
    std::vector<store::StoredItem> items;
    // A malformed table is not an error here: the facts are marked damaged and the access check
    // decides.
    const bool readable = store::readItemTable(row.items, items) == VNOERROR;
    facts = noteFacts(row.noteClass, readable, items,
                      [](const store::StoredItem &item) { return item.value; });
    return VNOERROR;
}

VSTATUS checkStoredNote(const IdentityAccess &who, NoteOperation operation,
                        const store::NoteRow &row) {
    NoteAccessRequest request;
    request.operation = operation;
    VSTATUS st = storedNoteFacts(row, request.note);
    if (st != VNOERROR) return st;
    // Neither Read nor Delete changes the class, so the new class is the stored one.
    request.newClass = row.noteClass;
    return checkNoteAccess(who, request);
}

namespace {

// A private design note is stored only with its owner named, by its owner.
VSTATUS checkStoredOwner(const IdentityAccess &who, const store::StoreRequest &request) {
    if (!isPrivateDesign(request.noteClass)) return VNOERROR;
    std::vector<store::StoredItem> items;
    const bool readable = store::readItemTable(request.items, items) == VNOERROR;
    return checkPrivateOwner(who, noteFacts(request.noteClass, readable, items,
                                            [](const store::StoredItem &item) { return item.value; }));
}

// The access the ACL gives to storing the note, as checkNoteStore describes.
VSTATUS checkAccessToStoreNote(store::Connection &connection, const IdentityAccess &who,
                               const store::StoreRequest &request, store::NoteRow *loaded,
                               bool *unidUnused) {
    NOTEID id = request.id;
    VSTATUS st = VNOERROR;
    bool existing = false;
    // Stays false for a non-zero id, whose universal id is not looked up.
    if (unidUnused != nullptr) *unidUnused = false;
    if (id != 0) {
        existing = true;
    } else {
        bool deleted = false;
        st = store::findNoteByUnid(connection, request.oid.unid, id, deleted);
        if (st != VNOERROR && st != VERR_NOTE_NOT_FOUND) return st;
        // A deletion stub counts as not existing, so the store is a Create, yet its universal id
        // is not unused.
        existing = st == VNOERROR && !deleted;
        if (unidUnused != nullptr) *unidUnused = st == VERR_NOTE_NOT_FOUND;
    }
    NoteAccessRequest check;
    check.newClass = request.noteClass;
    if (!existing) {
        check.operation = NoteOperation::Create;
        check.note.noteClass = request.noteClass;
        return checkNoteAccess(who, check);
    }
    store::NoteRow read;
    // A row found by universal id goes to the local one, so `loaded` is filled only for a non-zero
    // request id.
    store::NoteRow &stored = loaded != nullptr && request.id != 0 ? *loaded : read;
    if ((st = store::loadNoteRow(connection, id, stored)) != VNOERROR) return st;
    if (stored.deleted) return VERR_NOTE_NOT_FOUND;
    // Authors items added by this very save do not count towards the right to make it.
    check.operation = NoteOperation::Update;
    if ((st = storedNoteFacts(stored, check.note)) != VNOERROR) return st;
    return checkNoteAccess(who, check);
}

}  // namespace

VSTATUS checkNoteStore(store::Connection &connection, const IdentityAccess &who,
                       const store::StoreRequest &request, store::NoteRow *loaded,
                       bool *unidUnused) {
    VSTATUS st = checkAccessToStoreNote(connection, who, request, loaded, unidUnused);
    return st == VNOERROR ? checkStoredOwner(who, request) : st;
}

}  // namespace vantra::acl
