#include "views/tree/tree_update.h"

#include <map>
#include <set>

#include "store/stamps.h"
#include "vantra/vcollection.h"
#include "vantra/vstatus.h"

namespace vantra::views::tree {
namespace {

using UnidKey = store::UnidBytes;

// Finds the main documents whose threads the changed responses were or are in.
class Roots {
  public:
    Roots(const IndexLookup &now, const std::vector<IndexEntry> &removed,
          const std::vector<IndexEntry> &added)
        : now_(now) {
        for (const IndexEntry &e : removed) {
            changed_.insert(store::unidBytes(e.unid));
            before_[store::unidBytes(e.unid)].push_back(e);
        }
        for (const IndexEntry &e : added) changed_.insert(store::unidBytes(e.unid));
    }

    // Walks up from a response's parent; `before` walks the chain as it was before the change
    // (the changed notes by their old entries).
    VSTATUS climb(const UNID &parent, bool before) {
        UNID at = parent;
        std::set<UnidKey> seen;
        std::vector<IndexEntry> entries;
        for (uint32_t depth = 0; depth < VCOLLECTION_MAX_LEVELS; ++depth) {
            const UnidKey key = store::unidBytes(at);
            if (!seen.insert(key).second) return VNOERROR;  // a loop of responses
            const bool changed = changed_.count(key) != 0;
            entries.clear();
            if (before && changed) {
                auto old = before_.find(key);
                if (old != before_.end()) entries = old->second;
            } else {
                VSTATUS st = now_.entriesOf(at, entries);
                if (st != VNOERROR) return st;
            }
            if (entries.empty()) return VNOERROR;  // the parent is not in the view
            if (!entries.front().response) {
                // A changed main document was put in with its thread whole.
                if (!changed) roots_.emplace(key, at);
                return VNOERROR;
            }
            at = entries.front().parent;
        }
        return VNOERROR;
    }

    const std::map<UnidKey, UNID> &roots() const { return roots_; }

  private:
    const IndexLookup &now_;
    std::set<UnidKey> changed_;
    std::map<UnidKey, std::vector<IndexEntry>> before_;
    std::map<UnidKey, UNID> roots_;
};

}  // namespace

VSTATUS applyChanges(ViewTree &tree, const std::vector<IndexEntry> &removed,
                     const std::vector<IndexEntry> &added, const IndexLookup &now) {
    VSTATUS st;
    bool erased = false;
    // Out first, so that a category's first document is one the update keeps.
    for (const IndexEntry &e : removed)
        if (!e.response && (st = tree.eraseMain(e, now.valueOf, erased)) != VNOERROR) return st;
    for (const IndexEntry &e : added)
        if (!e.response && (st = tree.insertMain(e, now.responsesOf)) != VNOERROR) return st;
    Roots roots(now, removed, added);
    for (const IndexEntry &e : removed)
        if (e.response && (st = roots.climb(e.parent, true)) != VNOERROR) return st;
    for (const IndexEntry &e : added)
        if (e.response && (st = roots.climb(e.parent, false)) != VNOERROR) return st;
    std::vector<IndexEntry> appearances;
    for (const auto &[key, unid] : roots.roots()) {
        appearances.clear();
        if ((st = now.entriesOf(unid, appearances)) != VNOERROR) return st;
        for (const IndexEntry &e : appearances)
            if (!e.response &&
                (st = tree.refreshResponses(e.key, unid, now.responsesOf)) != VNOERROR)
                return st;
    }
    return VNOERROR;
}

}  // namespace vantra::views::tree
