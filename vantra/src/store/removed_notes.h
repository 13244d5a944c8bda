// Notes removed without a deletion stub leave no row for the modification index to find. The
// store logs each with the stamp key of its removal, so the indexes kept beside the notes (full
// text, views) drop the notes removed since their last run without comparing every note they
// hold with the notes table:
//   removed_notes(note_id INTEGER PRIMARY KEY, stamp_key INTEGER NOT NULL) STRICT
// with an index on stamp_key. A file gains the log with its first removal, or when an index that
// relies on it makes it; note ids are never given twice, so an entry stays true.
#pragma once

#include <cstdint>
#include <vector>

#include "store/sqlite_conn.h"

namespace vantra::store {

// Makes the log when the file has none (inside the caller's write transaction).
VSTATUS ensureRemovedNotesLog(Connection &connection);

// Logs a note removed without a stub (inside the caller's write transaction).
VSTATUS logRemovedNote(Connection &connection, NOTEID id, int64_t stampKey);

// The notes removed after `sinceKey`, in removal order. `logged` false when the file has no log:
// removals made before it existed are not known.
VSTATUS removedNotesSince(Connection &connection, int64_t sinceKey, bool &logged,
                          std::vector<NOTEID> &ids);

}  // namespace vantra::store
