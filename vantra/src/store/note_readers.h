// Which notes only some names may read. A note with a Readers item (item flag VITEM_READERS)
// naming at least one name is readable only by those names and by the names of its Authors items
// (VITEM_READWRITERS). The store keeps these notes, with the names that may read them, in
//   note_readers(note_id INTEGER PRIMARY KEY, names BLOB NOT NULL) STRICT
// written together with the note's row, so views, searches and note tables find the few
// restricted notes without reading every note's items. `names` holds u16 length + bytes per
// name, little-endian. A file of the first layout gains the table, filled from its notes, when
// it is first opened for writing; a read-only file of that layout is read note by note.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "store/sqlite_conn.h"

namespace vantra::store {

struct RestrictedNote {
    NOTEID id = 0;
    std::vector<std::string> names;  // reader and author names as the items hold them
};

// The names that may read a note with these items; empty when the note has no Readers item
// naming anyone (everyone with Read access may read it). A malformed item table gives one empty
// name, which names nobody.
std::vector<std::string> readerNames(std::span<const unsigned char> itemTable);

// Records the readers of a note just written (or forgets them when it has none), inside the
// caller's write transaction. A note stored in a new row (`replacing` false) has no readers to
// forget: note ids are never given twice, and a note's readers go with it.
// `changed` tells whether a readers' row was written or removed.
VSTATUS recordNoteReaders(Connection &connection, NOTEID id,
                          std::span<const unsigned char> itemTable, bool replacing, bool &changed);

// Forgets the readers of a note that was deleted.
VSTATUS forgetNoteReaders(Connection &connection, NOTEID id);

// Every restricted live note of the database, in note id order.
VSTATUS loadRestrictedNotes(Connection &connection, std::vector<RestrictedNote> &notes);

// True when any live note of the database is restricted.
VSTATUS hasRestrictedNotes(Connection &connection, bool &any);

// The readers of one note; empty when it is not restricted.
VSTATUS loadNoteReaders(Connection &connection, NOTEID id, std::vector<std::string> &names);

// The readers table for a file of the first layout; called when the file is opened for writing.
VSTATUS addReadersTable(Connection &connection);

// The table's schema text for new files.
extern const char *const kReadersTableSchema;

}  // namespace vantra::store
