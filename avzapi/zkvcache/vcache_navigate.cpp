// Moves inside the view-entry cache. Each move works on a snapshot of the record: the block of
// the snapshot is held (counted, so that reading other blocks during the move does not free it;
// it stays locked as the current block is) and the move is rolled back to the snapshot when it
// fails or only peeks.
#include "avzapi.h"
#include "vantra/vmem.h"
#include "zkvcache/vcache_entries.h"

using namespace zkvcache;

namespace {

// The hold is a count only: a held block keeps the lock it has as the current block, and
// freeBuffer leaves a held block alone, so no platform call is needed per move.
VCACHE save(VCACHE *cache) {
    if (cache->block != 0) ++cache->holdCount;
    return *cache;
}

void restore(VCACHE *cache, VCACHE &snapshot, bool rollBack) {
    if (snapshot.block != 0) --snapshot.holdCount;
    const bool sameBlock = cache->block == snapshot.block;
    if (rollBack) {
        if (!sameBlock) freeBuffer(cache);
        *cache = snapshot;
        return;
    }
    if (sameBlock) {
        cache->holdCount = snapshot.holdCount;
    } else if (snapshot.block != 0 && snapshot.holdCount == 0) {
        OSUnlockObject(snapshot.block);
        OSMemFree(snapshot.block);
    }
}

VCOLLECTIONPOSITION positionOfCurrent(const VCACHE *cache) {
    VCOLLECTIONPOSITION position{};
    positionOf(cache, cache->currentEntry, &position);
    return position;
}

bool isFirstOfView(const VCOLLECTIONPOSITION &position) {
    return position.level == 0 && position.tumbler[0] <= 1;
}

// The entry next to the current one in a direction, reading a new block when the move leaves
// this one; ZKI_VCACHE_NO_MORE at the view's end.
uint32_t getNextEntry(VCACHE *cache, bool backward, uint8_t **next) {
    if (backward && cache->currentIndex == 1) {
        const VCOLLECTIONPOSITION here = positionOfCurrent(cache);
        if (isFirstOfView(here)) return ZKI_VCACHE_NO_MORE;
        cache->direction = 1;
        if (const uint32_t status = ZKIVCacheRefresh(cache, &here); status != ZKSUCCESS)
            return status;
    } else if (!backward && cache->currentIndex == cache->entries) {
        if (cache->reachesEnd != 0) return ZKI_VCACHE_NO_MORE;
        const VCOLLECTIONPOSITION here = positionOfCurrent(cache);
        cache->direction = 0;
        if (const uint32_t status = ZKIVCacheRefresh(cache, &here); status != ZKSUCCESS)
            return status;
        if (cache->entries == 1) return ZKI_VCACHE_NO_MORE;
    }
    // With the block's direction the next entry follows in memory; against it, it precedes.
    if (backward == (cache->direction != 0))
        *next = nextInMemory(cache, cache->currentEntry);
    else
        *next = entryAtIndex(cache, backward ? cache->currentIndex - 1 : cache->currentIndex + 1);
    return *next == nullptr ? ZKFAIL_BAD_FORMAT : ZKSUCCESS;
}

void step(VCACHE *cache, uint8_t *entry, bool backward) {
    cache->currentEntry = entry;
    cache->currentIndex += backward ? -1 : 1;
}

bool excluded(uint32_t kind, uint32_t flags) {
    return (kind == ZKI_VCACHE_CATEGORY && (flags & ZKNAVF_NO_CATEGORY) != 0) ||
           (kind == ZKI_VCACHE_TOTAL && (flags & ZKNAVF_NO_TOTAL) != 0);
}

// Moves to the entry next to the current one, whatever its kind.
uint32_t rawNext(VCACHE *cache, bool backward) {
    uint8_t *next = nullptr;
    if (const uint32_t status = getNextEntry(cache, backward, &next); status != ZKSUCCESS)
        return status;
    step(cache, next, backward);
    loadCurrentKind(cache);
    return ZKSUCCESS;
}

// Repeats a move while it reaches a row the flags exclude, as the platform's navigators are
// repeated when a move is read from the view.
template <typename Move>
uint32_t untilAllowed(VCACHE *cache, uint32_t flags, Move move) {
    for (;;) {
        if (const uint32_t status = move(); status != ZKSUCCESS) return status;
        if (!excluded(cache->currentKind, flags)) return ZKSUCCESS;
    }
}

// Moves to the next entry that the flags allow.
uint32_t goToNextEntry(VCACHE *cache, uint32_t flags) {
    const bool backward = (flags & ZKNAVF_BACKWARD) != 0;
    return untilAllowed(cache, flags, [&] { return rawNext(cache, backward); });
}

uint32_t goToPosition(VCACHE *cache, uint32_t level, uint32_t tumbler) {
    VCOLLECTIONPOSITION position{};
    position.level = static_cast<uint16_t>(level);
    position.tumbler[0] = tumbler;
    return ZKIVCacheGoToPos(cache, &position, false, nullptr, nullptr);
}

uint32_t moveEnd(VCACHE *cache, uint32_t flags) {
    if ((flags & ZKNAVF_BACKWARD) != 0) {
        if (const uint32_t status = goToPosition(cache, 0, 1); status != ZKSUCCESS) return status;
        if (cache->currentKind == ZKI_VCACHE_CATEGORY && (flags & ZKNAVF_NO_CATEGORY) != 0)
            return goToNextEntry(cache, flags & ~ZKNAVF_BACKWARD);
        return ZKSUCCESS;
    }
    if (const uint32_t status = goToPosition(cache, VCOLLECTION_LAST_ENTRY_LEVEL, 0);
        status != ZKSUCCESS)
        return status;
    if (excluded(cache->currentKind, flags)) return goToNextEntry(cache, flags | ZKNAVF_BACKWARD);
    return ZKSUCCESS;
}

// The next entry of the same level under the same parent: the walk ends at a smaller level.
uint32_t stepPeer(VCACHE *cache, bool backward) {
    const uint32_t level = positionOfCurrent(cache).level;
    for (;;) {
        if (const uint32_t status = rawNext(cache, backward); status != ZKSUCCESS) return status;
        const uint32_t here = positionOfCurrent(cache).level;
        if (here < level) return ZKFAIL_END_OF_DATA;
        if (here == level) return ZKSUCCESS;
    }
}

uint32_t stepChild(VCACHE *cache) {
    const uint32_t level = positionOfCurrent(cache).level;
    if (const uint32_t status = rawNext(cache, false); status != ZKSUCCESS) return status;
    return positionOfCurrent(cache).level == level + 1 ? ZKSUCCESS : ZKFAIL_END_OF_DATA;
}

// Forward: the entry after the parent's subtree, when it stands at the parent's level.
uint32_t stepNextParent(VCACHE *cache) {
    const uint32_t level = positionOfCurrent(cache).level;
    if (level == 0) return ZKFAIL_END_OF_DATA;
    for (;;) {
        if (const uint32_t status = rawNext(cache, false); status != ZKSUCCESS) return status;
        const uint32_t here = positionOfCurrent(cache).level;
        if (here < level) return here == level - 1 ? ZKSUCCESS : ZKFAIL_END_OF_DATA;
    }
}

uint32_t moveCurrent(VCACHE *cache, uint32_t flags);

// Backward, the parent itself: the position one level up, read as the current entry.
uint32_t moveParent(VCACHE *cache, uint32_t flags) {
    if ((flags & ZKNAVF_BACKWARD) == 0)
        return untilAllowed(cache, flags, [&] { return stepNextParent(cache); });
    VCOLLECTIONPOSITION parent = positionOfCurrent(cache);
    if (parent.level == 0) return ZKFAIL_END_OF_DATA;
    parent.tumbler[parent.level] = 0;
    --parent.level;
    if (const uint32_t status = ZKIVCacheGoToPos(cache, &parent, false, nullptr, nullptr);
        status != ZKSUCCESS)
        return status;
    return moveCurrent(cache, flags);
}

// The next main document: a document that is no response.
uint32_t moveMain(VCACHE *cache, uint32_t flags) {
    const bool backward = (flags & ZKNAVF_BACKWARD) != 0;
    for (;;) {
        if (const uint32_t status = rawNext(cache, backward); status != ZKSUCCESS) return status;
        if (cache->currentKind != ZKI_VCACHE_DOCUMENT) continue;
        ZKIVCACHEENTRY entry{};
        ZKIVCacheEntryDescribe(cache, cache->currentEntry, &entry);
        if (entry.indent == 0) return ZKSUCCESS;
    }
}

// A current row the flags exclude is no current entry, as in a move read from the view.
uint32_t moveCurrent(VCACHE *cache, uint32_t flags) {
    if (cache->currentKind != ZKI_VCACHE_NONE && !excluded(cache->currentKind, flags))
        return ZKSUCCESS;
    return ZKFAIL_DATA_UNAVAIL;
}

uint32_t move(VCACHE *cache, uint32_t code, uint32_t flags) {
    if (code > ZKNAV_CURRENT) return ZKFAIL_ILLEGAL_ENUM;
    if (cache->currentEntry == nullptr) return ZKFAIL_DATA_UNAVAIL;
    switch (code) {
        case ZKNAV_NEXT:
            return goToNextEntry(cache, flags);
        case ZKNAV_END:
            return moveEnd(cache, flags);
        case ZKNAV_PEER:
            return untilAllowed(cache, flags,
                                [&] { return stepPeer(cache, (flags & ZKNAVF_BACKWARD) != 0); });
        case ZKNAV_CHILD:
            if ((flags & ZKNAVF_BACKWARD) != 0) return ZKFAIL_NO_ACTION;
            return untilAllowed(cache, flags, [&] { return stepChild(cache); });
        case ZKNAV_PARENT:
            return moveParent(cache, flags);
        case ZKNAV_MAIN:
            return moveMain(cache, flags);
        default:
            return moveCurrent(cache, flags);
    }
}

}  // namespace

