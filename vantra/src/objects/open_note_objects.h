// Objects seen from open notes: reading an object through a note, and carrying object data along
// when an item or a whole note goes to another note or database. The callers hold the notes'
// mutexes; the database connections are taken one at a time, never two at once.
#pragma once

#include <cstdint>
#include <vector>

#include "note/note.h"
#include "objects/note_sync.h"

namespace vantra::objects {

// The object `id` as the note sees it: data the note carries, else the stored object of its
// database when that belongs to this note or to no note (a new note, id 0, may read any: a copy
// not saved yet still names its original's objects). VERR_OBJECT_NOT_FOUND otherwise.
VSTATUS readNoteObject(note::Note &note, uint32_t id, ObjectRow &row);

// Whether the note may refer to object `id` (as readNoteObject, without reading the data).
VSTATUS checkNoteObject(note::Note &note, uint32_t id);

// An object id for new data the note will carry: free in its database, not named by the note.
VSTATUS newCarriedId(note::Note &note, uint32_t &id);

// VSFItemCopy: when `value` (a copy of the source item's value) refers to an object, the object's
// data is carried by `destination` under a fresh id, and `value` is renumbered to it. Each copy
// of an object item has data of its own. Other values are left alone.
VSTATUS carryItemObject(note::Note &source, note::Note &destination,
                        std::vector<unsigned char> &value);

// Before a note moves to another database: the stored objects its items refer to are read into
// the data it carries, so its next save there stores them.
VSTATUS carryStoredObjects(note::Note &note);

// After a save stored the note: the items renumbered by it follow, and nothing is carried any
// more.
void noteObjectsSaved(note::Note &note, const std::vector<Renumbered> &renumbered);

}  // namespace vantra::objects
