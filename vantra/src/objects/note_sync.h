// Keeping a stored note's objects in step with its items. Every writer of a note row calls
// syncNoteObjects inside its write transaction, right after the row is stored: saving an open
// note, VSFDbCopy, and replication (through loadNoteObjects / storeNoteObjects).
//
// After it, the note owns exactly the objects its items refer to:
//  - an object carried with the note (attached data not stored yet, data copied in from another
//    note or database) is stored under the id the item names;
//  - when the items come from this database, an object already stored is kept when the note owns
//    it, taken over when it belongs to no note (a database object whose item was just appended),
//    and copied when another note owns it (a note copy saved as a new note);
//  - an id held by another note's object gets a fresh id: the item is renumbered in the stored
//    table (and reported, so an open note can follow);
//  - a second item referring to an object the note already keeps gets its own copy;
//  - objects the note owned and no longer refers to are removed.
// A reference to an object that is neither carried nor stored is left as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "objects/object_data.h"
#include "store/sqlite_conn.h"
#include "vantra/vtypes.h"

namespace vantra::objects {

// An item whose object got a new id: its position in the item table and the id.
struct Renumbered {
    std::size_t item = 0;
    uint32_t id = 0;
};

// `items` is the note's stored item table; it is rewritten (and stored again) when an item is
// renumbered. `itemsFromHere`: the items' references name objects of this database. `newRow`: the
// note was just stored in a new row, so it owns nothing yet (note ids are never given twice).
VSTATUS syncNoteObjects(store::Connection &connection, NOTEID note,
                        std::vector<unsigned char> &items, const ObjectSet &carried,
                        bool itemsFromHere, std::vector<Renumbered> *renumbered = nullptr,
                        bool newRow = false);

// ---- Copying stored notes between databases (VSFDbCopy, replication) ----

// Reads the objects a stored note owns, to carry them into another database. Call it in the
// source's transaction that reads the note's row.
VSTATUS loadNoteObjects(store::Connection &source, NOTEID note, ObjectSet &objects);

// Stores them for the note's copy: call it in the destination's write transaction right after the
// row was stored as `note` with the item table `items`. Rows keep their ids and bytes; only an id
// another note of the destination holds (rare: ids are random) is renumbered, in the stored items
// too (`items` is updated). Objects the destination note had before and no longer refers to go.
VSTATUS storeNoteObjects(store::Connection &destination, NOTEID note,
                         std::vector<unsigned char> &items, const ObjectSet &objects);

}  // namespace vantra::objects
