/*
 * Builds and updates the row tree of a view. The builder stores responses by parent, then takes
 * main entries in collation order, keeping a stack of open categories and hanging each document's
 * responses below it as a thread. An update wraps its change in an edit, splits the key into
 * category segments and walks down to the document's list; on the way back it corrects sums,
 * first-document values and emptied categories. Changed nodes are replaced by copies, so a holder
 * of the old nodes does not see the change. Row lookup descends the same ordered lists by key.
 */
#include "views/tree/view_tree.h"

#include <algorithm>
#include <unordered_map>

#include "vantra/vcollection.h"
#include "vantra/vstatus.h"
#include "views/index/collation_key.h"
#include "views/index/row_numbers.h"

namespace vantra::views::tree {
namespace {

// Both sides need one sum per totalled column: the loop runs to the size of `to` and reads `delta`
// at the same places unchecked, so start either from emptySums.
void addSums(Sums &to, const Sums &delta) {
    for (std::size_t i = 0; i < to.sums.size(); ++i) to.sums[i].add(delta.sums[i]);
    to.documents += delta.documents;
}

DocumentNode::Facts rowFacts(const EntryFacts &e) {
    DocumentNode::Facts facts;
    facts.noteId = e.noteId;
    facts.noteClass = e.noteClass;
    facts.response = e.response;
    return facts;
}

EntryFacts factsOf(const IndexEntry &e) {
    return EntryFacts{e.key, e.noteId, e.unid, e.noteClass, e.response, e.parent};
}

const DocumentNode *asDocument(const ViewNode &node) {
    return node.kind == NodeKind::Document ? static_cast<const DocumentNode *>(&node) : nullptr;
}
const CategoryNode *asCategory(const ViewNode &node) {
    return node.kind == NodeKind::Category ? static_cast<const CategoryNode *>(&node) : nullptr;
}

// Copies the bytes, since the spans of an EntryIn last only for the call. A slot past the end
// gives an empty Value.
Value valueAt(std::span<const std::span<const unsigned char>> values, uint32_t slot) {
    return slot < values.size() ? Value(values[slot].begin(), values[slot].end()) : Value{};
}

}  // namespace

TreeShape TreeShape::of(const ViewDesign &design) {
    TreeShape shape;
    // Category level n is taken from keys[n], so design.keys must hold at least categoryLevels
    // keys, the category ones first.
    for (uint32_t level = 0; level < design.categoryLevels; ++level)
        shape.categories.push_back({design.keys[level].valueSlot, design.keys[level].descending});
    // Passing over negative slots keeps the cast to uint32_t in range. Kinds of total other than
    // the average are kept as plain sums.
    for (const ViewColumn &c : design.columns)
        if (c.valueSlot >= 0 && c.totals != kTotalsNone)
            shape.totalled.push_back(
                {static_cast<uint32_t>(c.valueSlot), c.totals == kTotalsAveragePerDocument});
    shape.hasTotals = design.hasTotals;
    shape.valueCount = design.program.summaries.size();
    return shape;
}

// One change to the tree, carried down the path to the document it concerns.
struct ViewTree::Edit {
    // eraseMain, insertMain and refreshResponses fill an Edit by position, so a field added or
    // moved here must be matched in their braces.
    enum class Op { Insert, Erase, Refresh } op;
    std::string_view key;
    std::vector<std::string_view> segments;  // the key's category segments
    const IndexEntry *entry = nullptr;       // insert and erase
    NodeRef document;                        // insert: the new row
    ThreadRef thread;                        // refresh: the new responses
    const ValueOf *valueOf = nullptr;        // erase: reads a category's next first value
    Sums delta;  // what the sums above change by (insert: given; otherwise found at the row)
};

ViewTree ViewTree::assemble(TreeShape shape, NodeList top) {
    ViewTree tree;
    tree.shape_ = std::move(shape);
    tree.top_ = std::move(top);
    return tree;
}

Sums ViewTree::emptySums() const {
    Sums sums;
    sums.sums.resize(shape_.totalled.size());
    return sums;
}

// Adds one entry's numbers, or takes them off with sign -1. A slot the entry lacks counts as 0,
// but the entry still counts as a document, which matters for averages.
void ViewTree::addEntry(Sums &sums, std::span<const std::span<const unsigned char>> values,
                        int sign) const {
    for (std::size_t i = 0; i < shape_.totalled.size(); ++i) {
        const uint32_t slot = shape_.totalled[i].valueSlot;
        sums.sums[i].add(slot < values.size() ? numberIn(values[slot]) : 0, sign);
    }
    sums.documents += sign;
}

// Builds the responses below `parent` depth first: each found response gets its own thread before
// it becomes a node. `level` is the level these responses would stand at; the recursion stops at
// VCOLLECTION_MAX_LEVELS, which also ends a ring of responses naming each other. No responses
// leaves `out` null with VNOERROR, and a failed lookup leaves it null too.
VSTATUS ViewTree::makeThread(const UNID &parent, uint32_t level, const ResponsesOf &responsesOf,
                             ThreadRef &out) const {
    out = ThreadRef();
    if (level >= VCOLLECTION_MAX_LEVELS || !responsesOf) return VNOERROR;
    std::vector<IndexEntry> found;
    VSTATUS st = responsesOf(parent, found);
    if (st != VNOERROR || found.empty()) return st;
    Ref<Thread> thread(new Thread);
    thread->sums = emptySums();
    std::vector<NodeRef> items;
    items.reserve(found.size());
    for (const IndexEntry &response : found) {
        ThreadRef below;
        if ((st = makeThread(response.unid, level + 1, responsesOf, below)) != VNOERROR) return st;
        // A thread's sums cover its whole depth: a response of 2 with one response of 0.5 below it
        // gives 2.5 and 2 documents.
        addEntry(thread->sums, valueSpans(response.values), 1);
        if (below) addSums(thread->sums, below->sums);
        items.push_back(
            DocumentNode::make(rowFacts(factsOf(response)), response.key, std::move(below)));
    }
    thread->list = NodeList::build(std::move(items));
    out = std::move(thread);
    return VNOERROR;
}

// Cuts the leading category segments off the key, each starting where the one before ended. The
// results are views into `key`, which must outlive them.
std::vector<std::string_view> ViewTree::segmentsOf(std::string_view key) const {
    std::vector<std::string_view> segments;
    std::size_t at = 0;
    for (const TreeShape::Level &level : shape_.categories) {
        const std::size_t length = keySegmentLength(key, at, level.descending);
        segments.push_back(key.substr(at, length));
        at += length;
    }
    return segments;
}

// The streaming build: responses are kept (their keys and totalled values) until the main
// entries come; categories are open while their entries come and closed into nodes after.
class TreeBuilder::Impl {
  public:
    explicit Impl(TreeShape shape) { tree_.shape_ = std::move(shape); }

