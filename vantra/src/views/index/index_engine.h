// Keeping a view's index: built once and stored in the data database's file, then brought up to
// date by re-evaluating only the notes saved or deleted since the stamp the stored rows hold.
// The stamps are the database's own, so changes made by other processes are seen the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "acl/note_access.h"
#include "store/db_file.h"
#include "views/collection.h"
#include "views/design/view_design.h"
#include "views/index/document_source.h"
#include "views/index/entry_compute.h"
#include "views/index/memory_index.h"
#include "views/tree/view_tree.h"

namespace vantra::views {

// What the last open or update did (for tests and tools).
struct IndexStats {
    bool rebuilt = false;    // every note was evaluated afresh
    uint32_t evaluated = 0;  // notes whose entries were computed
    bool stored = false;     // the index was written to the file
    bool patched = false;    // the snapshot was corrected by the changes, not built afresh
    uint32_t elsewhere = 0;  // notes other writers of the stored rows changed since the snapshot
};

// The index engine's state behind a collection (Collection::engine). The index itself is the
// view's stored rows (plus, where they cannot take it, a MemoryIndex); the state keeps no copy of
// its entries.
struct IndexState {
    NOTEID viewNoteId = 0;
    ViewDesign design;
    bool loaded = false;   // the snapshot shows the index up to `stampKey`
    int64_t stampKey = 0;  // the database's stamp the index was brought up to
    // The newest write of the stored rows the snapshot shows (view_log.h); 0 when unknown.
    int64_t pass = 0;
    int64_t viewId = 0;    // the stored index (view_rows) the snapshot reads; 0 when none
    // The notes kept in memory instead of the stored rows (null: the stored rows hold them all).
    std::shared_ptr<const MemoryIndex> memory;
    // The collection's current snapshot, which an update corrects by the changed notes, and
    // what proves its rows are the stored ones.
    std::shared_ptr<const RowSet> snapshot;
    StoredMatch match;
    IndexStats stats;
    // Whom the snapshot is for: the index holds every note, a snapshot only those its reader
    // may read (by class and level, and not hidden by Readers items).
    acl::IdentityAccess reader;
    std::unordered_set<NOTEID> hidden;
};

// The entries the index holds for a note (keys, values and flags), in key order: from the
// MemoryIndex when it decides the note, else from the stored rows through their index on note
// ids. The caller holds a read (or write) transaction on the data database's connection.
VSTATUS storedEntriesOfNote(store::Connection &connection, const IndexState &state, NOTEID noteId,
                            std::vector<IndexEntry> &out);

// Reads the design and brings the stored index up to date as the open flags (VCOLL_OPEN_*) ask;
// `rows` receives the new snapshot.
VSTATUS openIndex(store::DbFile &viewFile, const store::DbFileRef &dataFile, NOTEID viewNoteId,
                  uint16_t flags, IndexState &state, std::shared_ptr<const RowSet> &rows);

// Builds the view's index afresh in memory, leaving the stored rows and their log alone (what
// the tests compare an update with).
VSTATUS buildIndexInMemory(store::DbFile &viewFile, const store::DbFileRef &dataFile,
                           NOTEID viewNoteId, IndexState &state,
                           std::shared_ptr<const RowSet> &rows);

// Brings an open index up to date (a changed design rebuilds it). `rows` receives a new
// snapshot when something changed or the ID in use is no longer the one the snapshot was made
// for.
VSTATUS updateIndex(store::DbFile &viewFile, const store::DbFileRef &dataFile, IndexState &state,
                    std::shared_ptr<const RowSet> &rows);

}  // namespace vantra::views
