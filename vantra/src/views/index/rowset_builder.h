// Turning the entries of an index, given in collation order, into a RowSet: category rows where
// the leading categorised columns change, documents below them, responses below their parents,
// and the totals of each category and of the whole view. The entries are streamed in (from the
// stored rows or the index kept in memory): the snapshot keeps their keys, not their values.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "views/collection.h"
#include "views/design/view_design.h"
#include "views/index/entry_compute.h"
#include "views/index/exact_sum.h"
#include "views/index/row_numbers.h"

namespace vantra::views {

// An entry as the builder reads it; the views are valid only during the call.
struct EntryView : EntryFacts {
    std::span<const std::span<const unsigned char>> values;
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
    RowTotalsMap totals;
};

class SnapshotBuilder {
  public:
    SnapshotBuilder(const ViewDesign &design, std::shared_ptr<const DocumentSource> documents);
    ~SnapshotBuilder();
    SnapshotBuilder(const SnapshotBuilder &) = delete;
    SnapshotBuilder &operator=(const SnapshotBuilder &) = delete;

    // Every response first (it keeps what it needs of them), then the main entries in collation
    // order.
    void addResponse(const EntryView &entry);
    void addMain(const EntryView &entry);
    Snapshot finish();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// A main document entry whose key, category values and place stayed while other values changed.
struct ValueChange {
    std::string key;
    SharedValues was;
    SharedValues now;
};

// The snapshot `old` with these changes applied, reading its documents from `documents`: the
// totals of the categories above their rows and of the view are corrected by the difference
// (`totals` is corrected in place). The document rows hold no values, so every block of rows
// but those of the corrected totals stays shared with `old`, which readers may go on using.
std::shared_ptr<const RowSet> patchSnapshot(const ViewDesign &design, const RowSet &old,
                                            RowTotalsMap &totals,
                                            const std::vector<ValueChange> &changes,
                                            std::shared_ptr<const DocumentSource> documents);

// The main document row with this key; -1 when the snapshot shows none.
int32_t mainRowOfKey(const RowSet &set, std::string_view key);

}  // namespace vantra::views
