#include "views/navigate/position.h"

#include <algorithm>

namespace vantra::views::navigate {

int comparePositions(const VCOLLECTIONPOSITION &a, const VCOLLECTIONPOSITION &b) {
    const unsigned common =
        std::min<unsigned>(std::min(a.level, b.level), VCOLLECTION_MAX_LEVELS - 1);
    for (unsigned k = 0; k <= common; ++k) {
        if (a.tumbler[k] != b.tumbler[k]) return a.tumbler[k] < b.tumbler[k] ? -1 : 1;
    }
    if (a.level == b.level) return 0;
    return a.level < b.level ? -1 : 1;
}

bool validLevel(uint16_t level) {
    return level < VCOLLECTION_MAX_LEVELS || level == VCOLLECTION_LAST_ENTRY_LEVEL;
}

const std::vector<int32_t> &childrenOf(const RowSet &rows, int32_t parent) {
    static const std::vector<int32_t> kNone;
    const std::size_t at = static_cast<std::size_t>(parent + 1);
    if (parent < -1 || at >= rows.children.size()) return kNone;
    return rows.children[at];
}

ViewPlace placeOfRow(const RowSet &rows, int32_t row) {
    ViewPlace place;
    place.exact = true;
    place.row = row;
    place.parent = rows.rows[static_cast<std::size_t>(row)].parent;
    const std::vector<int32_t> &siblings = childrenOf(rows, place.parent);
    const uint32_t hinted = rows.rows[static_cast<std::size_t>(row)].place;
    // The stored place is the row's 1-based tumbler; look it up when it does not agree.
    if (hinted >= 1 && hinted <= siblings.size() && siblings[hinted - 1] == row) {
        place.slot = hinted - 1;
    } else {
        auto it = std::find(siblings.begin(), siblings.end(), row);
        place.slot = static_cast<uint32_t>(it - siblings.begin());
    }
    return place;
}

ViewPlace placeOf(const RowSet &rows, const VCOLLECTIONPOSITION &position) {
    ViewPlace place;
    if (position.level == VCOLLECTION_LAST_ENTRY_LEVEL) {
        if (rows.rows.empty()) return place;
        return placeOfRow(rows, static_cast<int32_t>(rows.rows.size() - 1));
    }
    int32_t parent = -1;
    for (unsigned k = 0; k <= position.level && k < VCOLLECTION_MAX_LEVELS; ++k) {
        const std::vector<int32_t> &siblings = childrenOf(rows, parent);
        const uint32_t t = position.tumbler[k];
        if (t == 0 || t > siblings.size()) {
            place.parent = parent;
            place.slot = t == 0 ? 0 : static_cast<uint32_t>(siblings.size());
            return place;
        }
        const int32_t row = siblings[t - 1];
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

VCOLLECTIONPOSITION positionOfRow(const RowSet &rows, int32_t row) {
    uint32_t chain[VCOLLECTION_MAX_LEVELS] = {};
    unsigned depth = 0;
    for (int32_t at = row; at >= 0 && depth < VCOLLECTION_MAX_LEVELS;
         at = rows.rows[static_cast<std::size_t>(at)].parent) {
        chain[depth++] = placeOfRow(rows, at).slot + 1;
    }
    VCOLLECTIONPOSITION position{};
    position.level = static_cast<uint16_t>(depth - 1);
    position.minLevel = 0;
    position.maxLevel = static_cast<uint8_t>(position.level);
    for (unsigned k = 0; k < depth; ++k) position.tumbler[k] = chain[depth - 1 - k];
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
