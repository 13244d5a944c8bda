// Reading blocks of the view-entry cache and finding positions in them.
#include <cstdlib>
#include <cstring>

#include "avzapi.h"
#include "vantra/vmem.h"
#include "zkvcache/vcache_entries.h"

using namespace zkvcache;

namespace {

// Bits every cached entry holds, and bits a cache never reads.
constexpr uint32_t kAlwaysRead = VREAD_NOTEID | VREAD_POSITION;
constexpr uint32_t kNeverRead = 0x1000 | VREAD_SUMMARY;
// Skip as far as the view goes (the end mode's walk to the last entry).
constexpr uint32_t kSkipToEnd = 0xFFFF;

VCOLLECTIONPOSITION topLevel(uint32_t tumbler) {
    VCOLLECTIONPOSITION position{};
    position.tumbler[0] = tumbler;
    return position;
}

// One read of a single entry; its buffer is freed. ZKFAIL_END_OF_DATA when none is there.
uint32_t probe(VHANDLE collection, VCOLLECTIONPOSITION *position, uint16_t skipNavigator,
               uint32_t skipCount, uint16_t returnNavigator, uint32_t mask,
               VHANDLE *keep = nullptr) {
    // A read of statistics asks for no entries, so `returned` cannot tell whether it worked; only
    // the missing buffer can. That is why the path that keeps the buffer ignores the count.
    VHANDLE buffer = 0;
    uint32_t returned = 0;
    const VSTATUS status = VIFReadEntries(collection, position, skipNavigator, skipCount,
                                          returnNavigator, mask == VREAD_STATISTICS ? 0 : 1, mask,
                                          &buffer, nullptr, nullptr, &returned, nullptr);
    if (status != VNOERROR) return VERR(status);
    if (buffer == 0) return ZKFAIL_END_OF_DATA;
    // Ownership of the buffer passes to the caller here, who must free it, as computeRootCollSize
    // does.
    if (keep != nullptr) {
        *keep = buffer;
        return ZKSUCCESS;
    }
    OSMemFree(buffer);
    return returned == 0 ? ZKFAIL_END_OF_DATA : ZKSUCCESS;
}

// The level at which the view's main documents stand.
uint32_t computeMainDocsLevel(VCACHE *cache) {
    // Tumbler 0 stands before the first entry, so one skip to the next main document lands on the
    // first of them. The read writes the position it reached back into `position`, whose level is
    // the answer.
    VCOLLECTIONPOSITION position = topLevel(0);
    if (const uint32_t status =
            probe(cache->collection, &position, VNAV_NEXT_MAIN, 1, VNAV_CURRENT, VREAD_NOTEID);
        status != ZKSUCCESS)
        return status;
    cache->mainDocsLevel = position.level;
    return ZKSUCCESS;
}

// The number of top-level entries, from the view's statistics.
uint32_t computeRootCollSize(VCACHE *cache) {
    VCOLLECTIONPOSITION position = topLevel(1);
    VHANDLE buffer = 0;
    if (const uint32_t status = probe(cache->collection, &position, VNAV_CURRENT, 0, VNAV_CURRENT,
                                      VREAD_STATISTICS, &buffer);
        status != ZKSUCCESS)
        return status;
    // The statistics open with the four-byte count of top-level entries. It is copied out before
    // the buffer is unlocked and freed.
    const auto *statistics = static_cast<const uint8_t *>(OSLockObject(buffer));
    uint32_t count = 0;
    std::memcpy(&count, statistics, sizeof count);
    OSUnlockObject(buffer);
    OSMemFree(buffer);
    cache->topLevelCount = count;
    return ZKSUCCESS;
}

bool blockIsValid(const VCACHE *cache) {
    return cache->block != 0 && cache->blockStart != nullptr && cache->currentEntry != nullptr &&
           cache->currentIndex != 0;
}

void makeCurrent(VCACHE *cache, uint8_t *entry, uint32_t index) {
    cache->currentEntry = entry;
    cache->currentIndex = index;
}

// Indexes follow view order while memory follows reading order. In a backward block of 5 entries
// the first in memory is the last in the view and has index 5; in a forward block it has index 1.
void makeBlockStartCurrent(VCACHE *cache) {
    makeCurrent(cache, cache->blockStart, cache->direction != 0 ? cache->entries : 1);
}

// Walks the block from its start for the position.
uint32_t searchPosInCache(const VCACHE *cache, const VCOLLECTIONPOSITION *position, uint8_t **entry,
                          uint32_t *index) {
    // Entries differ in size, so the only way through is from one to the next. With 5 entries,
    // place 1 is index 2 in a forward block and index 4 in a backward one.
    uint8_t *at = cache->blockStart;
    for (uint32_t place = 0; at != nullptr && place < cache->entries; ++place) {
        VCOLLECTIONPOSITION here{};
        positionOf(cache, at, &here);
        if (ZKICollposCmp(&here, position) == 0) {
            *entry = at;
            *index = cache->direction != 0 ? cache->entries - place : place + 1;
            return ZKSUCCESS;
        }
        at = nextInMemory(cache, at);
    }
    return ZKFAIL_NOT_FOUND;
}

}  // namespace

