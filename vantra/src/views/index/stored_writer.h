// Writing what an open or update of a view found into its stored index. The pass that found it
// read the stored index and the changed notes in a read transaction, so writers of other
// processes go on while it loads; here the changes are written in short write transactions.
#pragma once

#include <cstdint>
#include <vector>

#include "store/db_file.h"
#include "views/index/index_engine.h"
#include "views/index/index_tables.h"

namespace vantra::views {

struct StoredChanges {
    StoredIndex seen;               // the stored index as the pass read it
    bool reset = false;             // the stored rows are replaced by every entry in memory
    bool leave = false;             // another writer is building the stored index: leave it to it
    std::vector<NOTEID> dropped;    // notes whose stored rows go
    std::vector<IndexEntry> added;  // rows stored after the drops
    int64_t stampKey = 0;           // the stamp the written rows are up to date with

    bool any() const {
        return !leave && (reset || !dropped.empty() || !added.empty() || stampKey != seen.stampKey);
    }
};

// Writes the changes unless another process wrote the stored index since the pass read it (its
// rows are as good: the next update catches up from the older stamp). A reset is written in
// batches, each in its own transaction, under a mark that tells readers the rows are not whole
// yet; a writer that marks the index meanwhile takes the build over and this one leaves it.
// `state.stats.stored` tells whether the rows were written.
VSTATUS writeStoredChanges(store::DbFile &file, IndexState &state, const StoredChanges &changes);

}  // namespace vantra::views
