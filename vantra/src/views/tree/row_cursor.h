// Reading a view tree by row number (the rows in view order, a pre-order walk): a cursor finds a
// row by descending the counted lists in O(depth × log n), and reaches the row after the one it
// stands on in O(1) amortised, so reading every entry costs no more than a scan.
#pragma once

#include <cstdint>
#include <vector>

#include "views/tree/view_tree.h"

namespace vantra::views::tree {

class RowCursor {
  public:
    explicit RowCursor(const ViewTree &tree) : tree_(&tree) {}

    // Stands on row `row` (< rowCount()).
    void seek(uint64_t row);

    uint64_t row() const { return frames_.back().firstRow; }
    const ViewNode &node() const { return *element(frames_.back()); }
    // The row of the parent; -1 at the top level.
    int64_t parentRow() const { return frames_.back().parentRow; }
    uint16_t level() const { return static_cast<uint16_t>(frames_.size() - 1); }
    // 1-based place among its siblings, and their number (itself included).
    uint32_t place() const { return placeAt(level()); }
    // The 1-based place of the row's ancestor at `level` (its own place at its level).
    uint32_t placeAt(uint16_t level) const {
        return static_cast<uint32_t>(frames_[level].index + 1);
    }
    uint32_t siblingCount() const { return static_cast<uint32_t>(frames_.back().list->size()); }
    uint32_t childCount() const;
    uint32_t descendantCount() const { return static_cast<uint32_t>(node().rows() - 1); }

    // The row of child k (0-based) of row `parent` (-1: the top level); -1 when there is none.
    int64_t childRow(int64_t parent, uint64_t k);
    // The number of children of row `parent` (-1: the top level).
    uint64_t childCountOf(int64_t parent);

  private:
    struct Frame {
        const NodeList *list = nullptr;
        NodeList::LeafRun run;
        std::size_t index = 0;
        uint64_t firstRow = 0;  // the row of the element at `index`
        int64_t parentRow = -1;
    };
    static const ViewNode *element(const Frame &frame) {
        return frame.run.items[frame.index - frame.run.first].get();
    }
    static void moveTo(Frame &frame, std::size_t index);
    void descend(uint64_t row);
    void advance();

    const ViewTree *tree_;
    std::vector<Frame> frames_;
};

}  // namespace vantra::views::tree
