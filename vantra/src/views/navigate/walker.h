// One walk through a collection for VIFReadEntries: where it stands and the moves of every
// navigator. A walk runs in one of two spaces:
//  - the view: positions name rows of the snapshot (tumblers per level);
//  - the full-text hits stored into the collection: positions are {level 0, tumbler 0 = the hit's
//    1-based number}, so a hit whose document left the view still has a place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantra/vcollection.h"
#include "views/collection.h"
#include "views/navigate/position.h"

namespace vantra::views::navigate {

// What a read looks at, taken from a collection under its lock.
struct NavSource {
    std::shared_ptr<const RowSet> rows;                // never null
    const std::vector<NOTEID> *hitIds = nullptr;       // null: no hits stored
    const std::vector<uint16_t> *hitScores = nullptr;  // one per hit (missing ones count as 0)
    // Item names of the summary values for VREAD_SUMMARY; missing names become "$0001"...
    const std::vector<std::string> *valueNames = nullptr;
};

// The first row of each document of a snapshot, kept for a few recent snapshots: hit reads come
// one entry at a time and must not index the whole view each time.
std::shared_ptr<const std::unordered_map<NOTEID, int32_t>> documentRows(
    const std::shared_ptr<const RowSet> &rows);

// True for the navigators VIFReadEntries knows (with or without VNAV_CONTINUE).
bool knownNavigator(uint16_t navigator);

// True for the hit navigators 29, 30 and 31.
bool hitNavigator(uint16_t navigator);

// The entry a walk stands on, without its position.
struct EntryHead {
    NOTEID noteId = 0;
    int32_t row = -1;  // its row in the snapshot; -1 for a hit whose document is not in it
    uint16_t score = 0;
};

// The entry a walk stands on, with its position.
struct EntryRef : EntryHead {
    VCOLLECTIONPOSITION position{};
};

class Walker {
  public:
    Walker(const NavSource &source, bool hitSpace);

    // Places the walk at a position (whose level validLevel accepts).
    void start(const VCOLLECTIONPOSITION &position);
    // True when the walk stands on an entry (not in a gap).
    bool onEntry() const;
    // Moves once by the navigator; false (and no move) when there is no entry that way.
    bool step(uint16_t navigator);
    // The entry stood on (onEntry() must be true), with its position.
    EntryRef entry();
    // The same without its position (a walk through many entries works out few of them).
    EntryHead head();
    // The position of the entry stood on.
    VCOLLECTIONPOSITION position() const;
    // The position of a view row's entry this walk gave (not of a hit: a hit's position is its
    // place in the hit list, which only position() knows).
    VCOLLECTIONPOSITION positionOf(const EntryHead &entry) const;
    // True when the walk goes through the full-text hits rather than the view.
    bool inHits() const { return hitSpace_; }
    // The top-level entries of the view without its grand total, or the number of hits.
    uint32_t topLevelCount() const;
    // Row `row` of the view, valid until the walk reads another row.
    const Row &rowAt(int32_t row) const { return reader_[row]; }

  private:
    bool stepView(uint16_t base, bool continuing);
    bool stepHits(uint16_t base);
    void goToRow(int32_t row);
    int32_t rowCount() const { return reader_.size(); }
    const RowSet &rows() const { return *source_.rows; }
    int32_t subtreeEnd(int32_t row) const;
    int32_t levelOfGap() const;
    int32_t nextRow() const;
    int32_t previousRow() const;
    template <class Accept>
    int32_t scanForward(int32_t from, Accept accept) const;
    template <class Accept>
    int32_t scanBackward(int32_t from, Accept accept) const;
    uint16_t scoreOf(NOTEID id);
    int32_t rowOfNote(NOTEID id);

    const NavSource &source_;
    mutable RowReader reader_;
    bool hitSpace_;
    ViewPlace place_;
    bool hitExact_ = false;
    std::size_t hitIndex_ = 0;  // exact: the hit; otherwise the hit after the gap
    // Built on first need during one read.
    std::unordered_map<NOTEID, uint16_t> scores_;
    std::shared_ptr<const std::unordered_map<NOTEID, int32_t>> noteRows_;
    bool scoresBuilt_ = false;
};

}  // namespace vantra::views::navigate
