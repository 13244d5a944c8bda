// Snapshots built by hand for the navigation tests: a tiny tree builder that fills every Row
// field the way the index engine does (view order, levels, places, counts, children lists).
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "views/collection.h"
#include "views/index/index_tables.h"

namespace vantra::views::navigate::test {

using Value = std::vector<unsigned char>;

inline Value textValue(std::string_view text) {
    Value v = {static_cast<unsigned char>(VTYPE_TEXT & 0xFF),
               static_cast<unsigned char>(VTYPE_TEXT >> 8)};
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

inline Value numberValue(double n) {
    Value v = {static_cast<unsigned char>(VTYPE_NUMBER & 0xFF),
               static_cast<unsigned char>(VTYPE_NUMBER >> 8)};
    unsigned char bytes[8];
    std::memcpy(bytes, &n, 8);  // the test hosts are little-endian, as stored values are
    v.insert(v.end(), bytes, bytes + 8);
    return v;
}

// The UNIDs and values of hand-built document rows, by row.
class TestDocuments : public DocumentSource {
  public:
    struct Document {
        UNID unid{};
        std::vector<Value> values;
    };
    std::map<int32_t, Document> byRow;

    VSTATUS read(const RowSet &, std::span<const int32_t> rows,
                 std::vector<DocumentData> &out) const override {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto found = byRow.find(rows[i]);
            if (found == byRow.end()) continue;
            out[i].found = true;
            out[i].unid = found->second.unid;
            out[i].packed = packValues(found->second.values);
            const auto *bytes = reinterpret_cast<const unsigned char *>(out[i].packed.data());
            splitPackedValues({bytes, out[i].packed.size()}, out[i].values);
        }
        return VNOERROR;
    }
};

class TreeBuilder {
  public:
    // Each adder returns the node number to hang children on; parent -1 is the top level.
    int category(int parent, std::string_view text, uint8_t indent = 0) {
        Row r;
        r.kind = RowKind::Category;
        r.noteId = VROW_CATEGORY | (static_cast<NOTEID>(indent) << 24) | ++serial_;
        r.indent = indent;
        r.values = {textValue(text), Value{0, 0}};
        return add(parent, Node{r, {}, {}});
    }
    int document(int parent, NOTEID id, std::string_view subject, double amount,
                 uint16_t indent = 0) {
        Row r;
        r.noteId = id;
        r.noteClass = VNOTE_CLASS_DOCUMENT;
        r.response = indent > 0;
        r.indent = indent;
        Node node{r, {}, {}};
        std::memcpy(&node.document.unid, "UNID-of-note-", 13);
        std::memcpy(reinterpret_cast<unsigned char *>(&node.document.unid) + 12, &id, 4);
        node.document.values = {textValue(subject), numberValue(amount)};
        return add(parent, std::move(node));
    }
    int total(int parent, double amount) {
        Row r;
        r.kind = RowKind::Total;
        r.noteId = VROW_TOTAL | ++serial_;
        r.values = {Value{0, 0}, numberValue(amount)};
        return add(parent, Node{r, {}, {}});
    }

    std::shared_ptr<RowSet> build(bool grandTotalLast = false) {
        auto set = std::make_shared<RowSet>();
        documents_ = std::make_shared<TestDocuments>();
        set->documents = documents_;
        set->columnCount = 2;
        set->children.emplace_back();
        for (int top : tops_) flatten(*set, top, -1, 0, tops_.size());
        if (grandTotalLast && !set->rows.empty())
            set->grandTotalRow = static_cast<int32_t>(set->rows.size() - 1);
        set->hasTotals = grandTotalLast;
        return set;
    }

  private:
    struct Node {
        Row row;
        std::vector<int> kids;
        TestDocuments::Document document;
    };
    int add(int parent, Node node) {
        nodes_.push_back(std::move(node));
        const int id = static_cast<int>(nodes_.size() - 1);
        (parent < 0 ? tops_ : nodes_[static_cast<std::size_t>(parent)].kids).push_back(id);
        return id;
    }
    uint32_t flatten(RowSet &set, int node, int32_t parent, uint16_t level, std::size_t peers) {
        const int32_t index = static_cast<int32_t>(set.rows.size());
        Row row = nodes_[static_cast<std::size_t>(node)].row;
        row.parent = parent;
        row.level = level;
        std::vector<int32_t> &siblings = set.children[static_cast<std::size_t>(parent + 1)];
        siblings.push_back(index);
        row.place = static_cast<uint32_t>(siblings.size());
        row.siblingCount = static_cast<uint32_t>(peers);
        if (row.kind == RowKind::Document)
            documents_->byRow[index] = nodes_[static_cast<std::size_t>(node)].document;
        set.rows.push_back(row);
        set.children.emplace_back();
        uint32_t descendants = 0;
        const std::vector<int> kids = nodes_[static_cast<std::size_t>(node)].kids;
        for (int kid : kids)
            descendants +=
                1 + flatten(set, kid, index, static_cast<uint16_t>(level + 1), kids.size());
        Row &stored = set.rows[static_cast<std::size_t>(index)];
        stored.childCount = static_cast<uint32_t>(kids.size());
        stored.descendantCount = descendants;
        return descendants;
    }

    std::vector<Node> nodes_;
    std::vector<int> tops_;
    std::shared_ptr<TestDocuments> documents_;
    uint32_t serial_ = 0;
};

// The sample view: two categorised columns, responses and totals.
//   row  position    note
//    0   1           category "Alpha"
//    1   1.1         category "North" (indent 1)
//    2   1.1.1       document 0x104
//    3   1.1.1.1     response 0x108 (indent 1)
//    4   1.1.1.1.1   response 0x10C (indent 2)
//    5   1.1.2       document 0x110
//    6   1.2         category "South" (indent 1)
//    7   1.2.1       document 0x114
//    8   1.3         total of Alpha
//    9   2           category "Beta"
//   10   2.1         category "East" (indent 1)
//   11   2.1.1       document 0x118
//   12   3           grand total
inline std::shared_ptr<RowSet> sampleView() {
    TreeBuilder b;
    const int alpha = b.category(-1, "Alpha");
    const int north = b.category(alpha, "North", 1);
    const int d104 = b.document(north, 0x104, "first", 10);
    const int r108 = b.document(d104, 0x108, "reply", 0, 1);
    b.document(r108, 0x10C, "reply to reply", 0, 2);
    b.document(north, 0x110, "second", 20);
    const int south = b.category(alpha, "South", 1);
    b.document(south, 0x114, "third", 30);
    b.total(alpha, 60);
    const int beta = b.category(-1, "Beta");
    const int east = b.category(beta, "East", 1);
    b.document(east, 0x118, "fourth", 40);
    b.total(-1, 100);
    return b.build(true);
}

// A position from its text ("1.2.3"; "" is {level 0, tumbler 0 = 0}).
inline VCOLLECTIONPOSITION positionFrom(std::string_view text) {
    VCOLLECTIONPOSITION p{};
    unsigned level = 0;
    uint32_t number = 0;
    for (char c : text) {
        if (c == '.') {
            p.tumbler[level++] = number;
            number = 0;
        } else {
            number = number * 10 + static_cast<uint32_t>(c - '0');
        }
    }
    p.tumbler[level] = number;
    p.level = static_cast<uint16_t>(level);
    return p;
}

}  // namespace vantra::views::navigate::test