    // Files the entry under its parent's universal id, whether or not that parent ever comes. A
    // response no main document leads to is never reached by makeThread and so gets no row.
    void addResponse(const EntryIn &entry) {
        IndexEntry kept;
        kept.key = std::string(entry.facts.key);
        kept.noteId = entry.facts.noteId;
        kept.unid = entry.facts.unid;
        kept.noteClass = entry.facts.noteClass;
        kept.response = true;
        kept.parent = entry.facts.parent;
        // Only the totalled values count below a parent.
        RowValues values(entry.values.size());
        for (const TreeShape::Totalled &t : tree_.shape_.totalled)
            if (t.valueSlot < values.size())
                values[t.valueSlot] = valueAt(entry.values, t.valueSlot);
        kept.values = std::move(values);
        responses_[entry.facts.parent].push_back(std::move(kept));
    }

    // Needs the entries in collation order: a category is closed as soon as another segment
    // appears, so a late entry would open a second node for the same segment.
    void addMain(const EntryIn &entry) {
        if (!opened_) {
            opened_ = true;
            grand_ = tree_.emptySums();
        }
        const std::vector<std::string_view> segments = tree_.segmentsOf(entry.facts.key);
        const uint32_t mainLevel = tree_.categoryLevels();
        // Levels are compared from the outermost in. With A/x open and B/x coming, level 0
        // differs, so both are closed and B and a new x are opened; the equal inner segment does
        // not keep the old x.
        for (uint32_t level = 0; level < mainLevel; ++level) {
            if (level < open_.size()) {
                if (open_[level].node->segment == segments[level]) continue;
                while (open_.size() > level) close();
            }
            Ref<CategoryNode> category(new CategoryNode);
            // The serial is kept to 24 bits because noteIdOf places the indent in the bits above
            // it.
            category->serial = ++tree_.categorySerial_ & 0x00FFFFFF;
            category->level = static_cast<uint16_t>(level);
            category->segment = std::string(segments[level]);
            category->value = valueAt(entry.values, tree_.shape_.categories[level].valueSlot);
            category->sums = tree_.emptySums();
            open_.push_back(Open{std::move(category), {}});
        }
        ThreadRef thread;
        if (!responses_.empty()) {
            // A document in several categories shares one thread between its appearances.
            auto cached = threads_.find(entry.facts.noteId);
            // A document without responses is cached as well, with a null thread. The status of
            // makeThread can be passed over here, as the lookup in memory returns VNOERROR in
            // every case.
            if (cached == threads_.end()) {
                tree_.makeThread(entry.facts.unid, mainLevel + 1, responsesOf(), thread);
                cached = threads_.emplace(entry.facts.noteId, thread).first;
            }
            thread = cached->second;
        }
        // The row and its thread count once for each appearance, so a document of 6 in two
        // categories adds 12 to the grand total.
        Sums delta = tree_.emptySums();
        tree_.addEntry(delta, entry.values, 1);
        if (thread) addSums(delta, thread->sums);
        for (Open &category : open_) addSums(category.node->sums, delta);
        addSums(grand_, delta);
        itemsAbove().push_back(
            DocumentNode::make(rowFacts(entry.facts), entry.facts.key, std::move(thread)));
    }

