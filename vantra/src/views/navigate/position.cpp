/*
 * Orders collection positions and converts between them and the rows of a snapshot. placeOf goes
 * down one tumbler per level until it meets a row or a gap, and positionOfRow goes the other way,
 * from a row to its tumblers. Tumblers count from 1 but slots and child indexes from 0, so code
 * that crosses between them shifts by one.
 */
#include "views/navigate/position.h"

#include <algorithm>

namespace vantra::views::navigate {

int comparePositions(const VCOLLECTIONPOSITION &a, const VCOLLECTIONPOSITION &b) {
    // Level 128 marks the last entry and is no depth, so the cap keeps k inside the tumbler array.
    const unsigned common =
        std::min<unsigned>(std::min(a.level, b.level), VCOLLECTION_MAX_LEVELS - 1);
    for (unsigned k = 0; k <= common; ++k) {
        if (a.tumbler[k] != b.tumbler[k]) return a.tumbler[k] < b.tumbler[k] ? -1 : 1;
    }
    // 1.2 against 1.2.1 gets here with equal shared tumblers, and levels 1 and 2 then give -1.
    if (a.level == b.level) return 0;
    return a.level < b.level ? -1 : 1;
}

bool validLevel(uint16_t level) {
    return level < VCOLLECTION_MAX_LEVELS || level == VCOLLECTION_LAST_ENTRY_LEVEL;
}

ViewPlace placeOfRow(RowReader &rows, int32_t row) {
    const Row &r = rows[row];
    ViewPlace place;
    place.exact = true;
    place.row = row;
    place.parent = r.parent;
    place.slot = r.place - 1;
    return place;
}

ViewPlace placeOf(RowReader &rows, const VCOLLECTIONPOSITION &position) {
    ViewPlace place;
    if (position.level == VCOLLECTION_LAST_ENTRY_LEVEL) {
        if (rows.size() == 0) return place;
        return placeOfRow(rows, rows.size() - 1);
    }
    int32_t parent = -1;
    for (unsigned k = 0; k <= position.level && k < VCOLLECTION_MAX_LEVELS; ++k) {
        const uint32_t siblings = rows.childCount(parent);
        const uint32_t t = position.tumbler[k];
        // With 3 children, tumbler 5 gives slot 3 and tumbler 0 gives slot 0; deeper tumblers are
        // then ignored.
        if (t == 0 || t > siblings) {
            place.parent = parent;
            place.slot = t == 0 ? 0 : siblings;
            return place;
        }
        const int32_t row = rows.child(parent, t - 1);
        if (k == position.level) {
            place.exact = true;
            place.row = row;
            place.parent = parent;
            place.slot = t - 1;
            return place;
        }
        parent = row;
    }
    return place;
}

VCOLLECTIONPOSITION positionOfRow(RowReader &rows, int32_t row) {
    VCOLLECTIONPOSITION position{};
    const unsigned depth = rows.placesOf(row, position.tumbler, VCOLLECTION_MAX_LEVELS);
    // The depth includes the row itself, so the three tumblers of 2.1.3 mean level 2.
    position.level = static_cast<uint16_t>(depth - 1);
    position.minLevel = 0;
    position.maxLevel = static_cast<uint8_t>(position.level);
    return position;
}

VCOLLECTIONPOSITION positionOfHit(uint32_t index) {
    VCOLLECTIONPOSITION position{};
    position.tumbler[0] = index + 1;
    return position;
}

std::string positionText(const VCOLLECTIONPOSITION &position) {
    std::string text;
    const unsigned last = std::min<unsigned>(position.level, VCOLLECTION_MAX_LEVELS - 1);
    for (unsigned k = 0; k <= last; ++k) {
        if (k > 0) text += '.';
        text += std::to_string(position.tumbler[k]);
    }
    return text;
}

}  // namespace vantra::views::navigate