extern "C" {

// Reads a block beginning at `start`, or rereads the present one when `start` is null. The old
// block is given up only after the new read has succeeded, so a failed read leaves the caller's
// block and current entry in place.
uint32_t ZKIVCacheRefresh(VCACHE *cache, const VCOLLECTIONPOSITION *start) {
    if (cache == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (cache->collection == 0) return ZKFAIL_NO_ACTION;
    const bool valid = blockIsValid(cache);
    if (start == nullptr && !valid) return ZKFAIL_DATA_UNAVAIL;
    const bool endMode = start != nullptr && start->level == VCOLLECTION_LAST_ENTRY_LEVEL;
    // The level of the main documents is the view's, found with the first block.
    if (cache->blockReads == 0) {
        if (const uint32_t status = computeMainDocsLevel(cache); status != ZKSUCCESS) return status;
    }
    // The end is found from the last top-level entry, so the count must be today's.
    if (endMode) {
        if (const uint32_t status = computeRootCollSize(cache); status != ZKSUCCESS) return status;
    }
    cache->refreshNeeded = 0;

    // Both positions are copied out of the block because its memory may be freed before they are
    // used: `from` restarts the read at the same entry, and `remembered` finds the current entry
    // again.
    VCOLLECTIONPOSITION from{};
    VCOLLECTIONPOSITION remembered{};
    if (start == nullptr) {
        positionOf(cache, cache->blockStart, &from);
        positionOf(cache, cache->currentEntry, &remembered);
    } else if (!endMode) {
        from = *start;
    }

    uint16_t skipNavigator = VNAV_NEXT;
    uint32_t skipCount = 0;
    bool backward = cache->direction != 0;
    // The count of top-level entries leads to the last of them, and the long skip goes on from
    // there to the view's last entry. The probe leaves that position in `from`, and the block is
    // then read backward from it.
    if (endMode) {
        from = topLevel(cache->topLevelCount);
        skipNavigator = VNAV_NEXT | VNAV_CONTINUE;
        skipCount = kSkipToEnd;
        if (const uint32_t status = probe(cache->collection, &from, skipNavigator, skipCount,
                                          VNAV_CURRENT, VREAD_NOTEID);
            status != ZKSUCCESS)
            return status;
        backward = true;
    } else {
        // Position 0 is before the first entry, so one skip is needed to reach a real one; from
        // other positions the read includes the starting entry itself. At 0 or 1 nothing precedes
        // the start, so a backward cache reads forward here.
        if (from.level == 0 && from.tumbler[0] == 0) skipCount = 1;
        if (from.level == 0 && from.tumbler[0] <= 1) backward = false;
    }

    VHANDLE block = 0;
    uint32_t returned = 0;
    uint16_t signal = 0;
    const VSTATUS read = VIFReadEntries(
        cache->collection, &from, skipNavigator, skipCount, backward ? VNAV_PREV : VNAV_NEXT,
        cache->rows, cache->readMask, &block, nullptr, nullptr, &returned, &signal);
    if (read != VNOERROR) return VERR(read);
    // A buffer can arrive without entries and must still be freed.
    if (block == 0 || returned == 0) {
        if (block != 0) OSMemFree(block);
        return ZKFAIL_END_OF_DATA;
    }

    // A block held by a snapshot survives this call, and the snapshot's owner frees it later. The
    // count then returns to zero because nobody holds the new block yet.
    freeBuffer(cache);
    cache->holdCount = 0;
    cache->block = block;
    cache->blockSize = OSMemGetSize(block);
    cache->direction = backward ? 1 : 0;
    cache->entries = returned;
    // The end is known in two cases: the block was read back from the last entry, or a forward
    // read gave fewer rows than asked for with no sign of more. Navigation relies on this flag to
    // stop without another read.
    cache->reachesEnd =
        endMode || (!backward && returned < cache->rows && (signal & VSIGNAL_MORE) == 0) ? 1 : 0;
    // The block stays locked while it is current, since entry addresses point into it. Statistics,
    // when read, take the first 8 bytes, so the entries start after them.
    auto *memory = static_cast<uint8_t *>(OSLockObject(block));
    cache->blockStart = memory + ((cache->readMask & VREAD_STATISTICS) != 0 ? 8 : 0);

    // If the remembered entry is no longer in the block, this call may refresh again from its
    // position. That inner refresh has a start and so never comes back here, which ends the
    // recursion.
    if (start == nullptr) ZKIVCacheGoToPos(cache, &remembered, false, nullptr, nullptr);
    if (cache->currentEntry == nullptr) makeBlockStartCurrent(cache);
    ++cache->blockReads;
    loadCurrentKind(cache);
    return ZKSUCCESS;
}

// Makes the entry at a position current, within the block if it can. Otherwise a strict call fails
// with the current entry unchanged, and a loose one reads a new block starting there. The
// last-entry level ignores `strict` and may read a block either way.
uint32_t ZKIVCacheGoToPos(VCACHE *cache, const VCOLLECTIONPOSITION *position, bool strict,
                          uint8_t **entry, uint32_t *index) {
    if (cache == nullptr || position == nullptr) return ZKFAIL_NULL_PARAMETER;
    uint32_t status = ZKSUCCESS;
    if (position->level == VCOLLECTION_LAST_ENTRY_LEVEL) {
        if (cache->reachesEnd != 0 && cache->entries != 0)
            makeCurrent(cache, entryAtIndex(cache, cache->entries), cache->entries);
        else
            status = ZKIVCacheRefresh(cache, position);
    } else if (cache->blockStart == nullptr) {
        status = strict ? ZKFAIL_NOT_FOUND : ZKIVCacheRefresh(cache, position);
    } else {
        VCOLLECTIONPOSITION here{};
        if (cache->currentEntry != nullptr) positionOf(cache, cache->currentEntry, &here);
        VCOLLECTIONPOSITION first{};
        positionOf(cache, cache->blockStart, &first);
        // A block runs one way from its start, so only positions on that side can be in it. A
        // forward block starting at 3 may hold 5, and so may a backward block starting at 9; a
        // forward block starting at 9 cannot, and the walk is spared.
        const int side = ZKICollposCmp(position, &first);
        if (cache->currentEntry != nullptr && ZKICollposCmp(position, &here) == 0) {
            // Already there.
        } else if (side == 0) {
            makeBlockStartCurrent(cache);
        } else if ((side > 0) == (cache->direction == 0)) {
            uint8_t *found = nullptr;
            uint32_t at = 0;
            if (searchPosInCache(cache, position, &found, &at) == ZKSUCCESS)
                makeCurrent(cache, found, at);
            else
                status = strict ? ZKFAIL_NOT_FOUND : ZKIVCacheRefresh(cache, position);
        } else {
            status = strict ? ZKFAIL_NOT_FOUND : ZKIVCacheRefresh(cache, position);
        }
    }
    // These are filled on failure too, with whatever entry is current, so the status must be
    // checked before using them.
    if (entry != nullptr) *entry = cache->currentEntry;
    if (index != nullptr) *index = cache->currentIndex;
    loadCurrentKind(cache);
    return status;
}

uint32_t ZKIVCacheCreate(VCACHE **field, VHANDLE collection, const VCOLLECTIONPOSITION *start,
                         uint32_t direction, uint32_t readMask, uint32_t rows) {
    if (field == nullptr || rows == 0) return ZKFAIL_NULL_PARAMETER;
    // Zeroed memory matters: ZKIVCacheInitStub refuses a record whose collection is already set,
    // and freeBuffer expects a zero block when there is none.
    auto *cache = static_cast<VCACHE *>(std::calloc(1, sizeof(VCACHE)));
    if (cache == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    cache->rows = rows;
    // Without a collection the record is returned empty, holding only its row count, and
    // ZKIVCacheInitStub can attach a view later.
    if (collection != 0) {
        if (start == nullptr) {
            std::free(cache);
            return ZKFAIL_NULL_PARAMETER;
        }
        ZKIVCacheInitStub(cache, collection, direction, readMask);
        if (const uint32_t status = ZKIVCacheRefresh(cache, start); status != ZKSUCCESS) {
            freeBuffer(cache);
            std::free(cache);
            return status;
        }
    }
    *field = cache;
    return ZKSUCCESS;
}

uint32_t ZKIVCacheInitStub(VCACHE *cache, VHANDLE collection, uint32_t direction,
                           uint32_t readMask) {
    if (cache == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (cache->collection != 0) return ZKFAIL_NO_ACTION;
    cache->collection = collection;
    cache->direction = direction != 0 ? 1 : 0;
    // The never-read bits are removed last, so they win over whatever the caller asks for. The
    // layout is computed from this final mask and must follow it.
    cache->readMask = (readMask | kAlwaysRead) & ~kNeverRead;
    setLayout(cache);
    cache->mainDocsLevel = 0;
    cache->block = 0;
    cache->entries = 0;
    cache->currentIndex = 0;
    cache->blockStart = nullptr;
    cache->currentEntry = nullptr;
    cache->refreshNeeded = 0;
    cache->reachesEnd = 0;
    cache->blockSize = 0;
    cache->navigations = 0;
    // A zero count makes the first refresh look up the level of the main documents.
    cache->blockReads = 0;
    cache->failedNavigations = 0;
    return ZKSUCCESS;
}

// The view, mask and layout stay, so a loose ZKIVCacheGoToPos can read a new block. The pending
// refresh is cancelled because a refresh without a start needs a block to take its position from.
void ZKIVCacheDropBlock(VCACHE *cache) {
    freeBuffer(cache);
    cache->entries = 0;
    cache->reachesEnd = 0;
    cache->blockSize = 0;
    cache->refreshNeeded = 0;
    loadCurrentKind(cache);
}

uint32_t ZKIVCacheResetMaxRows(VCACHE *cache, uint32_t rows, bool refresh) {
    if (cache == nullptr) return ZKFAIL_NULL_PARAMETER;
    cache->rows = rows;
    if (refresh) return ZKIVCacheRefresh(cache, nullptr);
    // The reread waits until the next ZKIVCacheNavigate, which refreshes from the same block start
    // with the new row count.
    cache->refreshNeeded = 1;
    return ZKSUCCESS;
}

// The hold count is cleared first, since freeBuffer would otherwise leave a held block allocated.
// The caller's pointer becomes null, so closing twice does nothing.
uint32_t ZKIVCacheClose(VCACHE **field) {
    if (field == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (*field != nullptr) {
        (*field)->holdCount = 0;
        freeBuffer(*field);
        std::free(*field);
        *field = nullptr;
    }
    return ZKSUCCESS;
}

}  // extern "C"
