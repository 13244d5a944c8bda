// A view tree brought up to date change by change holds exactly the rows, places, counts and
// totals of a tree built afresh from the same entries, and a copy taken before a change stays as
// it was.
#include "views/tree/view_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "formula/item_value.h"
#include "store/stamps.h"
#include "views/tree/row_cursor.h"
#include "views/tree/tree_update.h"

namespace vantra::views::tree {
namespace {

// The item encoder takes a list, so the single text is passed as a span of one element over the
// parameter itself.
Value textValue(std::string_view text) {
    std::vector<uint8_t> bytes;
    itemvalue::encodeTexts(std::span<const std::string_view>(&text, 1), bytes);
    return Value(bytes.begin(), bytes.end());
}

Value numberValue(double n) {
    std::vector<uint8_t> bytes;
    itemvalue::encodeNumbers(std::span<const double>(&n, 1), bytes);
    return Value(bytes.begin(), bytes.end());
}

// Region categorised, Subject sorted case-blind, Amount summed (slots 0, 1, 2).
ViewDesign ordersDesign(uint32_t categoryLevels = 1) {
    ViewDesign design;
    // The number of summaries becomes TreeShape::valueCount, so it must cover the highest slot
    // used, which is 2.
    design.program.summaries.resize(3);
    design.columns = {{"Region", kColumnCategory | kColumnSorted, kTotalsNone, 2, false, 0},
                      {"Subject", kColumnSorted | kColumnCaseBlind, kTotalsNone, 2, false, 1},
                      {"Amount", 0, kTotalsSum, 0, false, 2}};
    design.columnValues = 3;
    // TreeShape::of reads the first categoryLevels keys as categories, so the Region key must come
    // first, and be absent from the flat design. The function is meant for 0 or 1 levels; with 2,
    // Subject would be taken as a category.
    if (categoryLevels > 0) design.keys.push_back({0, false, false, false, true});
    design.keys.push_back({1, false, true, false, false});
    design.categoryLevels = categoryLevels;
    design.hasTotals = true;
    return design;
}

// Cases fill this by position and leave off the tail, so the order of the fields matters. `parent`
// holds the other document's name in Index::docs, not its id, and makes this document a response
// when it is not empty.
struct Doc {
    NOTEID id = 0;
    std::vector<std::string> regions;
    std::string subject;
    double amount = 0;
    std::string parent;  // a response to this document
    bool hidden = false;
};

// Puts the id's bytes at the front of a zeroed UNID. Different ids give different universal ids,
// and a document that comes back with its old id is again the parent its responses name.
UNID unidOf(NOTEID id) {
    UNID unid{};
    std::memcpy(&unid, &id, sizeof id);
    return unid;
}

// The documents of a view and the entries they give, as the index engine would hold them.
class Index {
  public:
    // Keeps a reference, so the design must outlive the index and stay in place.
    explicit Index(const ViewDesign &design) : design_(design) {}

    std::map<std::string, Doc> docs;

    // Computes the entries from `docs` as they are now, not from the collected ones, which lets a
    // test take them before and after an edit. A missing or hidden document gives none.
    std::vector<IndexEntry> entriesOf(const std::string &name) const {
        std::vector<IndexEntry> out;
        auto it = docs.find(name);
        if (it == docs.end() || it->second.hidden) return out;
        const Doc &doc = it->second;
        IndexEntry base;
        base.noteId = doc.id;
        base.unid = unidOf(doc.id);
        base.noteClass = 1;
        base.response = !doc.parent.empty();
        // ids_ still knows removed documents, so an orphaned response keeps its parent id. A
        // parent name never collected makes at() throw, so a new parent needs a collect() before
        // its responses.
        if (base.response) base.parent = unidOf(ids_.at(doc.parent));
        std::vector<std::string> regions = doc.regions;
        // Responses, documents without a region and flat designs give a single entry instead of
        // one per region.
        if (regions.empty() || base.response || design_.categoryLevels == 0) regions = {""};
        for (const std::string &region : regions) {
            IndexEntry e = base;
            RowValues values = {textValue(region), textValue(doc.subject), numberValue(doc.amount)};
            e.key = entryKey(design_, values, e.noteId, e.response);
            e.values = std::move(values);
            bool twice = false;  // a value listed twice gives one entry
            // Keys are compared rather than region texts, and the first of two equal keys is kept.
            for (const IndexEntry &made : out) twice = twice || made.key == e.key;
            if (!twice) out.push_back(std::move(e));
        }
        return out;
    }

