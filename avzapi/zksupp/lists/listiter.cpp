// The ZKLIST_ position rule and the copy of a collection position.
#include "zksupp/lists/listiter.h"

#include <algorithm>
#include <cstring>

#include "avzapi.h"
#include "zksupp/lists/listlayout.h"

extern "C" {

uint32_t ListIterate(uint32_t mode, uint32_t *position, uint32_t count) {
    switch (mode) {
        case ZKLIST_FIRST:
        case ZKLIST_REWIND:
            if (count == 0) return ZKFAIL_END_OF_DATA;
            *position = 1;
            return ZKSUCCESS;
        case ZKLIST_LAST:
            if (count == 0) return ZKFAIL_END_OF_DATA;
            *position = count;
            return ZKSUCCESS;
        case ZKLIST_NEXT:
            // Also refuses a position already past the count, as when the list has become shorter
            // since the last call.
            if (*position >= count) return ZKFAIL_END_OF_DATA;
            ++*position;
            return ZKSUCCESS;
        case ZKLIST_PREVIOUS:
            // Stops at 1, so stepping back cannot reach 0, which means no current entry.
            if (*position < 2) return ZKFAIL_END_OF_DATA;
            --*position;
            return ZKSUCCESS;
        case ZKLIST_CURRENT:
            // The count is not consulted here: position 5 of 3 still succeeds.
            return *position == 0 ? ZKFAIL_DATA_UNAVAIL : ZKSUCCESS;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
}

void ZKICollposCopy(void *destination, const void *source) {
    auto *to = static_cast<unsigned char *>(destination);
    const auto *from = static_cast<const unsigned char *>(source);
    const uint32_t level = ZKILoadWord(from);
    // Level 128 names a view's last entry; no position has more than 32 tumblers.
    const uint32_t tumblers = std::min(level + 1, ZKI_COLLPOS_TUMBLERS);
    // The 4 bytes are the level word and the two level bytes. Level 2 copies 4 + 4 * 3 = 16 bytes
    // and leaves the rest of the destination alone. memmove allows the two positions to overlap.
    std::memmove(to, from, 4 + 4 * tumblers);
}

}  // extern "C"
