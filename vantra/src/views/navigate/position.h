// Collection positions: their order, and the place a position names in a snapshot of a view
// (a row, or the gap between two rows where a position that names no row would stand).
#pragma once

#include <cstdint>
#include <string>

#include "vantra/vcollection.h"
#include "views/collection.h"

namespace vantra::views::navigate {

// -1, 0 or 1: tumblers 0..min(levels) decide; an equal prefix puts the deeper position after.
// minLevel and maxLevel take no part.
int comparePositions(const VCOLLECTIONPOSITION &a, const VCOLLECTIONPOSITION &b);

// True for a level a caller may hand in: 0..31, or VCOLLECTION_LAST_ENTRY_LEVEL.
bool validLevel(uint16_t level);

// Where a position stands among the rows: on row `row`, or (not exact) in the gap before child
// number `slot` (0-based) of `parent` (-1: the top level), that is where a position that names no
// row would be inserted.
struct ViewPlace {
    bool exact = false;
    int32_t row = -1;
    int32_t parent = -1;
    uint32_t slot = 0;
};

// The place of a position: level 128 is the last row; tumbler 0 at a level, or a tumbler past
// the last child, is the gap before the first / after the last child of the parent reached.
ViewPlace placeOf(RowReader &rows, const VCOLLECTIONPOSITION &position);

// The place of row `row`.
ViewPlace placeOfRow(RowReader &rows, int32_t row);

// The position of a row: its level, minLevel 0, maxLevel its level, and the places of its
// ancestors and itself among their siblings.
VCOLLECTIONPOSITION positionOfRow(RowReader &rows, int32_t row);

// The position of full-text hit `index` (0-based): {level 0, tumbler 0 = index + 1}.
VCOLLECTIONPOSITION positionOfHit(uint32_t index);

// "1.2.3": tumblers 0..level joined by dots.
std::string positionText(const VCOLLECTIONPOSITION &position);

}  // namespace vantra::views::navigate
