#include "views/index/rowset_builder.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "formula/item_value.h"
#include "store/stamps.h"
#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "views/index/collation_key.h"
#include "views/index/exact_sum.h"

namespace vantra::views {
namespace {

// Values of rows that are not documents where they show nothing: a bare type word (no value).
Value noValue() {
    return Value{0, 0};
}

double numberIn(const Value &value) {
    itemvalue::Reader reader;
    if (value.size() < 2 ||
        !reader.open(itemvalue::readU16(value.data()), value.data() + 2, value.size() - 2))
        return 0;
    if (reader.elementType() != itemvalue::kNumber) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < reader.count(); ++i) sum += reader.number(i);
    return sum;
}

Value numberValue(double n) {
    std::vector<uint8_t> bytes;
    itemvalue::encodeNumbers(std::span<const double>(&n, 1), bytes);
    return Value(bytes.begin(), bytes.end());
}

struct UnidHash {
    std::size_t operator()(const UNID &u) const {
        const auto b = store::unidBytes(u);
        uint64_t h = 1469598103934665603ull;  // 64-bit FNV-1a, folded on 32-bit hosts
        for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};
struct UnidEqual {
    bool operator()(const UNID &a, const UNID &b) const {
        return store::unidBytes(a) == store::unidBytes(b);
    }
};

// The columns whose totals category and total rows show.
std::vector<const ViewColumn *> totalledColumns(const ViewDesign &design) {
    std::vector<const ViewColumn *> totalled;
    for (const ViewColumn &c : design.columns)
        if (c.valueSlot >= 0 && c.totals != kTotalsNone) totalled.push_back(&c);
    return totalled;
}

// Writes the totals into the values of a category or total row.
void fillTotals(const std::vector<const ViewColumn *> &totalled, RowValues &values,
                const RowTotals &totals) {
    for (std::size_t i = 0; i < totalled.size(); ++i) {
        double v = totals.sums[i].value();
        if (totalled[i]->totals == kTotalsAveragePerDocument && totals.documents > 0)
            v /= totals.documents;
        values[totalled[i]->valueSlot] = numberValue(v);
    }
}

class Builder {
  public:
    Builder(const ViewDesign &design, RowSet &set, RowTotalsMap &totals)
        : design_(design), set_(set), totals_(totals), totalled_(totalledColumns(design)) {
        valueCount_ = design.program.summaries.size();
        grand_.sums.assign(totalled_.size(), ExactSum{});
    }

    void addResponse(const IndexEntry *e) { responses_[e->parent].push_back(e); }

    void addMain(const IndexEntry *e, KeyedRows &keyed) {
        openCategories(*e);
        const int32_t row =
            addDocument(*e, static_cast<uint16_t>(design_.categoryLevels), 0, openParent());
        keyed.rows.push_back(row);
        keyed.keys.push_back(e->key);
        addResponsesOf(*e, row, static_cast<uint16_t>(design_.categoryLevels + 1), 1);
    }

    void finish() {
        while (!open_.empty()) closeCategory();
        if (design_.hasTotals) {
            Row total;
            total.kind = RowKind::Total;
            total.noteId = VROW_TOTAL | (++totalSerial_ & 0x00FFFFFF);
            RowValues values(valueCount_, noValue());
            fillTotals(totalled_, values, grand_);
            total.values = std::move(values);
            set_.grandTotalRow = static_cast<int32_t>(set_.rows.size());
            set_.rows.push_back(std::move(total));
            totals_.emplace(set_.grandTotalRow, std::move(grand_));
        }
    }

  private:
    struct OpenCategory {
        int32_t row;
        std::string_view segment;  // the category's key bytes
        RowTotals sums;
        RowValues values;  // given to the row, totals filled in, when the category closes
    };

    int32_t openParent() const { return open_.empty() ? -1 : open_.back().row; }

    // Closes categories the entry leaves and opens the ones it enters.
    void openCategories(const IndexEntry &e) {
        std::size_t at = 0;
        const std::string_view key = e.key;
        for (uint32_t level = 0; level < design_.categoryLevels; ++level) {
            const std::size_t length = keySegmentLength(key, at, design_.keys[level].descending);
            const std::string_view segment = key.substr(at, length);
            at += length;
            if (level < open_.size()) {
                if (open_[level].segment == segment) continue;
                while (open_.size() > level) closeCategory();
            }
            Row category;
            category.kind = RowKind::Category;
            category.noteId = VROW_CATEGORY | (++categorySerial_ & 0x00FFFFFF);
            category.level = static_cast<uint16_t>(level);
            category.parent = openParent();
            RowValues values(valueCount_, noValue());
            const uint32_t slot = design_.keys[level].valueSlot;
            values[slot] = e.values[slot];
            const int32_t row = static_cast<int32_t>(set_.rows.size());
            set_.rows.push_back(std::move(category));
            open_.push_back(OpenCategory{row, segment,
                                         RowTotals{std::vector<ExactSum>(totalled_.size()), 0},
                                         std::move(values)});
        }
    }

    void closeCategory() {
        OpenCategory &category = open_.back();
        if (!totalled_.empty()) {
            fillTotals(totalled_, category.values, category.sums);
            totals_.emplace(category.row, std::move(category.sums));
        }
        set_.rows[category.row].values = std::move(category.values);
        open_.pop_back();
    }

