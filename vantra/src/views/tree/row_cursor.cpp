/*
 * Keeps a stack of frames, one for each level from the top list down to the current row. seek
 * leaves it alone for the same row, advances it for the next one and rebuilds it from the top for
 * others. The accessors read the last frame, so a seek must come first; childRow and childCountOf
 * move the cursor when given a real parent.
 */
#include "views/tree/row_cursor.h"

#include <cassert>

namespace vantra::views::tree {

void RowCursor::moveTo(Frame &frame, std::size_t index) {
    frame.index = index;
    // The leaf is looked up again only when index leaves the cached run.
    if (index < frame.run.first || index >= frame.run.first + frame.run.count)
        frame.run = frame.list->leafAt(index);
}

void RowCursor::descend(uint64_t row) {
    frames_.clear();
    const NodeList *list = &tree_->top();
    uint64_t base = 0;
    int64_t parent = -1;
    for (;;) {
        const NodeList::RowHit hit = list->findRow(row - base);
        Frame frame;
        frame.list = list;
        frame.run = list->leafAt(hit.index);
        frame.index = hit.index;
        frame.firstRow = row - hit.offset;
        frame.parentRow = parent;
        frames_.push_back(frame);
        if (hit.offset == 0) return;
        parent = static_cast<int64_t>(frame.firstRow);
        // Skips the element's own row. With top elements of 3 and 4 rows, row 5 hits the second at
        // offset 2: firstRow is 3, base becomes 4, and row 1 of its children is sought next.
        base = frame.firstRow + 1;
        list = childrenOf(*hit.element);
    }
}

void RowCursor::advance() {
    const Frame &top = frames_.back();
    const NodeList *children = childrenOf(*element(top));
    if (children != nullptr && !children->empty()) {
        Frame frame;
        frame.list = children;
        frame.run = children->leafAt(0);
        frame.firstRow = top.firstRow + 1;
        frame.parentRow = static_cast<int64_t>(top.firstRow);
        // push_back may move the frames and leave top dangling, so top is read before it.
        frames_.push_back(frame);
        return;
    }
    // The next sibling of the row or of the nearest ancestor that has one.
    for (;;) {
        Frame &frame = frames_.back();
        // After a pop this gives the same number, since an ancestor's rows end where its last
        // child's do.
        const uint64_t next = frame.firstRow + element(frame)->rows();
        if (frame.index + 1 < frame.list->size()) {
            moveTo(frame, frame.index + 1);
            frame.firstRow = next;
            return;
        }
        frames_.pop_back();
        assert(!frames_.empty());  // the caller asked for a row within the view
    }
}

void RowCursor::seek(uint64_t row) {
    assert(row < tree_->rowCount());
    if (!frames_.empty()) {
        const uint64_t at = this->row();
        if (row == at) return;
        if (row == at + 1) {
            advance();
            return;
        }
    }
    descend(row);
}

uint32_t RowCursor::childCount() const {
    const NodeList *children = childrenOf(node());
    return children != nullptr ? static_cast<uint32_t>(children->size()) : 0;
}

uint64_t RowCursor::childCountOf(int64_t parent) {
    if (parent < 0) return tree_->top().size();
    seek(static_cast<uint64_t>(parent));
    return childCount();
}

int64_t RowCursor::childRow(int64_t parent, uint64_t k) {
    const NodeList *list = &tree_->top();
    if (parent >= 0) {
        seek(static_cast<uint64_t>(parent));
        list = childrenOf(node());
    }
    if (list == nullptr || k >= list->size()) return -1;
    // The 1 is the parent's own row; for parent -1 it cancels out, leaving rowsBefore(k).
    return parent + 1 + static_cast<int64_t>(list->rowsBefore(k));
}

}  // namespace vantra::views::tree