extern "C" {

bool ZKIVCacheCurrentAllowed(const VCACHE *cache, uint32_t flags) {
    return cache->currentKind != ZKI_VCACHE_NONE && !excluded(cache->currentKind, flags);
}

uint32_t ZKIVCacheNavigate(VCACHE *cache, uint32_t code, uint32_t flags,
                           VCOLLECTIONPOSITION *position, ZKIVCACHEENTRY *entry) {
    if (cache == nullptr || position == nullptr || entry == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (cache->refreshNeeded != 0) {
        if (const uint32_t status = ZKIVCacheRefresh(cache, nullptr); status != ZKSUCCESS) {
            ++cache->navigations;
            ++cache->failedNavigations;
            return status;
        }
    }
    VCACHE snapshot = save(cache);
    const uint32_t status = move(cache, code, flags);
    if (status == ZKSUCCESS) {
        positionOf(cache, cache->currentEntry, position);
        ZKIVCacheEntryDescribe(cache, cache->currentEntry, entry);
    }
    const bool peek = (flags & ZKNAVF_PEEK) != 0;
    restore(cache, snapshot, status != ZKSUCCESS || peek);
    // The peeked entry's block may be gone now: its summary is the current entry's.
    if (status == ZKSUCCESS && peek)
        entry->summary =
            cache->currentEntry == nullptr || (cache->readMask & VREAD_SUMMARY_VALUES) == 0
                ? nullptr
                : entrySummary(cache, cache->currentEntry);
    ++cache->navigations;
    if (status != ZKSUCCESS) ++cache->failedNavigations;
    return status;
}

}  // extern "C"
