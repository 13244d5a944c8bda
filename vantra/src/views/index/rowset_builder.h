// Turning the entries of an index, in collation order, into a RowSet: category rows where the
// leading categorised columns change, documents below them, responses below their parents, and
// the totals of each category and of the whole view.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "views/collection.h"
#include "views/design/view_design.h"
#include "views/index/entry_compute.h"
#include "views/index/exact_sum.h"

namespace vantra::views {

// The main document rows of a snapshot in collation order with their keys, for key lookups.
struct KeyedRows {
    std::vector<int32_t> rows;
    std::vector<std::string> keys;
};

// What a category or total row adds up: one exact sum per totalled column and the documents.
struct RowTotals {
    std::vector<ExactSum> sums;
    uint32_t documents = 0;
};
// By row: the category rows and the grand-total row of a view with totals.
using RowTotalsMap = std::unordered_map<int32_t, RowTotals>;

struct Snapshot {
    std::shared_ptr<const RowSet> rows;
    KeyedRows keyed;
    RowTotalsMap totals;
};

// `entries` in collation order.
Snapshot buildSnapshot(const ViewDesign &design, const std::vector<const IndexEntry *> &entries);

// A main document entry whose key, category values and place stayed while other values changed.
struct ValueChange {
    std::string key;
    SharedValues was;
    SharedValues now;
};

// The snapshot `old` with these changes applied: their rows take the new values and the totals
// of the categories above them and of the view are corrected by the difference (`totals` is
// corrected in place). Every block of rows the changes do not touch stays shared with `old`,
// which readers may go on using; `keyed` stays valid for the new snapshot.
std::shared_ptr<const RowSet> patchSnapshot(const ViewDesign &design, const RowSet &old,
                                            const KeyedRows &keyed, RowTotalsMap &totals,
                                            const std::vector<ValueChange> &changes);

}  // namespace vantra::views
