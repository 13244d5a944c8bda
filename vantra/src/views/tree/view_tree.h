// A view's snapshot as a tree of counted lists: category rows where the leading categorised
// columns change, documents below them in collation order, responses below every appearance of
// their parent, and the grand total last. Built whole from the entries of an index streamed in
// collation order, then kept up to date by taking out and putting in the entries of the
// documents that changed: each change copies the nodes on its path (O(log n) per level) and
// corrects the exact sums above it, so an update costs in proportion to the change, and a copy
// of the tree held by a reader stays as it was. Document rows keep their keys, not their values:
// the index is read by key for those.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "views/design/view_design.h"
#include "views/index/entry_compute.h"
#include "views/index/row_numbers.h"
#include "views/tree/view_nodes.h"

namespace vantra::views::tree {

// What the tree takes from the view's design.
struct TreeShape {
    struct Level {
        uint32_t valueSlot = 0;
        bool descending = false;
    };
    struct Totalled {
        uint32_t valueSlot = 0;
        bool average = false;  // shown per document
    };
    std::vector<Level> categories;  // one per category level
    std::vector<Totalled> totalled;
    bool hasTotals = false;
    std::size_t valueCount = 0;  // summary values of an entry
    static TreeShape of(const ViewDesign &design);
};

// An entry as the tree reads it; the views are valid only during the call.
struct EntryIn {
    const EntryFacts &facts;
    std::span<const std::span<const unsigned char>> values;
};

// The response entries naming a document (by its universal id) as their parent, in collation
// order, among those the snapshot shows.
using ResponsesOf = std::function<VSTATUS(const UNID &parent, std::vector<IndexEntry> &out)>;

class ViewTree {
  public:
    ViewTree() = default;

    // A tree of nodes put together elsewhere (tests).
    static ViewTree assemble(TreeShape shape, NodeList top);

    const TreeShape &shape() const { return shape_; }
    const NodeList &top() const { return top_; }
    uint64_t rowCount() const { return top_.rows(); }
    uint32_t categoryLevels() const { return static_cast<uint32_t>(shape_.categories.size()); }

    // Takes out the main (not response) entry: its row with its responses, the categories it
    // leaves empty, its values and its responses' from the sums above it (the values are those
    // it was put in with). A category whose first document goes shows the next one's value,
    // which `valueOf` reads by its key. False when the tree does not hold the key.
    using ValueOf = std::function<VSTATUS(std::string_view key, uint32_t slot, Value &out)>;
    VSTATUS eraseMain(const IndexEntry &entry, const ValueOf &valueOf, bool &erased);
    // Puts in a main entry with the responses `responsesOf` gives for it.
    VSTATUS insertMain(const IndexEntry &entry, const ResponsesOf &responsesOf);
    // Gives the appearance of a main document with key `key` the responses `responsesOf` gives
    // now, correcting the sums above it.
    VSTATUS refreshResponses(std::string_view key, const UNID &unid,
                             const ResponsesOf &responsesOf);

    // The row of the first main document whose key is not below `key` in collation order;
    // rowCount() when there is none.
    uint64_t lowerBoundMain(std::string_view key) const;

    // The values of a category or total row: its own value and the totals, a bare type word
    // elsewhere.
    RowValues valuesOf(const ViewNode &node) const;
    // The row's note id: documents their own; categories VROW_CATEGORY and totals VROW_TOTAL
    // with their serial.
    static NOTEID noteIdOf(const ViewNode &node);

  private:
    friend class TreeBuilder;
    struct Edit;
    VSTATUS makeThread(const UNID &parent, uint32_t level, const ResponsesOf &responsesOf,
                       ThreadRef &out) const;
    void addEntry(Sums &sums, std::span<const std::span<const unsigned char>> values,
                  int sign) const;
    Sums emptySums() const;
    std::vector<std::string_view> segmentsOf(std::string_view key) const;
    // Carries the edit down the list at category level `level`; `front` tells whether it took
    // place at the front of the list. False in `done` when the document to change is not there.
    VSTATUS apply(NodeList &list, uint32_t level, Edit &edit, bool &front, bool &done);
    VSTATUS run(Edit &edit, bool &done);

    TreeShape shape_;
    NodeList top_;
    uint32_t categorySerial_ = 0;
};

// Builds a tree from the entries of an index: every response first (it keeps their keys and
// totalled values, not their other values), then the main entries in collation order.
class TreeBuilder {
  public:
    explicit TreeBuilder(TreeShape shape);
    ~TreeBuilder();
    TreeBuilder(const TreeBuilder &) = delete;
    TreeBuilder &operator=(const TreeBuilder &) = delete;

    void addResponse(const EntryIn &entry);
    void addMain(const EntryIn &entry);
    ViewTree finish();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantra::views::tree
