/*
 * Builds a snapshot's rows in one pass over the main entries, with a stack of open categories
 * whose sums grow as documents arrive and are written into their rows on closing. Responses are
 * held by their parent's UNID beforehand and placed directly below the parent, level by level.
 * Finishing closes what is open, appends the grand total and then derives child lists and counts
 * from the parent links. A finished snapshot can later be patched from its kept exact sums when
 * values change but no row moves.
 */
#include "views/index/rowset_builder.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "store/stamps.h"
#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "views/index/collation_key.h"
#include "views/index/exact_sum.h"
#include "views/index/row_numbers.h"

namespace vantra::views {
namespace {

// The columns whose totals category and total rows show.
std::vector<const ViewColumn *> totalledColumns(const ViewDesign &design) {
    // The order of this list decides which sum belongs to which column, so the builder and
    // patchSnapshot must both take it from here. The pointers lead into `design.columns` and hold
    // as long as that vector does.
    std::vector<const ViewColumn *> totalled;
    for (const ViewColumn &c : design.columns)
        if (c.valueSlot >= 0 && c.totals != kTotalsNone) totalled.push_back(&c);
    return totalled;
}

// Writes the totals into the values of a category or total row.
void fillTotals(const std::vector<const ViewColumn *> &totalled, RowValues &values,
                const RowTotals &totals) {
    // Only the shown value is divided, the sum stays whole: 10 and 20 over 2 documents show an
    // average of 15, while the kept 30 can still be corrected by a later patch. The check on the
    // document count avoids a division by zero.
    for (std::size_t i = 0; i < totalled.size(); ++i) {
        double v = totals.sums[i].value();
        if (totalled[i]->totals == kTotalsAveragePerDocument && totals.documents > 0)
            v /= totals.documents;
        values[totalled[i]->valueSlot] = numberValue(v);
    }
}

// Children lists, places, sibling, child and descendant counts from the parent links.
void link(RowSet &set) {
    const std::size_t n = set.rows.size();
    // Slot 0 lists the top-level rows, whose parent is -1, and slot i + 1 the children of row i.
    set.children.assign(n + 1, {});
    for (std::size_t i = 0; i < n; ++i) {
        Row &row = set.rows[i];
        auto &siblings = set.children[static_cast<std::size_t>(row.parent + 1)];
        siblings.push_back(static_cast<int32_t>(i));
        // Places count from 1, as the row is already in the list.
        row.place = static_cast<uint32_t>(siblings.size());
    }
    // A parent is pushed before its children, so walking backwards completes a row's descendant
    // count before it is added to the parent's. With category 0, document 1 and its response 2,
    // row 2 adds 1 to row 1, and row 1 then adds 2 to row 0.
    for (std::size_t i = n; i-- > 0;) {
        Row &row = set.rows[i];
        row.childCount = static_cast<uint32_t>(set.children[i + 1].size());
        row.siblingCount =
            static_cast<uint32_t>(set.children[static_cast<std::size_t>(row.parent + 1)].size());
        if (row.parent >= 0) set.rows[row.parent].descendantCount += 1 + row.descendantCount;
    }
}

struct UnidLess {
    bool operator()(const UNID &a, const UNID &b) const {
        return store::unidBytes(a) < store::unidBytes(b);
    }
};

// A response kept until its parent comes: what its row and the totals need.
struct HeldResponse {
    std::string key;
    NOTEID noteId = 0;
    UNID unid{};
    uint16_t noteClass = 0;
    std::vector<double> totalled;  // its values in the totalled columns
};

}  // namespace

class SnapshotBuilder::Impl {
  public:
    // The design is kept by reference and must outlive the builder.
    Impl(const ViewDesign &design, std::shared_ptr<const DocumentSource> documents)
        : design_(design), set_(std::make_shared<RowSet>()), totalled_(totalledColumns(design)) {
        valueCount_ = design.program.summaries.size();
        grand_.sums.assign(totalled_.size(), ExactSum{});
        set_->columnCount = design.columnValues;
        set_->hasTotals = design.hasTotals;
        set_->documents = std::move(documents);
    }

