// Snapshots built by hand for the navigation tests: a tiny tree builder that fills every Row
// field the way the index engine does (view order, levels, places, counts, children lists).
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "views/collection.h"
#include "views/index/index_tables.h"

namespace vantra::views::navigate::test {

using Value = std::vector<unsigned char>;

// The type word goes in low byte first, then the text without a terminator: "reply" takes 2 + 5 =
// 7 bytes.
inline Value textValue(std::string_view text) {
    Value v = {static_cast<unsigned char>(VTYPE_TEXT & 0xFF),
               static_cast<unsigned char>(VTYPE_TEXT >> 8)};
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

// Always ten bytes: the type word, then the double as it lies in memory.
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
    // Keyed by the row numbers that TreeBuilder::make hands out in view order. Only documents have
    // an entry.
    std::map<int32_t, Document> byRow;

    // Gives the UNID and all values whichever names and flags are passed. `out` must already hold
    // an element for each row asked for, as results are stored by index.
    VSTATUS read(const RowSet &, std::span<const int32_t> rows, std::span<const std::string_view>,
                 bool, bool, std::vector<DocumentData> &out) const override {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto found = byRow.find(rows[i]);
            // A category or total row is not in the map; its element of `out` stays as the caller
            // made it.
            if (found == byRow.end()) continue;
            out[i].found = true;
            out[i].unid = found->second.unid;
            // The list is packed into the result first because the split below reads it from
            // there.
            out[i].packed = packValues(found->second.values);
            const auto *bytes = reinterpret_cast<const unsigned char *>(out[i].packed.data());
            splitPackedValues({bytes, out[i].packed.size()}, out[i].values);
        }
        return VNOERROR;
    }
};

// The adders only record nodes in a flat list, linked by node number; build then walks that list
// from the top and makes the real tree and its documents. Children come out in the order they were
// added, so the calls must follow view order among siblings.
class TreeBuilder {
  public:
    // Each adder returns the node number to hang children on; parent -1 is the top level.
    int category(int parent, std::string_view text, uint8_t indent = 0) {
        Node n;
        n.kind = tree::NodeKind::Category;
        n.indent = indent;
        n.text = std::string(text);
        return add(parent, std::move(n));
    }
    int document(int parent, NOTEID id, std::string_view subject, double amount,
                 uint16_t indent = 0) {
        Node n;
        n.id = id;
        // The indent is kept in eight bits, so a larger value would be cut.
        n.indent = static_cast<uint8_t>(indent);
        n.text = std::string(subject);
        n.amount = amount;
        return add(parent, std::move(n));
    }
    // The amount is taken as given and not added up from the documents, so the caller must pass a
    // sum that fits the tree.
    int total(int parent, double amount) {
        Node n;
        n.kind = tree::NodeKind::Total;
        n.amount = amount;
        return add(parent, std::move(n));
    }

    // Categories show their text in the first column, totals their amount in the second.
    std::shared_ptr<const RowSet> build(bool grandTotalLast = false) {
        tree::TreeShape shape;
        shape.categories = {{0, false}, {0, false}};
        shape.totalled = {{1, false}};
        // The flag only describes the shape. The grand total itself has to be added by the caller,
        // as the last top-level node.
        shape.hasTotals = grandTotalLast;
        shape.valueCount = 2;
        // A new document map and row count for each build: the recorded nodes stay, so building
        // again numbers rows from 0 and leaves the documents of an earlier snapshot alone.
        documents_ = std::make_shared<TestDocuments>();
        nextRow_ = 0;
        // Building the lists also fills documents_, so it comes before the snapshot is made.
        tree::NodeList top = list(tops_, 0);
        return snapshotOf(tree::ViewTree::assemble(std::move(shape), std::move(top)), 2,
                          documents_);
    }