    // Every entry in collation order.
    void collect() {
        // All ids are recorded before any entry is made, because a response may come earlier by
        // name than the parent it looks up. ids_ is never cleared, unlike entries_.
        for (const auto &[name, doc] : docs) ids_[name] = doc.id;
        entries_.clear();
        for (const auto &[name, doc] : docs)
            for (IndexEntry &e : entriesOf(name)) entries_.emplace(e.key, std::move(e));
    }
    // `before`: the changed notes' old entries, which a lookup by key may still meet.
    IndexLookup lookup(const std::vector<IndexEntry> &before) const {
        // The functions hold references to this index and to `before`, so both must outlive the
        // returned lookup.
        IndexLookup l;
        l.entriesOf = [this](const UNID &unid, std::vector<IndexEntry> &out) {
            for (const auto &[key, e] : entries_)
                if (store::unidBytes(e.unid) == store::unidBytes(unid)) out.push_back(e);
            return VSTATUS{VNOERROR};
        };
        // Walking the map by key hands the responses over in collation order, as ResponsesOf
        // requires.
        l.responsesOf = [this](const UNID &parent, std::vector<IndexEntry> &out) {
            for (const auto &[key, e] : entries_)
                if (e.response && store::unidBytes(e.parent) == store::unidBytes(parent))
                    out.push_back(e);
            return VSTATUS{VNOERROR};
        };
        l.valueOf = [this, &before](std::string_view key, uint32_t slot, Value &out) {
            // A current entry wins over an old one with the same key. A key found in neither
            // leaves `out` alone and still reports VNOERROR.
            auto found = entries_.find(std::string(key));
            if (found != entries_.end()) {
                out = found->second.values[slot];
                return VSTATUS{VNOERROR};
            }
            for (const IndexEntry &e : before)
                if (e.key == key) out = e.values[slot];
            return VSTATUS{VNOERROR};
        };
        return l;
    }

    ViewTree build() const {
        TreeBuilder builder(TreeShape::of(design_));
        // Two passes, since addMain makes and caches a document's thread at once; a response
        // coming later would be missing from it. Within a pass the map's byte order of keys is the
        // collation order the builder needs.
        for (bool responses : {true, false})
            for (const auto &[key, e] : entries_) {
                if (e.response != responses) continue;
                const EntryFacts facts{e.key, e.noteId, e.unid, e.noteClass, e.response, e.parent};
                const auto spans = valueSpans(e.values);
                if (responses)
                    builder.addResponse({facts, spans});
                else
                    builder.addMain({facts, spans});
            }
        return builder.finish();
    }

