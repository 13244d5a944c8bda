// Keeping a view's index: built once and stored in the data database's file, then brought up to
// date by re-evaluating only the notes saved or deleted since the stamp the stored rows hold.
// The stamps are the database's own, so changes made by other processes are seen the same way.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "acl/note_access.h"
#include "store/db_file.h"
#include "views/collection.h"
#include "views/design/view_design.h"
#include "views/index/entry_compute.h"
#include "views/index/rowset_builder.h"

namespace vantra::views {

// What the last open or update did (for tests and tools).
struct IndexStats {
    bool rebuilt = false;    // every note was evaluated afresh
    uint32_t evaluated = 0;  // notes whose entries were computed
    bool stored = false;     // the index was written to the file
    bool patched = false;    // the snapshot took changed values without being built afresh
};

// The index engine's state behind a collection (Collection::engine).
struct IndexState {
    NOTEID viewNoteId = 0;
    ViewDesign design;
    bool loaded = false;  // `entries` hold the index up to `stampKey`
    std::map<std::string, IndexEntry> entries;
    std::unordered_map<NOTEID, std::vector<std::string>> keysOfNote;
    int64_t stampKey = 0;
    // The collection's current snapshot, its main document rows by key and the sums behind its
    // totals, which an update that changes only values patches instead of building afresh.
    std::shared_ptr<const RowSet> snapshot;
    KeyedRows keyed;
    RowTotalsMap totals;
    IndexStats stats;
    // Whom the snapshot is for: the index holds every note, a snapshot only those its reader
    // may read (by class and level, and not hidden by Readers items).
    acl::IdentityAccess reader;
    std::unordered_set<NOTEID> hidden;
};

// Reads the design and brings the stored index up to date as the open flags (VCOLL_OPEN_*) ask;
// `rows` receives the new snapshot.
VSTATUS openIndex(store::DbFile &viewFile, store::DbFile &dataFile, NOTEID viewNoteId,
                  uint16_t flags, IndexState &state, std::shared_ptr<const RowSet> &rows);

// Brings an open index up to date (a changed design rebuilds it). `rows` receives a new
// snapshot when something changed or the ID in use is no longer the one the snapshot was made
// for.
VSTATUS updateIndex(store::DbFile &viewFile, store::DbFile &dataFile, IndexState &state,
                    std::shared_ptr<const RowSet> &rows);

}  // namespace vantra::views