    void addResponse(const EntryView &e) {
        // The key is copied and the totalled numbers are worked out now, because the entry's views
        // end with this call.
        HeldResponse held{std::string(e.key), e.noteId, e.unid, e.noteClass, {}};
        for (const ViewColumn *column : totalled_)
            held.totalled.push_back(valueAt(e, static_cast<std::size_t>(column->valueSlot)));
        // Responses to the same parent keep the order in which they were added.
        responses_[e.parent].push_back(std::move(held));
    }

    void addMain(const EntryView &e) {
        // The categories must be settled first: openParent then gives the innermost one for this
        // entry, and the sums in addDocument go to the right categories.
        openCategories(e);
        std::vector<double> totalled;
        for (const ViewColumn *column : totalled_)
            totalled.push_back(valueAt(e, static_cast<std::size_t>(column->valueSlot)));
        const int32_t row =
            addDocument(e.noteId, e.noteClass, e.key, totalled,
                        static_cast<uint16_t>(design_.categoryLevels), 0, openParent());
        // Main rows are gathered in collation order, which the binary search in mainRowOfKey
        // depends on. Response rows stay out, since they stand below their parent whatever their
        // key.
        mainRows_.push_back(row);
        addResponsesOf(e.unid, row, static_cast<uint16_t>(design_.categoryLevels + 1), 1);
    }

    Snapshot finish() {
        while (!open_.empty()) closeCategory();
        if (design_.hasTotals) {
            Row total;
            total.kind = RowKind::Total;
            // The mask keeps the serial within the low 24 bits, clear of the bits above them.
            total.noteId = VROW_TOTAL | (++totalSerial_ & 0x00FFFFFF);
            RowValues values(valueCount_, noValue());
            fillTotals(totalled_, values, grand_);
            total.values = std::move(values);
            set_->grandTotalRow = static_cast<int32_t>(set_->rows.size());
            pushRow(std::move(total), {});
            // The sums are moved out after fillTotals has read them.
            totals_.emplace(set_->grandTotalRow, std::move(grand_));
        }
        // Runs after the last row is pushed, because the lists are sized by the row count and the
        // total row needs its links too.
        link(*set_);
        // A held response whose parent never came made no row, so it does not stop the view from
        // being flat.
        set_->flat = design_.categoryLevels == 0 && !anyResponse_;
        keys_->shrink();
        mainRows_.shrink_to_fit();
        // The row set, keys, main rows and totals are all moved out from here on, so the builder
        // is spent after one finish.
        set_->keys = std::move(keys_);
        set_->mainRows = std::make_shared<const std::vector<int32_t>>(std::move(mainRows_));
        Snapshot snapshot;
        snapshot.rows = std::move(set_);
        snapshot.totals = std::move(totals_);
        return snapshot;
    }

  private:
    // One level of the stack: `open_[n]` is the open category of level n.
    struct OpenCategory {
        int32_t row;
        std::string segment;  // the category's key bytes
        RowTotals sums;
        RowValues values;  // given to the row, totals filled in, when the category closes
    };

    static double valueAt(const EntryView &e, std::size_t slot) {
        // An entry with fewer values than the slot needs counts as 0.
        return slot < e.values.size() ? numberIn(e.values[slot]) : 0;
    }

    int32_t openParent() const { return open_.empty() ? -1 : open_.back().row; }

    void pushRow(Row row, std::string_view key) {
        // Rows and keys grow together so that both share one numbering; category and total rows
        // add an empty key to keep step.
        set_->rows.push_back(std::move(row));
        keys_->add(key);
    }