  private:
    struct Node {
        tree::NodeKind kind = tree::NodeKind::Document;
        NOTEID id = 0;
        uint8_t indent = 0;
        std::string text;
        double amount = 0;
        std::vector<int> kids;
    };
    // The node number is the index in nodes_, so a parent must have been added before its
    // children. Any negative parent means the top level.
    int add(int parent, Node node) {
        nodes_.push_back(std::move(node));
        const int id = static_cast<int>(nodes_.size() - 1);
        (parent < 0 ? tops_ : nodes_[static_cast<std::size_t>(parent)].kids).push_back(id);
        // Categories and totals share one run of serials, counted from 1 in the order they are
        // added; documents take none. In the sample view North is added second and gets 2, the low
        // part of its note id 0x81000002. Adding nodes in another order changes the ids the tests
        // expect.
        if (nodes_.back().kind != tree::NodeKind::Document) serials_[id] = ++serial_;
        return id;
    }
    tree::NodeList list(const std::vector<int> &ids, uint16_t level) {
        std::vector<tree::NodeRef> items;
        for (int id : ids) items.push_back(make(id, level));
        return tree::NodeList::build(std::move(items));
    }
    // Makes one node and, through list, everything below it. The row number is taken before the
    // children are made, so a parent always precedes them: Alpha is row 0, North 1, document 0x104
    // row 2 and its response row 3.
    tree::NodeRef make(int id, uint16_t level) {
        // The reference stays valid through the recursion because making nodes adds nothing to
        // nodes_.
        const Node &n = nodes_[static_cast<std::size_t>(id)];
        const int32_t row = nextRow_++;  // rows are made in view order
        switch (n.kind) {
            case tree::NodeKind::Category: {
                tree::Ref<tree::CategoryNode> c(new tree::CategoryNode);
                c->serial = serials_.at(id);
                c->level = level;
                c->indent = n.indent;
                c->value = textValue(n.text);
                c->children = list(n.kids, static_cast<uint16_t>(level + 1));
                return c;
            }
            case tree::NodeKind::Total: {
                tree::Ref<tree::TotalNode> t(new tree::TotalNode);
                t->serial = serials_.at(id);
                // One sum, for the single totalled column named in the shape.
                t->sums.sums.resize(1);
                t->sums.sums[0].add(n.amount);
                return t;
            }
            default: {
                tree::DocumentNode::Facts facts;
                facts.noteId = n.id;
                facts.noteClass = VNOTE_CLASS_DOCUMENT;
                // Any indent above 0 marks a response; nothing checks that the parent is a
                // document.
                facts.response = n.indent > 0;
                TestDocuments::Document &document = documents_->byRow[row];
                std::memcpy(&document.unid, "UNID-of-note-", 13);
                // The id goes into bytes 12 to 15, over the last dash of the text, and completes
                // the 16 bytes. Documents with different note ids thus get different UNIDs.
                std::memcpy(reinterpret_cast<unsigned char *>(&document.unid) + 12, &n.id, 4);
                // Two values to match the shape's valueCount: subject first, amount second.
                document.values = {textValue(n.text), numberValue(n.amount)};
                tree::ThreadRef thread;
                // Only a document with responses gets a thread; for the others the reference stays
                // empty.
                if (!n.kids.empty()) {
                    tree::Ref<tree::Thread> made(new tree::Thread);
                    made->list = list(n.kids, static_cast<uint16_t>(level + 1));
                    thread = made;
                }
                return tree::DocumentNode::make(facts, {}, std::move(thread));
            }
        }
    }

    std::vector<Node> nodes_;
    std::vector<int> tops_;
    // By node number, for categories and totals only. Set when a node is added, so every build
    // gives it the same serial.
    std::map<int, uint32_t> serials_;
    uint32_t serial_ = 0;
    std::shared_ptr<TestDocuments> documents_;
    int32_t nextRow_ = 0;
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
inline std::shared_ptr<const RowSet> sampleView() {
    TreeBuilder b;
    const int alpha = b.category(-1, "Alpha");
    const int north = b.category(alpha, "North", 1);
    const int d104 = b.document(north, 0x104, "first", 10);
    // A response hangs on its parent document's node, which puts it one level deeper, at 1.1.1.1.
    const int r108 = b.document(d104, 0x108, "reply", 0, 1);
    b.document(r108, 0x10C, "reply to reply", 0, 2);
    b.document(north, 0x110, "second", 20);
    const int south = b.category(alpha, "South", 1);
    b.document(south, 0x114, "third", 30);
    // 10 + 20 from North and 30 from South; the responses add 0. Beta's 40 brings the grand total
    // to 100.
    b.total(alpha, 60);
    const int beta = b.category(-1, "Beta");
    const int east = b.category(beta, "East", 1);
    b.document(east, 0x118, "fourth", 40);
    // Added last and at the top level, as build(true) below expects.
    b.total(-1, 100);
    return b.build(true);
}

// A position from its text ("1.2.3"; "" is {level 0, tumbler 0 = 0}).
inline VCOLLECTIONPOSITION positionFrom(std::string_view text) {
    // Starts zeroed, so minLevel and maxLevel are 0 and unused tumblers too. The text may hold
    // only digits and dots, with no more numbers than the position has tumblers.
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
    // The last number has no dot behind it, so it is stored here. "1.2.3" stores 1 and 2 in the
    // loop and 3 here, at level 2: the level counts the dots.
    p.tumbler[level] = number;
    p.level = static_cast<uint16_t>(level);
    return p;
}

}  // namespace vantra::views::navigate::test
