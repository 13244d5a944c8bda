// Writing what an open or update of a view found into its stored index. The pass that found it
// read the stored index and the changed notes in a read transaction, so writers of other
// processes go on while it loads; here the changes are written in short write transactions.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "store/db_file.h"
#include "views/index/index_engine.h"
#include "views/index/index_tables.h"

namespace vantra::views {

// Computes the entries of the next notes of a build, in a read transaction of its own: the notes
// after note id `after`, a batch at a time; `last` receives the last note id it took, `more`
// false when no note is left.
using BuildBatch = std::function<VSTATUS(store::Connection &connection, NOTEID after,
                                         std::vector<IndexEntry> &out, NOTEID &last, bool &more)>;

struct StoredChanges {
    StoredIndex seen;               // the stored index as the pass read it
    bool reset = false;             // the stored rows are built afresh (by `batch`)
    bool leave = false;             // another writer is building the stored index: leave it to it
    std::vector<NOTEID> dropped;    // notes whose stored rows go
    std::vector<IndexEntry> added;  // rows stored after the drops
    int64_t stampKey = 0;           // the stamp the written rows are up to date with

    bool any() const {
        return !leave && (reset || !dropped.empty() || !added.empty() || stampKey != seen.stampKey);
    }
};

// Writes the changes unless another process wrote the stored index since the pass read it (its
// rows are as good: the next update catches up from the older stamp). A reset is computed by
// `batch`, its rows kept packed and written in collation order, in write transactions of about
// 50 ms each, under a mark that tells readers the rows are not whole yet; the stamp the pass read is
// set last, so whatever changed while the build ran is caught up by the next update. A writer that
// marks the index meanwhile takes the build over and this one leaves it. `state.stats.stored` tells
// whether the rows were written.
VSTATUS writeStoredChanges(store::DbFile &file, IndexState &state, const StoredChanges &changes,
                           const BuildBatch &batch);

}  // namespace vantra::views