    // Closes categories the entry leaves and opens the ones it enters.
    void openCategories(const EntryView &e) {
        std::size_t at = 0;
        const std::string_view key = e.key;
        for (uint32_t level = 0; level < design_.categoryLevels; ++level) {
            // The length depends on the column's direction, and each segment starts where the
            // previous one ended, so the levels must be read in order.
            const std::size_t length = keySegmentLength(key, at, design_.keys[level].descending);
            const std::string_view segment = key.substr(at, length);
            at += length;
            if (level < open_.size()) {
                // After A/x, an entry A/y matches at level 0 and differs at level 1, so only x
                // closes and y opens. An entry B/x differs at level 0, which closes both, and a
                // new x is opened below B although its segment is the same.
                if (open_[level].segment == segment) continue;
                while (open_.size() > level) closeCategory();
            }
            Row category;
            category.kind = RowKind::Category;
            category.noteId = VROW_CATEGORY | (++categorySerial_ & 0x00FFFFFF);
            category.level = static_cast<uint16_t>(level);
            category.parent = openParent();
            RowValues values(valueCount_, noValue());
            // The label comes from the entry that opens the category; the other columns show no
            // value until totals are filled in.
            const uint32_t slot = design_.keys[level].valueSlot;
            if (slot < e.values.size())
                values[slot].assign(e.values[slot].begin(), e.values[slot].end());
            // The row's number is taken before the push, when it equals the current size.
            const int32_t row = static_cast<int32_t>(set_->rows.size());
            pushRow(std::move(category), {});
            open_.push_back(OpenCategory{row, std::string(segment),
                                         RowTotals{std::vector<ExactSum>(totalled_.size()), 0},
                                         std::move(values)});
        }
    }

    void closeCategory() {
        OpenCategory &category = open_.back();
        // Without totalled columns no sums are kept for the row, and it gets its values unchanged.
        if (!totalled_.empty()) {
            fillTotals(totalled_, category.values, category.sums);
            totals_.emplace(category.row, std::move(category.sums));
        }
        // The row is reached by number because pushes since the category opened may have moved the
        // rows.
        set_->rows[static_cast<std::size_t>(category.row)].values = std::move(category.values);
        open_.pop_back();
    }

    int32_t addDocument(NOTEID noteId, uint16_t noteClass, std::string_view key,
                        const std::vector<double> &totalled, uint16_t level, uint16_t indent,
                        int32_t parent) {
        Row row;
        row.noteId = noteId;
        row.noteClass = noteClass;
        row.kind = RowKind::Document;
        // Main documents come with indent 0 and responses with 1 or more.
        row.response = indent > 0;
        row.level = level;
        row.indent = indent;
        row.parent = parent;
        if (!totalled_.empty()) {
            auto count = [&](RowTotals &s) {
                ++s.documents;
                for (std::size_t i = 0; i < totalled_.size(); ++i) s.sums[i].add(totalled[i]);
            };
            // The document counts in each open category and in the grand total. Responses do too,
            // as their parent's categories are still open when they are placed.
            for (OpenCategory &c : open_) count(c.sums);
            count(grand_);
        }
        const int32_t index = static_cast<int32_t>(set_->rows.size());
        pushRow(std::move(row), key);
        return index;
    }

    void addResponsesOf(const UNID &unid, int32_t row, uint16_t level, uint16_t indent) {
        // Responses that would stand at or beyond the level limit get no row and enter no total,
        // nor do those below them. The limit also ends the recursion when responses name each
        // other as parents in a circle.
        if (responses_.empty() || level >= VCOLLECTION_MAX_LEVELS) return;
        auto found = responses_.find(unid);
        if (found == responses_.end()) return;
        anyResponse_ = true;
        for (const HeldResponse &child : found->second) {
            const int32_t childRow = addDocument(child.noteId, child.noteClass, child.key,
                                                 child.totalled, level, indent, row);
            // The child's own responses follow before its next sibling, so each document's thread
            // stays together in row order.
            addResponsesOf(child.unid, childRow, static_cast<uint16_t>(level + 1),
                           static_cast<uint16_t>(indent + 1));
        }
    }

