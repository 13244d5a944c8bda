// What lies behind a collection handle: a snapshot of a view index in view order, replaced only by
// VIFUpdateCollection (so positions stay meaningful while the caller changes documents between
// reads), and the hits of a full-text search stored into it.
//
// The index engine (views/index) builds RowSets; the navigation calls (views/navigate) read them;
// the full-text search (fulltext/) stores its hits with setSearchHits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/db_file.h"
#include "store/handles.h"
#include "vantra/vtypes.h"
#include "views/blocked_vector.h"

namespace vantra::views {

enum class RowKind : uint8_t { Document, Category, Total };

// A row's summary values (type word + data each, canonical).
using RowValues = std::vector<std::vector<unsigned char>>;

// An immutable list of summary values shared by reference: the index engine's entry and every
// snapshot row showing it hold the same list, so building a new snapshot after an update copies
// a pointer per row instead of the values, and an older snapshot keeps the lists it was built
// with for as long as a reader holds it.
class SharedValues {
  public:
    SharedValues() = default;
    SharedValues(RowValues values)  // NOLINT(google-explicit-constructor): a list reads as one
        : list_(std::make_shared<const RowValues>(std::move(values))) {}
    SharedValues(std::initializer_list<std::vector<unsigned char>> values)
        : SharedValues(RowValues(values)) {}

    const RowValues &list() const { return list_ ? *list_ : none(); }
    operator const RowValues &() const { return list(); }  // NOLINT(google-explicit-constructor)
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const std::vector<unsigned char> &operator[](std::size_t i) const { return list()[i]; }
    const std::vector<unsigned char> &at(std::size_t i) const { return list().at(i); }
    RowValues::const_iterator begin() const { return list().begin(); }
    RowValues::const_iterator end() const { return list().end(); }

  private:
    static const RowValues &none() {
        static const RowValues kNone;
        return kNone;
    }
    std::shared_ptr<const RowValues> list_;
};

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
};

// The collation keys of a snapshot's rows, each kept once in one byte buffer (a category or
// total row has an empty key). Rows are added in order.
class RowKeys {
  public:
    void add(std::string_view key) {
        bytes_.append(key);
        ends_.push_back(static_cast<uint64_t>(bytes_.size()));
    }
    std::string_view of(std::size_t row) const {
        const uint64_t begin = row == 0 ? 0 : ends_[row - 1];
        return std::string_view(bytes_).substr(begin, ends_[row] - begin);
    }
    std::size_t size() const { return ends_.size(); }
    void shrink() {
        bytes_.shrink_to_fit();
        ends_.shrink_to_fit();
    }

  private:
    std::string bytes_;
    std::vector<uint64_t> ends_;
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
    // `out[i]` for `rows[i]` (document rows of `set`).
    virtual VSTATUS read(const RowSet &set, std::span<const int32_t> rows,
                         std::vector<DocumentData> &out) const = 0;
};

// An immutable index snapshot: rows in view order (a pre-order walk of the tree). Its rows and
// children lists are kept in blocks, so an update that changes a few rows makes a new snapshot
// sharing every other block with this one.
//
// What the navigation calls use: `rows` (kind, level, parent, place and counts of each row),
// `children`, `keys` with `mainRows` (the key lookup) and readDocuments (a document row's UNID
// and values).
struct RowSet {
    BlockedVector<Row> rows;
    // children[0] = the top-level rows; children[i + 1] = the children of rows[i], in order.
    BlockedVector<std::vector<int32_t>> children;
    // The collation key of each row, shared by the snapshots an update patches.
    std::shared_ptr<const RowKeys> keys;
    // The main document rows (neither responses nor categories) in collation order.
    std::shared_ptr<const std::vector<int32_t>> mainRows;
    std::shared_ptr<const DocumentSource> documents;
    uint32_t columnCount = 0;  // columns without a constant value
    bool hasTotals = false;
    bool flat = false;  // no categories and no responses
    // The grand-total row (the last row, the last of children[0]) of a view with totals; -1 when
    // none. The collection statistics' top-level count leaves it out: callers add it themselves.
    int32_t grandTotalRow = -1;

    std::string_view keyOf(int32_t row) const {
        return keys ? keys->of(static_cast<std::size_t>(row)) : std::string_view();
    }
};

// The UNIDs and values of the document rows `rows` of `set` (`out[i]` for `rows[i]`), read in
// one block; a row whose entry is no longer kept gets found = false, a zero UNID and no values.
VSTATUS readDocuments(const RowSet &set, std::span<const int32_t> rows,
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
