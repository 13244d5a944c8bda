// Bringing a view tree up to date with the documents one update changed: their old entries come
// out, their new ones go in, and every document whose responses changed below it takes its
// thread afresh at each of its appearances.
#pragma once

#include <functional>
#include <vector>

#include "views/index/entry_compute.h"
#include "views/tree/view_tree.h"

namespace vantra::views::tree {

// The index as it is after the change, among the entries the snapshot shows.
struct IndexLookup {
    // The entries of the note with this universal id.
    std::function<VSTATUS(const UNID &, std::vector<IndexEntry> &)> entriesOf;
    ResponsesOf responsesOf;
    // The value in `slot` of the entry stored under `key`.
    ViewTree::ValueOf valueOf;
};

// `removed`: every entry the changed notes had in the tree; `added`: every entry they have now
// (both among those the snapshot shows).
VSTATUS applyChanges(ViewTree &tree, const std::vector<IndexEntry> &removed,
                     const std::vector<IndexEntry> &added, const IndexLookup &now);

}  // namespace vantra::views::tree