    const ViewDesign &design_;
    std::shared_ptr<RowSet> set_;
    std::shared_ptr<RowKeys> keys_ = std::make_shared<RowKeys>();
    std::vector<int32_t> mainRows_;
    RowTotalsMap totals_;
    std::vector<const ViewColumn *> totalled_;
    std::size_t valueCount_ = 0;
    std::vector<OpenCategory> open_;
    RowTotals grand_;
    uint32_t categorySerial_ = 0;
    uint32_t totalSerial_ = 0;
    bool anyResponse_ = false;
    // Held responses by the UNID of their parent; the lists are read, not consumed, while rows are
    // placed.
    std::map<UNID, std::vector<HeldResponse>, UnidLess> responses_;
};

SnapshotBuilder::SnapshotBuilder(const ViewDesign &design,
                                 std::shared_ptr<const DocumentSource> documents)
    : impl_(std::make_unique<Impl>(design, std::move(documents))) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
SnapshotBuilder::~SnapshotBuilder() = default;
void SnapshotBuilder::addResponse(const EntryView &entry) {
    impl_->addResponse(entry);
}
void SnapshotBuilder::addMain(const EntryView &entry) {
    impl_->addMain(entry);
}
Snapshot SnapshotBuilder::finish() {
    return impl_->finish();
}

// Binary search over the main rows by key. lower_bound stops at the first key not less than the
// one sought, so equality is checked before the row is returned.
int32_t mainRowOfKey(const RowSet &set, std::string_view key) {
    if (!set.mainRows) return -1;
    const std::vector<int32_t> &rows = *set.mainRows;
    auto found =
        std::lower_bound(rows.begin(), rows.end(), key,
                         [&](int32_t row, std::string_view k) { return set.keyOf(row) < k; });
    return found != rows.end() && set.keyOf(*found) == key ? *found : -1;
}

std::shared_ptr<const RowSet> patchSnapshot(const ViewDesign &design, const RowSet &old,
                                            RowTotalsMap &totals,
                                            const std::vector<ValueChange> &changes,
                                            std::shared_ptr<const DocumentSource> documents) {
    // The copy keeps row numbers, parents and keys, so a row found in `old` has the same number in
    // `set`.
    auto set = std::make_shared<RowSet>(old);
    set->documents = std::move(documents);
    const std::vector<const ViewColumn *> totalled = totalledColumns(design);
    std::vector<int32_t> retotalled;
    for (const ValueChange &change : changes) {
        const int32_t row = mainRowOfKey(old, change.key);
        if (row < 0) continue;  // hidden from the reader
        for (std::size_t i = 0; i < totalled.size(); ++i) {
            const std::size_t slot = static_cast<std::size_t>(totalled[i]->valueSlot);
            const double was = numberIn(change.was[slot]), now = numberIn(change.now[slot]);
            // Compares bits, not numbers: a NaN that stayed the same is skipped, though it would
            // never equal itself, and a change from 0 to -0 still counts as one.
            if (std::memcmp(&was, &now, sizeof was) == 0) continue;
            // The categories above the row, then the grand total.
            auto correct = [&](int32_t at) {
                // A row without kept sums is passed over.
                auto sums = totals.find(at);
                if (sums == totals.end()) return;
                // Takes the old number out and puts the new one in: a sum of 100 with 30 changed
                // to 50 becomes 120. The document count stays, as no document came or went.
                sums->second.sums[i].add(was, -1);
                sums->second.sums[i].add(now);
                retotalled.push_back(at);
            };
            for (int32_t at = old.rows[static_cast<std::size_t>(row)].parent; at >= 0;
                 at = old.rows[static_cast<std::size_t>(at)].parent)
                correct(at);
            correct(set->grandTotalRow);
        }
    }
    // Several changes or columns may touch the same category, so duplicates go and each total row
    // is rewritten once, after all its sums are corrected.
    std::sort(retotalled.begin(), retotalled.end());
    retotalled.erase(std::unique(retotalled.begin(), retotalled.end()), retotalled.end());
    for (int32_t at : retotalled) {
        Row &row = set->rows[static_cast<std::size_t>(at)];
        // Starting from the current values keeps the category's label and the columns without
        // totals.
        RowValues values = row.values.list();
        fillTotals(totalled, values, totals.at(at));
        row.values = std::move(values);
    }
    return set;
}

}  // namespace vantra::views