    int32_t addDocument(const IndexEntry &e, uint16_t level, uint16_t indent, int32_t parent) {
        Row row;
        row.noteId = e.noteId;
        row.unid = e.unid;
        row.noteClass = e.noteClass;
        row.kind = RowKind::Document;
        row.response = indent > 0;
        row.level = level;
        row.indent = indent;
        row.parent = parent;
        row.values = e.values;
        if (!totalled_.empty()) {
            auto count = [&](RowTotals &s) {
                ++s.documents;
                for (std::size_t i = 0; i < totalled_.size(); ++i)
                    s.sums[i].add(numberIn(e.values[totalled_[i]->valueSlot]));
            };
            for (OpenCategory &c : open_) count(c.sums);
            count(grand_);
        }
        const int32_t index = static_cast<int32_t>(set_.rows.size());
        set_.rows.push_back(std::move(row));
        return index;
    }

    void addResponsesOf(const IndexEntry &e, int32_t row, uint16_t level, uint16_t indent) {
        if (responses_.empty() || level >= VCOLLECTION_MAX_LEVELS) return;
        auto found = responses_.find(e.unid);
        if (found == responses_.end()) return;
        for (const IndexEntry *child : found->second) {
            const int32_t childRow = addDocument(*child, level, indent, row);
            addResponsesOf(*child, childRow, static_cast<uint16_t>(level + 1),
                           static_cast<uint16_t>(indent + 1));
        }
    }

    const ViewDesign &design_;
    RowSet &set_;
    RowTotalsMap &totals_;
    std::vector<const ViewColumn *> totalled_;
    std::size_t valueCount_ = 0;
    std::vector<OpenCategory> open_;
    RowTotals grand_;
    uint32_t categorySerial_ = 0;
    uint32_t totalSerial_ = 0;
    std::unordered_map<UNID, std::vector<const IndexEntry *>, UnidHash, UnidEqual> responses_;
};

// Children lists, places, sibling, child and descendant counts from the parent links.
void link(RowSet &set) {
    const std::size_t n = set.rows.size();
    set.children.assign(n + 1, {});
    for (std::size_t i = 0; i < n; ++i) {
        Row &row = set.rows[i];
        auto &siblings = set.children[static_cast<std::size_t>(row.parent + 1)];
        siblings.push_back(static_cast<int32_t>(i));
        row.place = static_cast<uint32_t>(siblings.size());
    }
    for (std::size_t i = n; i-- > 0;) {
        Row &row = set.rows[i];
        row.childCount = static_cast<uint32_t>(set.children[i + 1].size());
        row.siblingCount =
            static_cast<uint32_t>(set.children[static_cast<std::size_t>(row.parent + 1)].size());
        if (row.parent >= 0) set.rows[row.parent].descendantCount += 1 + row.descendantCount;
    }
}

}  // namespace

Snapshot buildSnapshot(const ViewDesign &design, const std::vector<const IndexEntry *> &entries) {
    auto set = std::make_shared<RowSet>();
    set->columnCount = design.columnValues;
    set->hasTotals = design.hasTotals;
    set->rows.reserve(entries.size() + 1);
    Snapshot snapshot;
    snapshot.keyed.rows.reserve(entries.size());
    snapshot.keyed.keys.reserve(entries.size());
    Builder builder(design, *set, snapshot.totals);
    bool responses = false;
    for (const IndexEntry *e : entries)
        if (e->response) {
            builder.addResponse(e);
            responses = true;
        }
    for (const IndexEntry *e : entries)
        if (!e->response) builder.addMain(e, snapshot.keyed);
    builder.finish();
    link(*set);
    set->flat = design.categoryLevels == 0 && !responses;
    snapshot.rows = std::move(set);
    return snapshot;
}

std::shared_ptr<const RowSet> patchSnapshot(const ViewDesign &design, const RowSet &old,
                                            const KeyedRows &keyed, RowTotalsMap &totals,
                                            const std::vector<ValueChange> &changes) {
    auto set = std::make_shared<RowSet>(old);
    const std::vector<const ViewColumn *> totalled = totalledColumns(design);
    std::vector<int32_t> retotalled;
    for (const ValueChange &change : changes) {
        auto found = std::lower_bound(keyed.keys.begin(), keyed.keys.end(), change.key);
        if (found == keyed.keys.end() || *found != change.key) continue;  // hidden from the reader
        const int32_t row = keyed.rows[static_cast<std::size_t>(found - keyed.keys.begin())];
        set->rows[static_cast<std::size_t>(row)].values = change.now;
        for (std::size_t i = 0; i < totalled.size(); ++i) {
            const std::size_t slot = static_cast<std::size_t>(totalled[i]->valueSlot);
            const double was = numberIn(change.was[slot]), now = numberIn(change.now[slot]);
            if (std::memcmp(&was, &now, sizeof was) == 0) continue;
            // The categories above the row, then the grand total.
            auto correct = [&](int32_t at) {
                auto sums = totals.find(at);
                if (sums == totals.end()) return;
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
    std::sort(retotalled.begin(), retotalled.end());
    retotalled.erase(std::unique(retotalled.begin(), retotalled.end()), retotalled.end());
    for (int32_t at : retotalled) {
        Row &row = set->rows[static_cast<std::size_t>(at)];
        RowValues values = row.values.list();
        fillTotals(totalled, values, totals.at(at));
        row.values = std::move(values);
    }
    return set;
}

}  // namespace vantra::views
