// What lies behind a collection handle: a snapshot of a view index in view order, replaced only by
// VIFUpdateCollection (so positions stay meaningful while the caller changes documents between
// reads), and the hits of a full-text search stored into it.
//
// The index engine (views/index) builds RowSets; the navigation calls (views/navigate) read them;
// the full-text search (fulltext/) stores its hits with setSearchHits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/db_file.h"
#include "store/handles.h"
#include "vantra/vtypes.h"
#include "views/shared_values.h"
#include "views/tree/row_cursor.h"
#include "views/tree/view_tree.h"

namespace vantra::views {

enum class RowKind : uint8_t { Document, Category, Total };

struct Row {
    // Documents: the note id. Category rows: VROW_CATEGORY | indent << 24 | a serial number.
    // Total rows: VROW_TOTAL | a serial number (the grand total is the last row).
    NOTEID noteId = 0;
    uint16_t noteClass = 0;  // zero for category and total rows
    RowKind kind = RowKind::Document;
    bool response = false;  // a document shown below its parent document
    uint16_t level = 0;     // depth in the tree, the level of its position (0 = top)
    uint16_t indent = 0;    // response depth (0 for main documents); category indent for categories
    int32_t parent = -1;    // index of the parent row, -1 at the top
    uint32_t place = 0;     // 1-based place among its siblings (its tumbler at its own level)
    uint32_t childCount = 0;
    uint32_t descendantCount = 0;
    uint32_t siblingCount = 0;  // rows sharing its parent, itself included
    // Category and total rows: their summary values in column order (one per column without a
    // constant value, then the view's further summary items). Document rows hold none: their
    // UNID and values are read where the index keeps them (readDocuments).
    SharedValues values;
    // Documents: the collation key (valid while the snapshot is held).
    std::string_view key;
};

// A document row's UNID and summary values as read for a navigation call. The values are views
// into `packed` (the stored form: u16 count, count x u16 lengths, the values).
struct DocumentData {
    bool found = false;  // false: no entry is kept under the row's key any more
    UNID unid{};
    std::string packed;
    std::vector<std::span<const unsigned char>> values;
};

struct RowSet;

// Where the document rows of a snapshot find their UNIDs and values: the stored index (read in
// blocks through the collation index), or the index kept in memory for a database that cannot
// be written.
class DocumentSource {
  public:
    virtual ~DocumentSource() = default;
    // `out[i]` for `rows[i]` (document rows of `set`), whose collation keys are `keys[i]`
    // (empty for a row that is not a document's). Without `unids` the UNIDs may be left zero.
    // `consecutive`: `rows` are in view order and no other document row of `set` lies between
    // them.
    virtual VSTATUS read(const RowSet &set, std::span<const int32_t> rows,
                         std::span<const std::string_view> keys, bool unids, bool consecutive,
                         std::vector<DocumentData> &out) const = 0;
};

// The rows of a snapshot by number, in view order (a pre-order walk of its tree). Each lookup
// by number descends the tree; walking them in order (the iterators, or a RowReader) steps from
// row to row.
class SnapshotRows {
  public:
    class const_iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = const Row *;
        using reference = const Row &;

        const_iterator(const tree::ViewTree &tree, uint64_t at);
        const Row &operator*() const { return row_; }
        const Row *operator->() const { return &row_; }
        const_iterator &operator++();
        bool operator==(const const_iterator &other) const { return at_ == other.at_; }
        bool operator!=(const const_iterator &other) const { return at_ != other.at_; }

      private:
        void load();
        const tree::ViewTree *tree_;
        tree::RowCursor cursor_;
        uint64_t at_;
        Row row_;
    };

    SnapshotRows() = default;
    explicit SnapshotRows(tree::ViewTree tree) : tree_(std::move(tree)) {}
    const tree::ViewTree &tree() const { return tree_; }
    std::size_t size() const { return static_cast<std::size_t>(tree_.rowCount()); }
    bool empty() const { return size() == 0; }
    Row operator[](std::size_t row) const;
    Row back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(tree_, 0); }
    const_iterator end() const { return const_iterator(tree_, tree_.rowCount()); }

  private:
    tree::ViewTree tree_;
};

