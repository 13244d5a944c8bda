// The access checks of note_access.h applied to notes as the store keeps them: the facts of a
// stored row, and the choice between Create and Update for a note about to be stored. Every call
// runs on the database file's connection inside the caller's transaction (see stored_acl.h).
#pragma once

#include <vector>

#include "acl/note_access.h"
#include "store/item_table.h"
#include "store/note_rows.h"
#include "store/sqlite_conn.h"

namespace vantra::acl {

// The class, Authors and Readers items of a stored row; a malformed item table gives facts
// marked damaged.
VSTATUS storedNoteFacts(const store::NoteRow &row, NoteFacts &facts);

// The same from the class and items already read from the item table: records with `flags`, whose
// value (type word first) `valueOf(item)` gives; `readable` false: the table is malformed.
template <class Items, class ValueOf>
NoteFacts noteFacts(uint16_t noteClass, bool readable, const Items &items, ValueOf &&valueOf) {
    NoteFacts facts;
    facts.noteClass = noteClass;
    facts.damaged = !readable;
    if (readable)
        for (const auto &item : items) facts.addItem(item.flags, valueOf(item));
    return facts;
}

// Checks an operation (Read or Delete) on a stored row, its items loaded.
VSTATUS checkStoredNote(const IdentityAccess &who, NoteOperation operation,
                        const store::NoteRow &row);

// Checks the store of `request` as storeNoteRow will carry it out: Update with the facts of the
// stored note when it exists (its id, or its universal id on a live note, when the id is 0),
// otherwise Create with the new class. An id that names no live note gives VERR_NOTE_NOT_FOUND,
// as storeNoteRow would. The row read for the note of a non-zero id goes to `loaded` when given
// (hand it to storeNoteRow as StoreRequest::loaded, so the row is read once per save), and for an
// id of 0 `unidUnused`, when given, tells whether no row, stub or live, has the universal id
// (hand it on as StoreRequest::unidUnused). A private design note stored must then name the ID
// as its owner (checkPrivateOwner of note_access.h): VERR_NOTE_PRIVATE_OWNER.
VSTATUS checkNoteStore(store::Connection &connection, const IdentityAccess &who,
                       const store::StoreRequest &request, store::NoteRow *loaded = nullptr,
                       bool *unidUnused = nullptr);

}  // namespace vantra::acl
