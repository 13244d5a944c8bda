// The work of VIFReadEntries over a snapshot, apart from handles and memory blocks.
//
// A read first moves from the position by the skip navigator skipCount times, then returns the
// entry reached and further entries by the return navigator:
//  - skip count 0 stays: the entry at the position, none when no entry stands there;
//  - a skip that meets the end of the view (or level) before skipCount moves returns nothing,
//    except that a skip count of 0xFFFF or more means "as far as it goes": it stops on the last
//    entry reached (the starting entry when it cannot move at all);
//  - return count 0 only moves; 0xFFFFFFFF returns all that follow; 0xFFFF a chunk of at most
//    65535 entries; any other count at most that many;
//  - one buffer holds at most kBufferCap bytes (its first entry always goes in); when the cap or
//    the chunk size stops a read that wanted more, and another entry follows, the signal
//    VSIGNAL_MORE is set and the caller reads on from the returned position with skip count 1;
//  - the position ends on the last entry reached; when nothing was reached it is left alone.
// A read in which either navigator is a hit navigator (29, 30, 31) walks the full-text hits (see
// walker.h); there 0/31 are the current hit, 1/5/12/29/43 the next, 9/6/13/30/44 the previous.
#pragma once

#include <cstdint>
#include <vector>

#include "vantra/vcollection.h"
#include "views/navigate/walker.h"

namespace vantra::views::navigate {

inline constexpr uint32_t kBufferCap = 65535;
inline constexpr uint32_t kChunkCount = 0xFFFF;
inline constexpr uint32_t kAllEntries = 0xFFFFFFFF;
inline constexpr uint32_t kSkipAsFarAsItGoes = 0xFFFF;
// Entries taken from the walk per block: their documents are read together (one range scan).
inline constexpr uint32_t kBlockEntries = 1024;

struct ReadRequest {
    uint16_t skipNavigator = VNAV_CURRENT;
    uint32_t skipCount = 0;
    uint16_t returnNavigator = VNAV_CURRENT;
    uint32_t returnCount = 0;
    uint32_t readMask = 0;
    uint32_t byteCap = kBufferCap;          // tests lower it
    uint32_t blockEntries = kBlockEntries;  // tests lower it
};

struct ReadResult {
    bool hasBuffer = false;  // false: no buffer is handed out
    std::vector<uint8_t> bytes;
    uint32_t skipped = 0;
    uint32_t returned = 0;
    uint16_t signal = 0;
};

// VERR_VIEW_POSITION for a level that is neither 0-31 nor 128, VERR_VIEW_NAVIGATOR for an
// unknown navigator; `position` is unchanged after a failure.
VSTATUS readEntries(const NavSource &source, VCOLLECTIONPOSITION &position,
                    const ReadRequest &request, ReadResult &result);

}  // namespace vantra::views::navigate
