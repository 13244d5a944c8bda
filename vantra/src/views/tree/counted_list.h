// An ordered list of shared immutable elements kept as a B+-tree whose inner nodes know, per
// child, how many elements and how many view rows lie below it. Each element stands for
// `rows()` view rows (itself and whatever hangs below it), so both "the k-th element" and "the
// element holding row r of the list's rows" take O(log n), as do inserting, erasing and replacing
// an element at a place and searching for a partition point.
//
// The list is persistent: a change copies only the nodes on the path to the element and shares
// every other node with the list it was copied from, which stays as it was (copying a list
// copies one pointer). A list is changed by one thread at a time; copies may be read on others.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "views/tree/shared_ref.h"

namespace vantra::views::tree {

template <class E>
class CountedList {
  public:
    using Item = Ref<const E>;
    static constexpr std::size_t kMaxFanOut = 64;
    // A node left with fewer entries after an erase is merged with a neighbour.
    static constexpr std::size_t kMinFanOut = kMaxFanOut / 4;

    CountedList() = default;

    // The list of `items` in this order, with full nodes: O(n).
    static CountedList build(std::vector<Item> items);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The view rows of every element together.
    uint64_t rows() const { return rows_; }

    const Item &itemAt(std::size_t k) const;
    const E &at(std::size_t k) const { return *itemAt(k); }
    const E &front() const { return at(0); }
    const E &back() const { return at(size_ - 1); }

    // The rows of the elements before element k.
    uint64_t rowsBefore(std::size_t k) const;

    // Where row `row` (< rows()) of the list lies: in element `index`, `offset` rows after the
    // element's own first row.
    struct RowHit {
        std::size_t index = 0;
        uint64_t offset = 0;
        const E *element = nullptr;
    };
    RowHit findRow(uint64_t row) const;

    // The first element for which `before` is false, `before` being true for a prefix of the
    // list (size() when it holds for every element). `before` sees each leaf's elements and the
    // last element below each inner child.
    template <class Before>
    std::size_t partitionPoint(Before before) const;

    // The run of elements of the leaf holding element k: sequential readers step through it
    // without descending again.
    struct LeafRun {
        const Item *items = nullptr;
        std::size_t count = 0;
        std::size_t first = 0;  // the index of items[0]
    };
    LeafRun leafAt(std::size_t k) const;

    void insert(std::size_t k, Item item);
    void push_back(Item item) { insert(size_, std::move(item)); }
    void erase(std::size_t k);
    void replace(std::size_t k, Item item);

    // Checks the counts of every node against its elements (tests).
    bool consistent() const;

  private:
    struct Node : Shared {
        explicit Node(bool isLeaf) : leaf(isLeaf) {}
        bool leaf;
        friend void destroyShared(const Node *node) {
            if (node->leaf)
                delete static_cast<const Leaf *>(node);
            else
                delete static_cast<const Inner *>(node);
        }
    };
    using NodeRef = Ref<const Node>;
    struct Child {
        NodeRef node;
        std::size_t elems = 0;
        uint64_t rows = 0;
        const E *last = nullptr;  // the last element below, held by `node`
    };
    struct Leaf : Node {
        Leaf() : Node(true) {}
        std::vector<Item> items;
    };
    struct Inner : Node {
        Inner() : Node(false) {}
        std::vector<Child> kids;
    };

    static const Leaf &leafOf(const NodeRef &n) { return static_cast<const Leaf &>(*n); }
    static const Inner &innerOf(const NodeRef &n) { return static_cast<const Inner &>(*n); }
    static std::size_t entries(const NodeRef &n) {
        return n->leaf ? leafOf(n).items.size() : innerOf(n).kids.size();
    }

    static Child childOf(Ref<Leaf> leaf) {
        Child c;
        c.elems = leaf->items.size();
        for (const Item &item : leaf->items) c.rows += item->rows();
        c.last = leaf->items.empty() ? nullptr : leaf->items.back().get();
        c.node = std::move(leaf);
        return c;
    }
    static Child childOf(Ref<Inner> inner) {
        Child c;
        for (const Child &kid : inner->kids) {
            c.elems += kid.elems;
            c.rows += kid.rows;
        }
        c.last = inner->kids.empty() ? nullptr : inner->kids.back().last;
        c.node = std::move(inner);
        return c;
    }

