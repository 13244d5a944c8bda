/*
 * Moves a cursor through the rows of a view snapshot or through its stored full-text hits, and
 * describes the entry it stands on. start() sets the place, step() tries one move and changes the
 * place only on success, and head(), entry() and position() read it, so they need onEntry() to be
 * true. A place is either an entry or a gap between entries, and the moves tell the two apart. The
 * map from documents to rows is shared between walks over the same snapshot through a
 * mutex-guarded cache.
 */
#include "views/navigate/walker.h"

#include <algorithm>
#include <mutex>

namespace vantra::views::navigate {

namespace {

struct CachedRows {
    // Weak, so that the cache does not keep a snapshot alive after its last reader lets go.
    std::weak_ptr<const RowSet> rows;
    std::shared_ptr<const std::unordered_map<NOTEID, int32_t>> map;
};
constexpr std::size_t kCachedSnapshots = 8;
std::mutex rowsCacheMutex;
std::vector<CachedRows> rowsCache;

}  // namespace

std::shared_ptr<const std::unordered_map<NOTEID, int32_t>> documentRows(
    const std::shared_ptr<const RowSet> &rows) {
    {
        std::lock_guard lock(rowsCacheMutex);
        for (const CachedRows &cached : rowsCache)
            if (cached.rows.lock() == rows) return cached.map;
    }
    auto map = std::make_shared<std::unordered_map<NOTEID, int32_t>>();
    int32_t row = 0;
    for (const Row &r : rows->rows) {
        if (r.kind == RowKind::Document) map->emplace(r.noteId, row);  // the first row wins
        ++row;
    }
    std::lock_guard lock(rowsCacheMutex);
    // Dead snapshots go first, so a live one is dropped only when eight are still cached. That one
    // is the earliest stored, as lookups do not reorder the list.
    std::erase_if(rowsCache, [](const CachedRows &c) { return c.rows.expired(); });
    if (rowsCache.size() >= kCachedSnapshots) rowsCache.erase(rowsCache.begin());
    rowsCache.push_back(CachedRows{rows, map});
    return map;
}

bool knownNavigator(uint16_t navigator) {
    switch (navigator & ~VNAV_CONTINUE) {
        case VNAV_CURRENT:
        case VNAV_NEXT:
        case VNAV_CHILD:
        case VNAV_NEXT_PEER:
        case VNAV_PREV_PEER:
        case VNAV_PREV:
        case VNAV_NEXT_MAIN:
        case VNAV_PREV_MAIN:
        case VNAV_NEXT_PARENT:
        case VNAV_NEXT_HIT:
        case VNAV_PREV_HIT:
        case VNAV_CURRENT_HIT:
        case VNAV_CATALOG_NEXT:
        case VNAV_CATALOG_PREV:
            return true;
        default:
            return false;
    }
}

bool hitNavigator(uint16_t navigator) {
    const uint16_t base = navigator & ~VNAV_CONTINUE;
    return base == VNAV_NEXT_HIT || base == VNAV_PREV_HIT || base == VNAV_CURRENT_HIT;
}

Walker::Walker(const NavSource &source, bool hitSpace)
    : source_(source), reader_(*source.rows), hitSpace_(hitSpace) {}

void Walker::start(const VCOLLECTIONPOSITION &position) {
    if (!hitSpace_) {
        place_ = placeOf(reader_, position);
        return;
    }
    const std::size_t hits = source_.hitIds != nullptr ? source_.hitIds->size() : 0;
    hitExact_ = false;
    if (position.level == VCOLLECTION_LAST_ENTRY_LEVEL) {
        hitExact_ = hits > 0;
        hitIndex_ = hits > 0 ? hits - 1 : 0;
        return;
    }
    // Clamping to one past the end keeps "after the last" apart from the last hit. With 5 hits at
    // level 0, number 3 is exactly index 2, number 0 is the gap at index 0, and number 9 becomes 6
    // and then the gap at index 5. Number 3 at a deeper level is the gap at index 3, so the next
    // move gives the fourth hit and the previous move the third.
    const std::size_t number = std::min<std::size_t>(position.tumbler[0], hits + 1);
    if (position.level == 0 && number >= 1 && number <= hits) {
        hitExact_ = true;
        hitIndex_ = number - 1;
    } else {
        // Before the first hit, after the last, or below hit `number` (a deeper level): the gap
        // after that hit.
        hitIndex_ = std::min(number, hits);
    }
}

bool Walker::onEntry() const {
    return hitSpace_ ? hitExact_ : place_.exact;
}

uint32_t Walker::topLevelCount() const {
    if (hitSpace_)
        return source_.hitIds != nullptr ? static_cast<uint32_t>(source_.hitIds->size()) : 0;
    // Parent -1 stands for the top level. The grand total is one of its children, so three
    // categories and a total count as 3.
    const uint32_t count = reader_.childCount(-1);
    return rows().grandTotalRow >= 0 && count > 0 ? count - 1 : count;
}

// Works because descendants directly follow their row: row 4 with 3 descendants ends at row 8.
// Parent -1 covers the whole view.
int32_t Walker::subtreeEnd(int32_t row) const {
    if (row < 0) return rowCount();
    // The row after the last descendant.
    return row + 1 + static_cast<int32_t>(reader_[row].descendantCount);
}

int32_t Walker::levelOfGap() const {
    return place_.parent < 0 ? 0 : reader_[place_.parent].level + 1;
}

// The row after the place in view order, -1 when none.
int32_t Walker::nextRow() const {
    int32_t next;
    if (place_.exact) {
        next = place_.row + 1;
    } else {
        // In a gap, slot is the index of the child right after it; when no child follows, the view
        // goes on after the parent's subtree.
        next = place_.slot < reader_.childCount(place_.parent)
                   ? reader_.child(place_.parent, place_.slot)
                   : subtreeEnd(place_.parent);
    }
    return next < rowCount() ? next : -1;
}

int32_t Walker::previousRow() const {
    if (place_.exact) return place_.row - 1;
    // The row just before a gap is the last row of the preceding child's subtree, not always that
    // child itself. Ahead of the first child it is the parent, which is -1 at the top level.
    if (place_.slot > 0) return subtreeEnd(reader_.child(place_.parent, place_.slot - 1)) - 1;
    return place_.parent;
}

template <class Accept>
int32_t Walker::scanForward(int32_t from, Accept accept) const {
    for (int32_t row = from; row >= 0 && row < rowCount(); ++row)
        if (accept(reader_[row])) return row;
    return -1;
}

template <class Accept>
int32_t Walker::scanBackward(int32_t from, Accept accept) const {
    for (int32_t row = from; row >= 0 && row < rowCount(); --row)
        if (accept(reader_[row])) return row;
    return -1;
}

void Walker::goToRow(int32_t row) {
    place_ = placeOfRow(reader_, row);
}

bool Walker::step(uint16_t navigator) {
    const uint16_t base = navigator & ~VNAV_CONTINUE;
    return hitSpace_ ? stepHits(base) : stepView(base, (navigator & VNAV_CONTINUE) != 0);
}

bool Walker::stepView(uint16_t base, bool continuing) {
    auto isMain = [](const Row &r) { return r.kind == RowKind::Document && !r.response; };
    auto isDocument = [](const Row &r) { return r.kind == RowKind::Document; };
    // The level is copied out before the moves below, because the reader reuses one row object and
    // a later read would overwrite it.
    const int32_t level = place_.exact ? reader_[place_.row].level : levelOfGap();
    auto atLevel = [level](const Row &r) { return r.level == level; };
    int32_t target = -1;
    switch (base) {
        case VNAV_CURRENT:
            return place_.exact;
        case VNAV_NEXT:
            target = nextRow();
            break;
        case VNAV_PREV:
            target = previousRow();
            break;
        case VNAV_CHILD:
            if (place_.exact && reader_.childCount(place_.row) > 0)
                target = reader_.child(place_.row, 0);
            break;
        case VNAV_NEXT_PEER: {
            // On an entry, slot is its own index, so the next peer is one further; in a gap, slot
            // already names it.
            const uint32_t slot = place_.exact ? place_.slot + 1 : place_.slot;
            if (slot < reader_.childCount(place_.parent)) {
                target = reader_.child(place_.parent, slot);
            } else if (continuing) {
                // Looks for the same level under a later parent. At the top level the scan starts
                // at the row count and finds nothing.
                target = scanForward(subtreeEnd(place_.parent), atLevel);
            }
            break;
        }
        case VNAV_PREV_PEER: {
            if (place_.slot > 0 && place_.slot <= reader_.childCount(place_.parent)) {
                target = reader_.child(place_.parent, place_.slot - 1);
            } else if (continuing && place_.parent >= 0) {
                target = scanBackward(place_.parent - 1, atLevel);
            }
            break;
        }
        case VNAV_NEXT_MAIN:
            target = scanForward(nextRow(), isMain);
            break;
        case VNAV_PREV_MAIN:
            target = scanBackward(previousRow(), isMain);
            break;
        case VNAV_CATALOG_NEXT:
            target = scanForward(nextRow(), isDocument);
            break;
        case VNAV_CATALOG_PREV:
            target = scanBackward(previousRow(), isDocument);
            break;
        case VNAV_NEXT_PARENT: {
            // The parent's next peer; with VNAV_CONTINUE the next entry at the parent's level.
            const int32_t parent = place_.exact ? reader_[place_.row].parent : place_.parent;
            if (parent < 0) break;
            const uint16_t parentLevel = reader_[parent].level;
            const int32_t after = subtreeEnd(parent);
            // The row after the parent's subtree may be shallower, which means that the parent was
            // the last of its siblings. Only a continuing move looks past it.
            if (continuing) {
                target = scanForward(
                    after, [parentLevel](const Row &r) { return r.level == parentLevel; });
            } else if (after < rowCount() && reader_[after].level == parentLevel) {
                target = after;
            }
            break;
        }
        default:
            return false;
    }
    // previousRow() gives -1 at the first row, and a subtree may end at the row count. Returning
    // here leaves the place as it was.
    if (target < 0 || target >= rowCount()) return false;
    goToRow(target);
    return true;
}

bool Walker::stepHits(uint16_t base) {
    const std::size_t hits = source_.hitIds != nullptr ? source_.hitIds->size() : 0;
    switch (base) {
        case VNAV_CURRENT:
        case VNAV_CURRENT_HIT:
            return hitExact_;
        case VNAV_NEXT:
        case VNAV_NEXT_HIT:
        case VNAV_NEXT_MAIN:
        case VNAV_NEXT_PEER:
        case VNAV_CATALOG_NEXT: {
            // In a gap hitIndex_ is already the hit after it, so only a move from an exact hit
            // adds one.
            const std::size_t next = hitExact_ ? hitIndex_ + 1 : hitIndex_;
            if (next >= hits) return false;
            hitIndex_ = next;
            hitExact_ = true;
            return true;
        }
        case VNAV_PREV:
        case VNAV_PREV_HIT:
        case VNAV_PREV_MAIN:
        case VNAV_PREV_PEER:
        case VNAV_CATALOG_PREV:
            // One less is right from a hit and from a gap alike, as a gap's index is that of the
            // hit after it.
            if (hitIndex_ == 0) return false;
            --hitIndex_;
            hitExact_ = true;
            return true;
        default:
            return false;  // hits have no hierarchy
    }
}

uint16_t Walker::scoreOf(NOTEID id) {
    if (source_.hitIds == nullptr) return 0;
    if (!scoresBuilt_) {
        scoresBuilt_ = true;
        // Runs from the last hit to the first so that earlier ones overwrite later ones: notes {7,
        // 9, 7} with scores {80, 50, 30} give note 7 the score 80.
        for (std::size_t i = source_.hitIds->size(); i-- > 0;) {
            const uint16_t score = source_.hitScores != nullptr && i < source_.hitScores->size()
                                       ? (*source_.hitScores)[i]
                                       : 0;
            scores_[(*source_.hitIds)[i]] = score;  // the first hit of a note wins
        }
    }
    auto it = scores_.find(id);
    return it != scores_.end() ? it->second : 0;
}

int32_t Walker::rowOfNote(NOTEID id) {
    if (!noteRows_) noteRows_ = documentRows(source_.rows);
    auto it = noteRows_->find(id);
    return it != noteRows_->end() ? it->second : -1;
}

EntryHead Walker::head() {
    EntryHead head;
    if (hitSpace_) {
        head.noteId = (*source_.hitIds)[hitIndex_];
        head.score = source_.hitScores != nullptr && hitIndex_ < source_.hitScores->size()
                         ? (*source_.hitScores)[hitIndex_]
                         : 0;
        head.row = rowOfNote(head.noteId);
        return head;
    }
    head.row = place_.row;
    const Row &row = reader_[place_.row];
    head.noteId = row.noteId;
    // Categories and totals keep score 0, so a walk that meets no documents does not build the
    // score map.
    if (row.kind == RowKind::Document) head.score = scoreOf(head.noteId);
    return head;
}

VCOLLECTIONPOSITION Walker::position() const {
    return hitSpace_ ? positionOfHit(static_cast<uint32_t>(hitIndex_))
                     : positionOfRow(reader_, place_.row);
}

EntryRef Walker::entry() {
    EntryRef ref;
    static_cast<EntryHead &>(ref) = head();
    ref.position = position();
    return ref;
}

VCOLLECTIONPOSITION Walker::positionOf(const EntryHead &entry) const {
    return positionOfRow(reader_, entry.row);
}

}  // namespace vantra::views::navigate