// An immutable index snapshot. An update makes a new snapshot that shares with this one every
// node of the tree it did not change, so a reader holding this one sees it unchanged.
struct RowSet {
    SnapshotRows rows;
    std::shared_ptr<const DocumentSource> documents;
    uint32_t columnCount = 0;  // columns without a constant value
    bool hasTotals = false;
    bool flat = false;  // no categories and no responses
    // The grand-total row (the last row, the last of the top-level rows) of a view with totals;
    // -1 when none. The collection statistics' top-level count leaves it out: callers add it
    // themselves.
    int32_t grandTotalRow = -1;
    // The rows of the children of `parent` (-1: the top level), in order.
    std::vector<int32_t> childrenOf(int32_t parent) const;
    // A document row's collation key (empty for other rows); it descends the tree, so readers
    // of many rows use a RowReader.
    std::string_view keyOf(int32_t row) const;
};

// The snapshot of a view tree whose documents read their UNIDs and values from `documents`.
std::shared_ptr<const RowSet> snapshotOf(tree::ViewTree tree, uint32_t columnCount,
                                         std::shared_ptr<const DocumentSource> documents);

// Reads rows of one snapshot by number for one reader: the row after the last one read, and the
// places of its ancestors, come without searching the tree again.
class RowReader {
  public:
    explicit RowReader(const RowSet &set) : set_(&set), cursor_(set.rows.tree()) {}
    int32_t size() const { return static_cast<int32_t>(set_->rows.size()); }
    // The row, valid until another row is read.
    const Row &operator[](int32_t row);
    // The number of children of `parent` (-1: the top level), and the row of child k of it
    // (0-based; -1 when there is none).
    uint32_t childCount(int32_t parent);
    int32_t child(int32_t parent, uint32_t k);
    // The 1-based places of the row's ancestors and of itself, top first (at most `max`); gives
    // their number.
    unsigned placesOf(int32_t row, uint32_t *places, unsigned max);

  private:
    const RowSet *set_;
    tree::RowCursor cursor_;
    int32_t loaded_ = -1;  // the row in `row_`
    Row row_;
};

// The UNIDs and values of the document rows `rows` of `set` (`out[i]` for `rows[i]`), read in
// one block; a row whose entry is no longer kept gets found = false, a zero UNID and no values.
VSTATUS readDocuments(const RowSet &set, std::span<const int32_t> rows,
                      std::vector<DocumentData> &out);
// The same for rows whose keys the caller has read already (`keys[i]` of `rows[i]`); without
// `unids` the UNIDs may be left zero. `consecutive` as for DocumentSource::read.
VSTATUS readDocuments(const RowSet &set, std::span<const int32_t> rows,
                      std::span<const std::string_view> keys, bool unids, bool consecutive,
                      std::vector<DocumentData> &out);

// Splits a stored value list into views of its values; false when it is malformed.
bool splitPackedValues(std::span<const unsigned char> packed,
                       std::vector<std::span<const unsigned char>> &values);

class Collection : public store::HandleObject {
  public:
    std::mutex mutex;  // guards everything below
    std::shared_ptr<const RowSet> rows;
    store::DbFileRef viewFile;
    store::DbFileRef dataFile;
    NOTEID viewNoteId = 0;
    // Full-text hits stored by FTSearch (option 1): note ids in hit order with their scores.
    bool hasHits = false;
    std::vector<NOTEID> hitIds;
    std::vector<uint16_t> hitScores;
    // Opaque state of the index engine (key order, stored-index bookkeeping).
    std::shared_ptr<void> engine;
};

// The collection behind a handle; VERR_INVALID_HANDLE when it is not a collection.
VSTATUS findCollection(VHANDLE handle, std::shared_ptr<Collection> &out);

// Stores full-text hits into a collection (replacing earlier ones); an empty list clears them.
VSTATUS setSearchHits(VHANDLE collection, std::vector<NOTEID> ids, std::vector<uint16_t> scores);

}  // namespace vantra::views