    // Splits `all` into nodes of at most kMaxFanOut entries of even size.
    template <class T, class Make>
    static void splitEvenly(std::vector<T> all, std::vector<Child> &out, Make make) {
        const std::size_t parts = (all.size() + kMaxFanOut - 1) / kMaxFanOut;
        std::size_t at = 0;
        for (std::size_t p = 0; p < parts; ++p) {
            const std::size_t take = (all.size() - at) / (parts - p);
            std::vector<T> part(std::make_move_iterator(all.begin() + at),
                                std::make_move_iterator(all.begin() + at + take));
            out.push_back(make(std::move(part)));
            at += take;
        }
    }
    static Child makeLeaf(std::vector<Item> items) {
        Ref<Leaf> leaf(new Leaf);
        leaf->items = std::move(items);
        return childOf(std::move(leaf));
    }
    static Child makeInner(std::vector<Child> kids) {
        Ref<Inner> inner(new Inner);
        inner->kids = std::move(kids);
        return childOf(std::move(inner));
    }
    // One node, or two halves when it has more than kMaxFanOut entries.
    static void emitLeaf(std::vector<Item> items, std::vector<Child> &out) {
        splitEvenly(std::move(items), out, makeLeaf);
    }
    static void emitInner(std::vector<Child> kids, std::vector<Child> &out) {
        splitEvenly(std::move(kids), out, makeInner);
    }

    // The child of an inner node holding element k (k may be one past the end when inserting),
    // with k made relative to it.
    static std::size_t childFor(const Inner &inner, std::size_t &k) {
        std::size_t i = 0;
        while (i + 1 < inner.kids.size() && k >= inner.kids[i].elems) k -= inner.kids[i++].elems;
        return i;
    }

    // Each change rebuilds the path to the element and hands back the node(s) to put in place
    // of the old one.
    template <class Change>
    static void rebuildPath(const Child &at, std::size_t k, Change &change,
                            std::vector<Child> &out) {
        if (at.node->leaf) {
            std::vector<Item> items = leafOf(at.node).items;
            change(items, k);
            if (!items.empty()) emitLeaf(std::move(items), out);
            return;
        }
        const Inner &inner = innerOf(at.node);
        std::size_t rel = k;
        const std::size_t i = childFor(inner, rel);
        std::vector<Child> below;
        rebuildPath(inner.kids[i], rel, change, below);
        std::vector<Child> kids;
        kids.reserve(inner.kids.size() + 1);
        kids.insert(kids.end(), inner.kids.begin(), inner.kids.begin() + i);
        std::size_t next = i + 1;
        if (below.size() == 1 && entries(below.front().node) < kMinFanOut &&
            inner.kids.size() > 1) {
            // Too small: merged with a neighbour (the next one, or the one before at the end).
            Child small = std::move(below.front());
            below.clear();
            if (next < inner.kids.size()) {
                mergeInto(small, inner.kids[next], below);
                ++next;
            } else {
                Child before = kids.back();
                kids.pop_back();
                mergeInto(before, small, below);
            }
        }
        for (Child &c : below) kids.push_back(std::move(c));
        kids.insert(kids.end(), inner.kids.begin() + next, inner.kids.end());
        if (!kids.empty()) emitInner(std::move(kids), out);
    }

    // The entries of two neighbouring nodes of one height, as one node or two.
    static void mergeInto(const Child &left, const Child &right, std::vector<Child> &out) {
        if (left.node->leaf) {
            std::vector<Item> items = leafOf(left.node).items;
            const auto &more = leafOf(right.node).items;
            items.insert(items.end(), more.begin(), more.end());
            emitLeaf(std::move(items), out);
        } else {
            std::vector<Child> kids = innerOf(left.node).kids;
            const auto &more = innerOf(right.node).kids;
            kids.insert(kids.end(), more.begin(), more.end());
            emitInner(std::move(kids), out);
        }
    }

    template <class Change>
    void change(std::size_t k, Change edit) {
        Child root;
        root.node = root_;
        if (!root_) root.node = makeLeaf({}).node;
        std::vector<Child> out;
        rebuildPath(root, k, edit, out);
        while (out.size() > 1) {
            std::vector<Child> level;
            emitInner(std::move(out), level);
            out = std::move(level);
        }
        if (out.empty()) {
            *this = CountedList();
            return;
        }
        // A root with one child gives way to the child.
        while (!out.front().node->leaf && innerOf(out.front().node).kids.size() == 1) {
            Child only = innerOf(out.front().node).kids.front();
            out.front() = std::move(only);
        }
        root_ = out.front().node;
        size_ = out.front().elems;
        rows_ = out.front().rows;
    }

    static bool consistent(const NodeRef &node, std::size_t &elems, uint64_t &rows, const E *&last);

