// The elements of a view's snapshot tree. Every children list of the view (the top level, each
// category, each document with responses) is a counted list of these nodes; a node counts its
// own row and every row below it, so a row's place in the whole view is found in O(log n).
//
// Nodes are immutable once made: an update makes new nodes on the path to what it changed and
// shares the rest, so a reader holding an older snapshot sees it unchanged. A document's
// responses are one list shared by every appearance of the document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"
#include "views/index/exact_sum.h"
#include "views/tree/counted_list.h"

namespace vantra::views::tree {

enum class NodeKind : uint8_t { Document, Category, Total };

struct ViewNode;
using NodeRef = Ref<const ViewNode>;
using NodeList = CountedList<ViewNode>;

struct ViewNode : Shared {
    explicit ViewNode(NodeKind k) : kind(k) {}
    NodeKind kind;
    // Its own row and the rows below it.
    uint64_t rows() const;
    friend void destroyShared(const ViewNode *node);
};

// The exact sums behind the totals of a category or of the whole view: one per totalled column
// and the number of document rows.
struct Sums {
    std::vector<ExactSum> sums;
    int64_t documents = 0;  // signed: a change's difference may take documents out
};

// The responses below a document, with the sums of every response row in them (at any depth):
// one thread is shared by every appearance of the document.
struct Thread : Shared {
    NodeList list;
    Sums sums;
};
using ThreadRef = Ref<const Thread>;

// A document row. The collation key is kept in the same allocation as the node.
class DocumentNode final : public ViewNode {
  public:
    // What the row shows of its note; its universal id and values are read from the index by
    // the key when a reader asks for them.
    struct Facts {
        NOTEID noteId = 0;
        uint16_t noteClass = 0;
        bool response = false;
    };
    static NodeRef make(const Facts &facts, std::string_view key, ThreadRef thread);
    // The same document with other responses.
    NodeRef withThread(ThreadRef thread) const { return make(facts_, key(), std::move(thread)); }

    const Facts &facts() const { return facts_; }
    NOTEID noteId() const { return facts_.noteId; }
    std::string_view key() const { return {reinterpret_cast<const char *>(this + 1), keyLength_}; }
    // Its responses; null when it has none.
    const ThreadRef &thread() const { return thread_; }
    const NodeList *responses() const { return thread_ ? &thread_->list : nullptr; }
    uint64_t rows() const { return 1 + (thread_ ? thread_->list.rows() : 0); }

  private:
    DocumentNode() : ViewNode(NodeKind::Document) {}
    ~DocumentNode() = default;
    friend void destroyShared(const ViewNode *node);

    Facts facts_;
    uint32_t keyLength_ = 0;
    ThreadRef thread_;
};

// A category row: the category's key segment, its value (that of its first document), the sums
// of the documents below it and its children.
struct CategoryNode final : ViewNode {
    CategoryNode() : ViewNode(NodeKind::Category) {}
    uint32_t serial = 0;
    uint16_t level = 0;
    uint8_t indent = 0;  // shown in the note id; the index makes none
    std::string segment;
    std::vector<unsigned char> value;  // the category column's (type word and data)
    Sums sums;
    NodeList children;
    uint64_t rows() const { return 1 + children.rows(); }
};

// The grand-total row of a view with totals.
struct TotalNode final : ViewNode {
    TotalNode() : ViewNode(NodeKind::Total) {}
    uint32_t serial = 0;
    Sums sums;
};

inline uint64_t ViewNode::rows() const {
    switch (kind) {
        case NodeKind::Document:
            return static_cast<const DocumentNode *>(this)->rows();
        case NodeKind::Category:
            return static_cast<const CategoryNode *>(this)->rows();
        default:
            return 1;
    }
}

// The children list of a node (its responses or its category's documents); null when none.
inline const NodeList *childrenOf(const ViewNode &node) {
    if (node.kind == NodeKind::Category) return &static_cast<const CategoryNode &>(node).children;
    if (node.kind == NodeKind::Document) return static_cast<const DocumentNode &>(node).responses();
    return nullptr;
}

}  // namespace vantra::views::tree