    // Closes the categories still open and moves the tree out, so the builder must not be used
    // afterwards.
    ViewTree finish() {
        while (!open_.empty()) close();
        if (tree_.shape_.hasTotals) {
            Ref<TotalNode> total(new TotalNode);
            total->serial = 1;
            // Without a main entry grand_ was never sized, so fresh sums with one zero per
            // totalled column take its place.
            total->sums = opened_ ? std::move(grand_) : tree_.emptySums();
            top_.push_back(std::move(total));
        }
        tree_.top_ = NodeList::build(std::move(top_));
        return std::move(tree_);
    }

  private:
    struct Open {
        Ref<CategoryNode> node;
        std::vector<NodeRef> items;
    };

    ResponsesOf responsesOf() {
        return [this](const UNID &parent, std::vector<IndexEntry> &out) {
            auto found = responses_.find(parent);
            if (found != responses_.end()) out = found->second;
            return VSTATUS{VNOERROR};
        };
    }
    std::vector<NodeRef> &itemsAbove() { return open_.empty() ? top_ : open_.back().items; }
    void close() {
        // The category is moved off the stack before itemsAbove is asked, so that it lands in its
        // parent's items, or in top_ when it was the outermost, and not in its own.
        Open category = std::move(open_.back());
        open_.pop_back();
        category.node->children = NodeList::build(std::move(category.items));
        itemsAbove().push_back(std::move(category.node));
    }