  private:
    const ViewDesign &design_;
    std::map<std::string, NOTEID> ids_;  // every document ever named, gone ones too
    std::map<std::string, IndexEntry> entries_;
};

std::string hex(const Value &value) {
    std::string out;
    for (unsigned char b : value) {
        // Two hex digits and the terminating zero.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Every row as the navigation sees it. Category note ids are left out: a category keeps its
// serial number through updates, where a rebuild numbers them afresh.
std::vector<std::string> dump(const ViewTree &tree) {
    std::vector<std::string> out;
    // One cursor walks the rows in order and the other looks each row up again through its parent.
    // Places count from 1 and childRow from 0, hence the 1 taken off: a row at place 3 is child 2.
    // The check sits inside the dump, so each tree dumped is also checked for navigation.
    RowCursor cursor(tree);
    RowCursor probe(tree);
    for (uint64_t row = 0; row < tree.rowCount(); ++row) {
        cursor.seek(row);
        const ViewNode &node = cursor.node();
        char head[160];
        const NOTEID id = node.kind == NodeKind::Category ? 0 : ViewTree::noteIdOf(node);
        std::snprintf(head, sizeof head, "%08x k%d l%u p%lld @%u n%u d%u s%u |", id,
                      static_cast<int>(node.kind), cursor.level(),
                      static_cast<long long>(cursor.parentRow()), cursor.place(),
                      cursor.childCount(), cursor.descendantCount(), cursor.siblingCount());
        std::string line = head;
        if (node.kind == NodeKind::Document) {
            const auto &document = static_cast<const DocumentNode &>(node);
            line += document.facts().response ? " r " : " m ";
            line += hex(Value(document.key().begin(), document.key().end()));
        } else {
            for (const Value &v : tree.valuesOf(node)) line += " " + hex(v);
        }
        out.push_back(line);
        // The parent's child at the row's place is the row, looked up from scratch.
        EXPECT_EQ(probe.childRow(cursor.parentRow(), cursor.place() - 1),
                  static_cast<int64_t>(row));
    }
    return out;
}

// The first main document row whose key is not below `probe`, found by walking every row.
uint64_t firstMainFrom(const ViewTree &tree, std::string_view probe) {
    // Main documents follow one another in collation order, so the first match is the lower bound.
    // Responses are passed over, as they stand below their parent whatever their own key. Finding
    // none gives rowCount(), the same answer as lowerBoundMain.
    RowCursor cursor(tree);
    for (uint64_t row = 0; row < tree.rowCount(); ++row) {
        cursor.seek(row);
        const ViewNode &node = cursor.node();
        if (node.kind != NodeKind::Document) continue;
        const auto &document = static_cast<const DocumentNode &>(node);
        if (!document.facts().response && document.key() >= probe) return row;
    }
    return tree.rowCount();
}

class ViewTreeTest : public ::testing::Test {
  public:  // the cases' edits reach the documents
    void start(const ViewDesign &design) {
        // The design is stored first because the index keeps a reference to this member, not to
        // the argument.
        design_ = design;
        index_.emplace(design_);
        auto &docs = index_->docs;
        // Categorised, these documents give a grand total of 67 over 13: the main rows make 62
        // with multi's 6 counted twice, Alpha's thread adds 2.5 and multi's thread of 1.25 also
        // counts twice. The flat view shows multi once and comes to 59.75 over 11.
        docs["Alpha"] = {1, {"North"}, "Alpha", 10};
        docs["beta"] = {2, {"North"}, "beta", 20};
        docs["gamma"] = {3, {"North"}, "gamma", 5};
        docs["Delta"] = {4, {"South"}, "Delta", 7};
        docs["alpha"] = {5, {"South"}, "alpha", 3};
        docs["epsilon"] = {6, {"south"}, "epsilon", 1};
        docs["zeta"] = {7, {}, "zeta", 4};
        docs["multi"] = {8, {"East", "West"}, "multi", 6};
        docs["reply"] = {9, {}, "reply", 2, "Alpha"};
        docs["reply2"] = {10, {}, "reply2", 0.5, "reply"};
        docs["other"] = {11, {}, "other", 1.25, "multi"};
        // build() reads the collected entries, so it must follow collect().
        index_->collect();
        tree_ = index_->build();
    }

    // Applies a change of the named documents as an update would, and checks the outcome.
    // No names: every document.
    void change(std::vector<std::string> names, const std::function<void()> &edit) {
        if (names.empty())
            for (const auto &[name, d] : index_->docs) names.push_back(name);
        // The names must cover each document the edit itself alters, as only their entries are
        // compared. Responses of a moved parent need not be named.
        std::vector<IndexEntry> before, after;
        for (const std::string &name : names)
            for (IndexEntry &e : index_->entriesOf(name)) before.push_back(std::move(e));
        edit();
        for (const std::string &name : names)
            for (IndexEntry &e : index_->entriesOf(name)) after.push_back(std::move(e));
        // Comes after both entry lists are taken, and before the lookup and the rebuild, which
        // read the collected entries.
        index_->collect();
        // The copy is dumped before the update and again at the end, so a node changed in place
        // instead of copied would show up as a difference.
        const ViewTree held = tree_;
        const std::vector<std::string> heldRows = dump(held);
        EXPECT_EQ(applyChanges(tree_, before, after, index_->lookup(before)), VNOERROR);
        EXPECT_EQ(dump(tree_), dump(index_->build()));
        // Key lookups land where a walk does, for whole keys, cut keys and keys between.
        for (const IndexEntry &e : after)
            for (std::size_t cut :
                 {e.key.size(), e.key.size() / 2, std::size_t{3}, std::size_t{1}}) {
                std::string probe = e.key.substr(0, cut);
                EXPECT_EQ(tree_.lowerBoundMain(probe), firstMainFrom(tree_, probe));
                // Raising the last byte makes a probe above every key that starts with the cut
                // one, as "ac" is above all keys in "ab", so it tends to fall between rows.
                probe.back() = static_cast<char>(probe.back() + 1);
                EXPECT_EQ(tree_.lowerBoundMain(probe), firstMainFrom(tree_, probe));
            }
        EXPECT_EQ(dump(held), heldRows);
    }

    // Creates an empty document with id 0 when the name is new, which the random test uses to tell
    // new documents from known ones.
    Doc &doc(const std::string &name) { return index_->docs[name]; }

    // Declared before index_, which refers to it, so it is destroyed after it.
    ViewDesign design_;
    std::optional<Index> index_;
    ViewTree tree_;
};

TEST_F(ViewTreeTest, EveryKindOfChangeGivesTheTreeOfARebuild) {
    // The cases run in order on one tree, each starting from what the ones before left, so moving
    // or dropping one changes what later ones test.
    struct Case {
        const char *what;
        std::vector<std::string> names;
        std::function<void(ViewTreeTest &)> edit;
    };
    const Case cases[] = {
        {"an amount", {"beta"}, [](ViewTreeTest &t) { t.doc("beta").amount = 0.1; }},
        {"a new document in a new category",
         {"kappa"},
         [](ViewTreeTest &t) {
             t.doc("kappa") = {20, {"Alps"}, "kappa", 0.3};
         }},
        {"a new first document of a category (its value follows)",
         {"aaron"},
         [](ViewTreeTest &t) {
             t.doc("aaron") = {21, {"NORTH"}, "aaron", 1};
         }},
        {"a change of sort key", {"gamma"}, [](ViewTreeTest &t) { t.doc("gamma").subject = "a"; }},
        {"a change of category",
         {"beta"},
         [](ViewTreeTest &t) { t.doc("beta").regions = {"South"}; }},
        {"the first document of a category removed (the next one's value shows)",
         {"aaron"},
         [](ViewTreeTest &t) { t.index_->docs.erase("aaron"); }},
        {"a multi-value category gained",
         {"zeta"},
         [](ViewTreeTest &t) {
             // One entry before the edit becomes three after it, so a single document is taken out
             // once and put in three times.
             t.doc("zeta").regions = {"North", "Alps", "Moon"};
         }},
        {"a multi-value category lost",
         {"multi"},
         [](ViewTreeTest &t) { t.doc("multi").regions = {"West"}; }},
        {"a response added below a response",
         {"reply3"},
         [](ViewTreeTest &t) {
             // The main document whose row must be refreshed is two parents up: reply3 answers
             // reply, which at this point answers Alpha.
             t.doc("reply3") = {22, {}, "reply3", 8, "reply"};
         }},
        {"a response moved to another parent",
         {"reply"},
         [](ViewTreeTest &t) { t.doc("reply").parent = "zeta"; }},
        {"a response's amount", {"reply2"}, [](ViewTreeTest &t) { t.doc("reply2").amount = 9; }},
        {"a parent of responses moved",
         {"zeta"},
         [](ViewTreeTest &t) { t.doc("zeta").regions = {"South"}; }},
        {"a response removed", {"reply3"}, [](ViewTreeTest &t) { t.index_->docs.erase("reply3"); }},
        {"a parent of responses removed",
         {"zeta"},
         [](ViewTreeTest &t) { t.index_->docs.erase("zeta"); }},
        {"a response whose parent returns",
         {"zeta"},
         [](ViewTreeTest &t) {
             // The id is again 7, so reply, which stayed in the index without a row, finds its
             // parent and must reappear below it.
             t.doc("zeta") = {7, {"East"}, "zeta", 4};
         }},
        {"a document hidden from the reader",
         {"Delta"},
         [](ViewTreeTest &t) { t.doc("Delta").hidden = true; }},
        {"a hidden document shown again",
         {"Delta"},
         [](ViewTreeTest &t) { t.doc("Delta").hidden = false; }},
        {"a category emptied",
         {"epsilon", "alpha", "Delta", "beta"},
         [](ViewTreeTest &t) {
             for (const char *name : {"epsilon", "alpha", "Delta", "beta"})
                 t.doc(name).regions = {"North"};
         }},
        {"a main document turned into a response and back",
         {"gamma"},
         [](ViewTreeTest &t) { t.doc("gamma").parent = "multi"; }},
        {"the same", {"gamma"}, [](ViewTreeTest &t) { t.doc("gamma").parent = ""; }},
        {"several documents at once, one of them a parent",
         {"Alpha", "reply2", "multi", "lambda"},
         [](ViewTreeTest &t) {
             // Alpha moves, reply2 changes threads, multi takes a negative amount and lambda joins
             // reply, by now below zeta. As a response lambda gives one entry and its region is
             // not used.
             t.doc("Alpha").regions = {"West"};
             t.doc("reply2").parent = "multi";
             t.doc("multi").amount = -3;
             t.doc("lambda") = {23, {"North"}, "lambda", 2, "reply"};
         }},
        {"every document removed", {}, [](ViewTreeTest &t) { t.index_->docs.clear(); }},
        {"a document in the empty view",
         {"new"},
         [](ViewTreeTest &t) {
             // The tree holds just its total row here, and the new rows must go in above it.
             t.doc("new") = {30, {"North"}, "new", 1};
         }},
    };
    // start() builds documents, index and tree anew, so the flat round does not depend on the
    // categorised one.
    for (uint32_t levels : {1u, 0u}) {
        SCOPED_TRACE(levels == 1 ? "categorised" : "flat");
        start(ordersDesign(levels));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            change(c.names, [&] { c.edit(*this); });
        }
    }
}

TEST_F(ViewTreeTest, ManyRandomChangesKeepTheTreeOfARebuild) {
    start(ordersDesign());
    // The seed is fixed and the engine's sequence is set by the C++ standard, so a failing step
    // comes up again on the next run.
    std::mt19937 random(11);
    const char *regions[] = {"North", "South", "north", ""};
    // Enough documents that categories span several leaves of their lists.
    for (int step = 0; step < 600; ++step) {
        // With 600 steps over 250 names many documents are changed several times, not only added.
        const std::string name = "d" + std::to_string(random() % 250);
        change({name}, [&] {
            Doc &d = doc(name);
            // Ids start at 100, clear of the 1 to 11 used by start(). They follow from the name,
            // so an erased document returns with the same id.
            if (d.id == 0) d.id = 100 + static_cast<NOTEID>(std::stoi(name.substr(1)));
            switch (random() % 5) {
                case 0:
                    index_->docs.erase(name);
                    break;
                case 1:
                    d.parent = random() % 2 == 0 ? "Alpha" : "d" + std::to_string(random() % 250);
                    // A document may not answer itself, and a parent must exist so that its id is
                    // known to entriesOf. Longer rings of responses can still form; no main
                    // document leads to them, so they have no rows.
                    if (d.parent == name || index_->docs.count(d.parent) == 0) d.parent.clear();
                    break;
                default:
                    d.parent.clear();
                    d.regions = {regions[random() % 4]};
                    // The second region may repeat the first, which then gives one entry.
                    if (random() % 4 == 0) d.regions.push_back(regions[random() % 4]);
                    // Five subjects for so many documents make equal sort values common, leaving
                    // the note id in the key to tell such rows apart.
                    d.subject = std::string(1, static_cast<char>('a' + random() % 5));
                    // Sevenths mostly have no exact binary form, so sums that depended on the
                    // order of adding and removing would drift from those of a rebuild.
                    d.amount = static_cast<double>(random() % 1000) / 7;
            }
            // Responses whose parent went stay in the index without a place in the view.
        });
        // Stops at the first bad step, since the later ones would start from a tree that is
        // already wrong.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace vantra::views::tree
