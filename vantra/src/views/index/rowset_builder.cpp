#include "views/index/rowset_builder.h"

#include <unordered_map>

#include "formula/item_value.h"
#include "store/stamps.h"
#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "views/index/collation_key.h"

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
        std::size_t h = 1469598103934665603ull;
        for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
        return h;
    }
};
struct UnidEqual {
    bool operator()(const UNID &a, const UNID &b) const {
        return store::unidBytes(a) == store::unidBytes(b);
    }
};

class Builder {
  public:
    Builder(const ViewDesign &design, RowSet &set) : design_(design), set_(set) {
        for (const ViewColumn &c : design.columns)
            if (c.valueSlot >= 0 && c.totals != kTotalsNone) totalled_.push_back(&c);
        valueCount_ = design.program.summaries.size();
        grand_.sums.assign(totalled_.size(), 0);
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
            fillTotals(values, grand_);
            total.values = std::move(values);
            set_.grandTotalRow = static_cast<int32_t>(set_.rows.size());
            set_.rows.push_back(std::move(total));
        }
    }

  private:
    struct Sums {
        std::vector<double> sums;
        uint32_t documents = 0;
    };
    struct OpenCategory {
        int32_t row;
        std::string_view segment;  // the category's key bytes
        Sums sums;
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
                                         Sums{std::vector<double>(totalled_.size(), 0), 0},
                                         std::move(values)});
        }
    }

    void closeCategory() {
        OpenCategory &category = open_.back();
        fillTotals(category.values, category.sums);
        set_.rows[category.row].values = std::move(category.values);
        open_.pop_back();
    }

    void fillTotals(RowValues &values, const Sums &sums) {
        for (std::size_t i = 0; i < totalled_.size(); ++i) {
            double v = sums.sums[i];
            if (totalled_[i]->totals == kTotalsAveragePerDocument && sums.documents > 0)
                v /= sums.documents;
            values[totalled_[i]->valueSlot] = numberValue(v);
        }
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
            auto count = [&](Sums &s) {
                ++s.documents;
                for (std::size_t i = 0; i < totalled_.size(); ++i)
                    s.sums[i] += numberIn(e.values[totalled_[i]->valueSlot]);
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
    std::vector<const ViewColumn *> totalled_;
    std::size_t valueCount_ = 0;
    std::vector<OpenCategory> open_;
    Sums grand_;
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
    Builder builder(design, *set);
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

}  // namespace vantra::views