    NodeRef root_;
    std::size_t size_ = 0;
    uint64_t rows_ = 0;
};

template <class E>
CountedList<E> CountedList<E>::build(std::vector<Item> items) {
    CountedList list;
    if (items.empty()) return list;
    std::vector<Child> level;
    emitLeaf(std::move(items), level);
    while (level.size() > 1) {
        std::vector<Child> up;
        emitInner(std::move(level), up);
        level = std::move(up);
    }
    list.root_ = level.front().node;
    list.size_ = level.front().elems;
    list.rows_ = level.front().rows;
    return list;
}

template <class E>
const typename CountedList<E>::Item &CountedList<E>::itemAt(std::size_t k) const {
    assert(k < size_);
    const Node *node = root_.get();
    while (!node->leaf) {
        const Inner &inner = static_cast<const Inner &>(*node);
        node = inner.kids[childFor(inner, k)].node.get();
    }
    return static_cast<const Leaf &>(*node).items[k];
}

template <class E>
typename CountedList<E>::LeafRun CountedList<E>::leafAt(std::size_t k) const {
    assert(k < size_);
    LeafRun run;
    const Node *node = root_.get();
    std::size_t first = 0;
    while (!node->leaf) {
        const Inner &inner = static_cast<const Inner &>(*node);
        std::size_t rel = k - first;
        const std::size_t i = childFor(inner, rel);
        first = k - rel;
        node = inner.kids[i].node.get();
    }
    const Leaf &leaf = static_cast<const Leaf &>(*node);
    run.items = leaf.items.data();
    run.count = leaf.items.size();
    run.first = first;
    return run;
}

template <class E>
uint64_t CountedList<E>::rowsBefore(std::size_t k) const {
    assert(k <= size_);
    if (k == size_) return rows_;
    uint64_t rows = 0;
    const Node *node = root_.get();
    while (!node->leaf) {
        const Inner &inner = static_cast<const Inner &>(*node);
        std::size_t i = 0;
        while (i + 1 < inner.kids.size() && k >= inner.kids[i].elems) {
            k -= inner.kids[i].elems;
            rows += inner.kids[i++].rows;
        }
        node = inner.kids[i].node.get();
    }
    const Leaf &leaf = static_cast<const Leaf &>(*node);
    for (std::size_t i = 0; i < k; ++i) rows += leaf.items[i]->rows();
    return rows;
}

template <class E>
typename CountedList<E>::RowHit CountedList<E>::findRow(uint64_t row) const {
    assert(row < rows_);
    RowHit hit;
    const Node *node = root_.get();
    while (!node->leaf) {
        const Inner &inner = static_cast<const Inner &>(*node);
        std::size_t i = 0;
        while (i + 1 < inner.kids.size() && row >= inner.kids[i].rows) {
            row -= inner.kids[i].rows;
            hit.index += inner.kids[i++].elems;
        }
        node = inner.kids[i].node.get();
    }
    const Leaf &leaf = static_cast<const Leaf &>(*node);
    std::size_t i = 0;
    while (i + 1 < leaf.items.size() && row >= leaf.items[i]->rows())
        row -= leaf.items[i++]->rows();
    hit.index += i;
    hit.offset = row;
    hit.element = leaf.items[i].get();
    return hit;
}

template <class E>
template <class Before>
std::size_t CountedList<E>::partitionPoint(Before before) const {
    if (!root_) return 0;
    std::size_t index = 0;
    const Node *node = root_.get();
    while (!node->leaf) {
        const Inner &inner = static_cast<const Inner &>(*node);
        // The first child whose last element is not before: the point lies in it.
        std::size_t lo = 0, hi = inner.kids.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (before(*inner.kids[mid].last))
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == inner.kids.size()) return size_;
        for (std::size_t i = 0; i < lo; ++i) index += inner.kids[i].elems;
        node = inner.kids[lo].node.get();
    }
    const Leaf &leaf = static_cast<const Leaf &>(*node);
    auto it = std::partition_point(leaf.items.begin(), leaf.items.end(),
                                   [&](const Item &item) { return before(*item); });
    return index + static_cast<std::size_t>(it - leaf.items.begin());
}

template <class E>
void CountedList<E>::insert(std::size_t k, Item item) {
    assert(k <= size_);
    change(k, [&](std::vector<Item> &items, std::size_t at) {
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    });
}

template <class E>
void CountedList<E>::erase(std::size_t k) {
    assert(k < size_);
    change(k, [](std::vector<Item> &items, std::size_t at) {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    });
}

template <class E>
void CountedList<E>::replace(std::size_t k, Item item) {
    assert(k < size_);
    change(k, [&](std::vector<Item> &items, std::size_t at) { items[at] = std::move(item); });
}

template <class E>
bool CountedList<E>::consistent(const NodeRef &node, std::size_t &elems, uint64_t &rows,
                                const E *&last) {
    elems = 0;
    rows = 0;
    last = nullptr;
    if (node->leaf) {
        for (const Item &item : leafOf(node).items) {
            ++elems;
            rows += item->rows();
            last = item.get();
        }
        return elems > 0 && elems <= kMaxFanOut;
    }
    const auto &kids = innerOf(node).kids;
    if (kids.empty() || kids.size() > kMaxFanOut) return false;
    for (const Child &kid : kids) {
        std::size_t e;
        uint64_t r;
        const E *l;
        if (!consistent(kid.node, e, r, l)) return false;
        if (e != kid.elems || r != kid.rows || l != kid.last) return false;
        elems += e;
        rows += r;
        last = l;
    }
    return true;
}

template <class E>
bool CountedList<E>::consistent() const {
    if (!root_) return size_ == 0 && rows_ == 0;
    std::size_t elems;
    uint64_t rows;
    const E *last;
    return consistent(root_, elems, rows, last) && elems == size_ && rows == rows_;
}

}  // namespace vantra::views::tree
