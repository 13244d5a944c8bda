// Rows of a snapshot as the navigation reads them, filled from where a cursor stands in the tree.
#include <algorithm>

#include "views/collection.h"

namespace vantra::views {
namespace {

// Fills `row` from where the cursor stands (in place: a walk reloads one row again and again).
void loadRow(const tree::ViewTree &tree, const tree::RowCursor &cursor, Row &row) {
    const tree::ViewNode &node = cursor.node();
    row.noteId = tree::ViewTree::noteIdOf(node);
    row.level = cursor.level();
    row.parent = static_cast<int32_t>(cursor.parentRow());
    row.place = cursor.place();
    row.childCount = cursor.childCount();
    row.descendantCount = cursor.descendantCount();
    row.siblingCount = cursor.siblingCount();
    switch (node.kind) {
        case tree::NodeKind::Document: {
            const auto &document = static_cast<const tree::DocumentNode &>(node);
            const tree::DocumentNode::Facts &facts = document.facts();
            row.kind = RowKind::Document;
            row.noteClass = facts.noteClass;
            row.response = facts.response;
            // A response is indented by its depth below the category levels: level 3 under 2
            // category levels gives 1.
            row.indent =
                facts.response ? static_cast<uint16_t>(row.level - tree.categoryLevels()) : 0;
            row.key = document.key();
            // The row object may be reused, so values left by an earlier category or total must be
            // cleared. A document's own values are not loaded here.
            row.values = SharedValues();
            break;
        }
        case tree::NodeKind::Category:
            row.kind = RowKind::Category;
            row.noteClass = 0;
            row.response = false;
            row.indent = static_cast<const tree::CategoryNode &>(node).indent;
            row.key = {};
            row.values = tree.valuesOf(node);
            break;
        case tree::NodeKind::Total:
            row.kind = RowKind::Total;
            row.noteClass = 0;
            row.response = false;
            row.indent = 0;
            row.key = {};
            row.values = tree.valuesOf(node);
            break;
    }
}

Row rowAt(const tree::ViewTree &tree, const tree::RowCursor &cursor) {
    Row row;
    loadRow(tree, cursor, row);
    return row;
}

}  // namespace

SnapshotRows::const_iterator::const_iterator(const tree::ViewTree &tree, uint64_t at)
    : tree_(&tree), cursor_(tree), at_(at) {
    load();
}

void SnapshotRows::const_iterator::load() {
    // at_ equal to the row count is the end: there is no row to seek to, so the cursor and row_
    // stay as they were.
    if (at_ >= tree_->rowCount()) return;
    cursor_.seek(at_);
    row_ = rowAt(*tree_, cursor_);
}

SnapshotRows::const_iterator &SnapshotRows::const_iterator::operator++() {
    ++at_;
    load();
    return *this;
}

// Makes a new cursor and a full Row on each call. RowReader keeps both between calls, which suits
// repeated reads better.
Row SnapshotRows::operator[](std::size_t row) const {
    tree::RowCursor cursor(tree_);
    cursor.seek(row);
    return rowAt(tree_, cursor);
}

std::vector<int32_t> RowSet::childrenOf(int32_t parent) const {
    RowReader reader(*this);
    std::vector<int32_t> children;
    const uint32_t count = reader.childCount(parent);
    for (uint32_t k = 0; k < count; ++k) children.push_back(reader.child(parent, k));
    return children;
}

std::string_view RowSet::keyOf(int32_t row) const {
    // Out-of-range rows give an empty key, as do categories and totals below.
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return {};
    tree::RowCursor cursor(rows.tree());
    cursor.seek(static_cast<uint64_t>(row));
    const tree::ViewNode &node = cursor.node();
    return node.kind == tree::NodeKind::Document
               ? static_cast<const tree::DocumentNode &>(node).key()
               : std::string_view();
}

std::shared_ptr<const RowSet> snapshotOf(tree::ViewTree tree, uint32_t columnCount,
                                         std::shared_ptr<const DocumentSource> documents) {
    auto set = std::make_shared<RowSet>();
    set->documents = std::move(documents);
    set->columnCount = columnCount;
    set->hasTotals = tree.shape().hasTotals;
    // Without responses every top-level element is one row.
    set->flat = tree.categoryLevels() == 0 && tree.top().rows() == tree.top().size();
    // The grand total is the last row: with 12 rows it is row 11. An empty tree has no such row,
    // and the subtraction would wrap.
    if (set->hasTotals && tree.rowCount() > 0)
        set->grandTotalRow = static_cast<int32_t>(tree.rowCount() - 1);
    // The tree is moved last, since the lines above still read it.
    set->rows = SnapshotRows(std::move(tree));
    return set;
}

const Row &RowReader::operator[](int32_t row) {
    // Reading the same row again costs no seek. Another row overwrites row_, so a reference
    // returned earlier then shows the new row, and callers must copy what they need first.
    if (row != loaded_) {
        cursor_.seek(static_cast<uint64_t>(row));
        loadRow(set_->rows.tree(), cursor_, row_);
        loaded_ = row;
    }
    return row_;
}

uint32_t RowReader::childCount(int32_t parent) {
    // Parent -1 passes this test and asks for the top-level rows; a parent past the end has no
    // children.
    if (parent >= size()) return 0;
    return static_cast<uint32_t>(cursor_.childCountOf(parent));
}

int32_t RowReader::child(int32_t parent, uint32_t k) {
    // Only the parent is checked here, so callers compare k with childCount() first.
    if (parent >= size()) return -1;
    return static_cast<int32_t>(cursor_.childRow(parent, k));
}

unsigned RowReader::placesOf(int32_t row, uint32_t *places, unsigned max) {
    // Moves the shared cursor without touching row_ or loaded_. The loaded row stays valid,
    // because operator[] seeks again before it fills row_ anew.
    cursor_.seek(static_cast<uint64_t>(row));
    // There is one place per level from the top, so a row at level 2 has three, as in 1.1.1. A
    // smaller `max` leaves out the deepest ones.
    const unsigned count = std::min<unsigned>(cursor_.level() + 1u, max);
    for (unsigned k = 0; k < count; ++k) places[k] = cursor_.placeAt(static_cast<uint16_t>(k));
    return count;
}

}  // namespace vantra::views