    ViewTree tree_;
    std::unordered_map<UNID, std::vector<IndexEntry>, UnidHash, UnidEqual> responses_;
    std::unordered_map<NOTEID, ThreadRef> threads_;
    std::vector<Open> open_;
    std::vector<NodeRef> top_;
    Sums grand_;
    bool opened_ = false;
};

TreeBuilder::TreeBuilder(TreeShape shape) : impl_(std::make_unique<Impl>(std::move(shape))) {}
TreeBuilder::~TreeBuilder() = default;
void TreeBuilder::addResponse(const EntryIn &entry) {
    impl_->addResponse(entry);
}
void TreeBuilder::addMain(const EntryIn &entry) {
    impl_->addMain(entry);
}
ViewTree TreeBuilder::finish() {
    return impl_->finish();
}

namespace {

// The key of the first (or last) main document below a node.
std::string_view edgeKey(const ViewNode &node, bool last) {
    // Follows first or last children down. It relies on a category never being empty: addMain
    // opens one just before giving it a row, and apply removes one that loses its last. A total
    // row gives an empty key.
    const ViewNode *at = &node;
    while (const CategoryNode *category = asCategory(*at))
        at = last ? &category->children.back() : &category->children.front();
    const DocumentNode *document = asDocument(*at);
    return document != nullptr ? document->key() : std::string_view();
}

}  // namespace

// Recurses one category level per call and edits the document list at the bottom. Categories are
// changed as copies and put into their list only after the levels below succeeded, so an error
// leaves the rows of the tree as they were.
VSTATUS ViewTree::apply(NodeList &list, uint32_t level, Edit &edit, bool &front, bool &done) {
    done = false;
    if (level == categoryLevels()) {
        // The total row is no document, so the search stops before it and an insert in a flat view
        // lands above it.
        const std::size_t k = list.partitionPoint([&](const ViewNode &n) {
            const DocumentNode *d = asDocument(n);
            return d != nullptr && d->key() < edit.key;
        });
        front = k == 0;
        if (edit.op == Edit::Op::Insert) {
            list.insert(k, edit.document);
            done = true;
            return VNOERROR;
        }
        // The search gives the first key not below the wanted one, which may be another document;
        // only an exact match is changed.
        const DocumentNode *found = k < list.size() ? asDocument(list.at(k)) : nullptr;
        if (found == nullptr || found->key() != edit.key) return VNOERROR;
        const ThreadRef &thread = found->thread();
        Sums was = emptySums();
        if (thread) addSums(was, thread->sums);
        if (edit.op == Edit::Op::Erase) {
            // Every sum above loses the row and its responses.
            addEntry(was, valueSpans(edit.entry->values), 1);
            // A row of 10 with responses summing to 2.5 over 2 documents gives a delta of -12.5
            // and -3 documents. This is read before list.erase, while `found` still stands in the
            // list.
            edit.delta = emptySums();
            for (std::size_t i = 0; i < was.sums.size(); ++i)
                edit.delta.sums[i].add(was.sums[i], -1);
            edit.delta.documents = -was.documents;
            list.erase(k);
            done = true;
            return VNOERROR;
        }
        // Refresh: the sums change by the new thread less the old.
        edit.delta = emptySums();
        // The row's own values stay out of it, as they do not change. An old thread of 2.5 over 2
        // responses and a new one of 9 over 1 give +6.5 and -1 document.
        if (edit.thread) addSums(edit.delta, edit.thread->sums);
        for (std::size_t i = 0; i < was.sums.size(); ++i) edit.delta.sums[i].add(was.sums[i], -1);
        edit.delta.documents -= was.documents;
        list.replace(k, found->withThread(edit.thread));
        front = false;  // the document stays first or not first
        done = true;
        return VNOERROR;
    }
    const std::string_view segment = edit.segments[level];
    const uint32_t valueSlot = shape_.categories[level].valueSlot;
    const std::size_t k = list.partitionPoint([&](const ViewNode &n) {
        const CategoryNode *c = asCategory(n);
        return c != nullptr && c->segment < segment;
    });
    const CategoryNode *found = k < list.size() ? asCategory(list.at(k)) : nullptr;
    // A neighbouring category is not a match; the insert below then makes a new one at the same
    // place k, which keeps the segments in order.
    if (found != nullptr && found->segment != segment) found = nullptr;
    VSTATUS st;
    if (found == nullptr) {
        if (edit.op != Edit::Op::Insert) return VNOERROR;
        Ref<CategoryNode> category(new CategoryNode);
        category->serial = ++categorySerial_ & 0x00FFFFFF;
        category->level = static_cast<uint16_t>(level);
        category->segment = std::string(segment);
        category->value = edit.entry->values[valueSlot];
        // Only an insert gets here, and its delta is given beforehand, so the new category starts
        // with exactly the sums of its one row. The call below fills the still empty children,
        // making deeper categories the same way.
        category->sums = edit.delta;
        bool below = false;
        if ((st = apply(category->children, level + 1, edit, below, done)) != VNOERROR) return st;
        list.insert(k, std::move(category));
        front = k == 0;
        return VNOERROR;
    }
    // The copy keeps its serial, so the category's note id survives the update. If the document is
    // not found further down, the copy is dropped and the list stays untouched.
    Ref<CategoryNode> category(new CategoryNode(*found));
    bool below = false;
    if ((st = apply(category->children, level + 1, edit, below, done)) != VNOERROR || !done)
        return st;
    // The change is at the front of this list only if it was in the first category and at the
    // front there. It is set before the emptied category is removed, so that the category above
    // still learns that its first document went.
    front = k == 0 && below;
    if (category->children.empty()) {
        list.erase(k);
        return VNOERROR;
    }
    addSums(category->sums, edit.delta);
    // A category shows the value of its first document.
    if (below && edit.op == Edit::Op::Insert) {
        category->value = edit.entry->values[valueSlot];
    } else if (below && edit.op == Edit::Op::Erase) {
        // The child list has already lost the document, so edgeKey gives the new first one.
        if ((st = (*edit.valueOf)(edgeKey(*category, false), valueSlot, category->value)) !=
            VNOERROR)
            return st;
    }
    list.replace(k, std::move(category));
    return VNOERROR;
}

// The edit's delta is final only once apply has reached the row, so the total is corrected
// afterwards. When the document was not found, neither the lists nor the total change.
VSTATUS ViewTree::run(Edit &edit, bool &done) {
    edit.segments = segmentsOf(edit.key);
    bool front = false;
    VSTATUS st = apply(top_, 0, edit, front, done);
    if (st != VNOERROR || !done) return st;
    if (shape_.hasTotals && !top_.empty() && top_.back().kind == NodeKind::Total) {
        Ref<TotalNode> total(new TotalNode(static_cast<const TotalNode &>(top_.back())));
        addSums(total->sums, edit.delta);
        top_.replace(top_.size() - 1, std::move(total));
    }
    return VNOERROR;
}

VSTATUS ViewTree::eraseMain(const IndexEntry &entry, const ValueOf &valueOf, bool &erased) {
    // The delta is left empty, as apply works it out from the entry's values and the thread found
    // at the row.
    Edit edit{Edit::Op::Erase, entry.key, {}, &entry, {}, {}, &valueOf, {}};
    return run(edit, erased);
}

VSTATUS ViewTree::insertMain(const IndexEntry &entry, const ResponsesOf &responsesOf) {
    ThreadRef thread;
    // The thread is made before the tree is touched, so a failed lookup changes nothing. Main rows
    // stand at categoryLevels(), hence responses start one level deeper.
    VSTATUS st = makeThread(entry.unid, categoryLevels() + 1, responsesOf, thread);
    if (st != VNOERROR) return st;
    Sums delta = emptySums();
    addEntry(delta, valueSpans(entry.values), 1);
    if (thread) addSums(delta, thread->sums);
    Edit edit{Edit::Op::Insert,
              entry.key,
              {},
              &entry,
              DocumentNode::make(rowFacts(factsOf(entry)), entry.key, std::move(thread)),
              {},
              nullptr,
              std::move(delta)};
    bool done = false;
    return run(edit, done);
}

VSTATUS ViewTree::refreshResponses(std::string_view key, const UNID &unid,
                                   const ResponsesOf &responsesOf) {
    // A key the tree does not hold returns VNOERROR with nothing changed.
    Edit edit{Edit::Op::Refresh, key, {}, nullptr, {}, {}, nullptr, {}};
    VSTATUS st = makeThread(unid, categoryLevels() + 1, responsesOf, edit.thread);
    if (st != VNOERROR) return st;
    bool done = false;
    return run(edit, done);
}

uint64_t ViewTree::lowerBoundMain(std::string_view key) const {
    const NodeList *list = &top_;
    uint64_t row = 0;
    std::size_t at = 0;  // where the key's segment of this level starts
    for (;;) {
        const std::string_view rest = key.substr(std::min(at, key.size()));
        // Elements wholly below the key come first; the total row never is. A category is
        // placed by its segment, and only the one the key's own segment names by its last key.
        const std::size_t k = list->partitionPoint([&](const ViewNode &n) {
            if (n.kind == NodeKind::Total) return false;
            if (const CategoryNode *c = asCategory(n)) {
                // The segment is compared with as much of the key as it is long, so a key cut
                // short works too: the missing bytes make the segment the greater one and the
                // category is not passed over.
                const int order =
                    std::string_view(c->segment).compare(rest.substr(0, c->segment.size()));
                if (order != 0) return order < 0;
            }
            return edgeKey(n, true) < key;
        });
        // Nothing at or after the key is left. This comes up at the top list only, since a
        // category is entered only if its last key is not below the key.
        if (k == list->size() || list->at(k).kind == NodeKind::Total) return rowCount();
        row += list->rowsBefore(k);
        const CategoryNode *category = asCategory(list->at(k));
        if (category == nullptr) return row;
        ++row;  // the category's own row
        if (rest.substr(0, category->segment.size()) != category->segment) {
            // Every key below the category follows the key: its first document.
            const ViewNode *first = &category->children.front();
            // With the outer category at row 5, `row` is now 6; an inner category as first child
            // takes row 6 and raises it to 7, the row of the first document.
            for (; const CategoryNode *c = asCategory(*first); first = &c->children.front()) ++row;
            return row;
        }
        at += category->segment.size();
        list = &category->children;
    }
}

RowValues ViewTree::valuesOf(const ViewNode &node) const {
    RowValues values(shape_.valueCount, noValue());
    const Sums *sums = nullptr;
    if (const CategoryNode *category = asCategory(node)) {
        values[shape_.categories[category->level].valueSlot] = category->value;
        sums = &category->sums;
    } else if (node.kind == NodeKind::Total) {
        sums = &static_cast<const TotalNode &>(node).sums;
    }
    if (sums == nullptr) return values;
    // A node made without sums shows no totals.
    for (std::size_t i = 0; i < shape_.totalled.size() && i < sums->sums.size(); ++i) {
        double v = sums->sums[i].value();
        // The divisor counts responses as well as main documents: 12 over 3 documents shows 4.
        // With no documents the plain sum is shown, avoiding a division by zero.
        if (shape_.totalled[i].average && sums->documents > 0)
            v /= static_cast<double>(sums->documents);
        values[shape_.totalled[i].valueSlot] = numberValue(v);
    }
    return values;
}

NOTEID ViewTree::noteIdOf(const ViewNode &node) {
    switch (node.kind) {
        case NodeKind::Document:
            return static_cast<const DocumentNode &>(node).noteId();
        case NodeKind::Category: {
            const auto &category = static_cast<const CategoryNode &>(node);
            // Indent 1 and serial 5 give 0x01000005 joined with VROW_CATEGORY; the mask keeps the
            // indent to bits 24 to 29.
            return VROW_CATEGORY | static_cast<NOTEID>(category.indent & 0x3F) << 24 |
                   category.serial;
        }
        default:
            return VROW_TOTAL | static_cast<const TotalNode &>(node).serial;
    }
}

}  // namespace vantra::views::tree
