// Turning the entries of an index, in collation order, into a RowSet: category rows where the
// leading categorised columns change, documents below them, responses below their parents, and
// the totals of each category and of the whole view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "views/collection.h"
#include "views/design/view_design.h"
#include "views/index/entry_compute.h"

namespace vantra::views {

// The main document rows of a snapshot in collation order with their keys, for key lookups.
struct KeyedRows {
    std::vector<int32_t> rows;
    std::vector<std::string> keys;
};

struct Snapshot {
    std::shared_ptr<const RowSet> rows;
    KeyedRows keyed;
};

// `entries` in collation order.
Snapshot buildSnapshot(const ViewDesign &design, const std::vector<const IndexEntry *> &entries);

}  // namespace vantra::views
