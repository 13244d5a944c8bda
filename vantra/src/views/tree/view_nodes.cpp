/*
 * Builds document nodes with their key bytes directly behind the object, and destroys a node
 * according to its kind when its last Ref lets go.
 */
#include "views/tree/view_nodes.h"

#include <cstring>
#include <new>

namespace vantra::views::tree {

NodeRef DocumentNode::make(const Facts &facts, std::string_view key, ThreadRef thread) {
    void *memory = ::operator new(sizeof(DocumentNode) + key.size());
    auto *node = new (memory) DocumentNode;
    node->facts_ = facts;
    node->keyLength_ = static_cast<uint32_t>(key.size());
    if (!key.empty()) std::memcpy(reinterpret_cast<char *>(node + 1), key.data(), key.size());
    // An empty thread is dropped, so a null thread_ is the one sign of no responses.
    if (thread && !thread->list.empty()) node->thread_ = std::move(thread);
    return NodeRef(node);
}

// ViewNode has no virtual destructor, so kind must pick the type to destroy.
void destroyShared(const ViewNode *node) {
    switch (node->kind) {
        case NodeKind::Document: {
            const auto *document = static_cast<const DocumentNode *>(node);
            // Matches the raw operator new in make: the destructor releases the thread, then the
            // memory is freed separately.
            document->~DocumentNode();
            ::operator delete(const_cast<DocumentNode *>(document));
            break;
        }
        case NodeKind::Category:
            delete static_cast<const CategoryNode *>(node);
            break;
        case NodeKind::Total:
            delete static_cast<const TotalNode *>(node);
            break;
    }
}

}  // namespace vantra::views::tree
