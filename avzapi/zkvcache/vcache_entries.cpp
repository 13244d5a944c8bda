// The entries of a cached block: each holds, in a fixed order, only the parts its read mask asks
// for, so an entry's size and the place of each part follow from the mask and the entry's own
// position level and summary length. The block is walked from its start; nothing is aligned.
#include <cstring>

#include "avzapi.h"
#include "vantra/vmem.h"
#include "zkvcache/vcache_entries.h"

namespace zkvcache {

namespace {

// One bit of the read mask and the bytes its part takes in an entry.
struct PartSize {
    uint32_t bit;
    uint32_t size;
};

// The fixed-size parts, in entry order; the position and the summary values follow them.
constexpr PartSize kFixedParts[] = {
    {VREAD_NOTEID, 4},   {VREAD_UNID, 16},       {VREAD_NOTECLASS, 2},  {VREAD_SIBLINGS, 4},
    {VREAD_CHILDREN, 4}, {VREAD_DESCENDANTS, 4}, {VREAD_ANY_UNREAD, 2}, {VREAD_INDENT, 2},
    {VREAD_SCORE, 2},    {VREAD_UNREAD, 2},
};

// Copies the value out because parts may start at any address: an odd summary length, for one,
// shifts every entry after it.
template <typename T>
T read(const uint8_t *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Adds up the parts that the mask holds ahead of `part`. With note id, note class and indent read,
// the class is at 4, the indent at 6 and the total is 8. A value matching no table row, such as
// 0xFFFFFFFF, gives the total.
uint32_t fixedSizeBefore(uint32_t readMask, uint32_t part) {
    uint32_t offset = 0;
    for (const PartSize &fixed : kFixedParts) {
        if (fixed.bit == part) return offset;
        if ((readMask & fixed.bit) != 0) offset += fixed.size;
    }
    return offset;
}

// Four bytes of level, minimum and maximum level come first, then one tumbler per level counting
// from 0. Level 0 takes 8 bytes and level 2 takes 16. The cap bounds the size whatever level is
// stored.
uint32_t positionSize(const uint8_t *position) {
    const uint16_t level = read<uint16_t>(position);
    const uint32_t tumblers = level < VCOLLECTION_MAX_LEVELS ? level + 1u : VCOLLECTION_MAX_LEVELS;
    return 4 + 4 * tumblers;
}

}  // namespace

// The position and summary values are not in the table, so their search runs through all fixed
// parts. Nothing is checked here: a part outside the mask yields the address where it would have
// stood.
const uint8_t *entryPart(uint32_t readMask, const uint8_t *entry, uint32_t part) {
    uint32_t offset = fixedSizeBefore(
        readMask, part == VREAD_POSITION || part == VREAD_SUMMARY_VALUES ? 0xFFFFFFFFu : part);
    if (part == VREAD_SUMMARY_VALUES && (readMask & VREAD_POSITION) != 0)
        offset += positionSize(entry + offset);
    return entry + offset;
}

// Must run again whenever the read mask changes, since the walks and entry readers use these
// stored offsets instead of adding up the table each time.
void setLayout(VCACHE *cache) {
    cache->fixedSize = static_cast<uint16_t>(fixedSizeBefore(cache->readMask, 0xFFFFFFFFu));
    cache->classOffset = static_cast<uint16_t>(fixedSizeBefore(cache->readMask, VREAD_NOTECLASS));
    cache->indentOffset = static_cast<uint16_t>(fixedSizeBefore(cache->readMask, VREAD_INDENT));
}

const uint8_t *entrySummary(const VCACHE *cache, const uint8_t *entry) {
    // A cache always reads the position, which follows the fixed-size parts.
    const uint8_t *position = entry + cache->fixedSize;
    return position + positionSize(position);
}

// Each length is read only after checking that its two bytes lie before `end`. With note id,
// position and summary values read, an entry at level 1 with summary length 20 takes 4 + 12 + 20 =
// 36 bytes.
uint32_t entrySize(const VCACHE *cache, const uint8_t *entry, const uint8_t *end) {
    const uint32_t readMask = cache->readMask;
    uint32_t size = cache->fixedSize;
    if ((readMask & VREAD_POSITION) != 0) {
        if (entry + size + 2 > end) return 0;
        size += positionSize(entry + size);
    }
    if ((readMask & VREAD_SUMMARY_VALUES) != 0) {
        if (entry + size + 2 > end) return 0;
        // The stored length counts its own two bytes, so a smaller value still takes up two.
        const uint16_t length = read<uint16_t>(entry + size);
        size += length < 2 ? 2 : length;
    }
    return entry + size > end ? 0 : size;
}

// The block size counts from the start of the memory, which is 8 bytes before the first entry when
// statistics were read.
const uint8_t *blockEnd(const VCACHE *cache) {
    const uint8_t *base = cache->blockStart;
    if ((cache->readMask & VREAD_STATISTICS) != 0) base -= 8;
    return base + cache->blockSize;
}

// Null means that `entry` itself does not fit before the block's end. Stepping from the last entry
// can give the address just past it, so callers limit their walks by the entry count.
uint8_t *nextInMemory(const VCACHE *cache, uint8_t *entry) {
    const uint32_t size = entrySize(cache, entry, blockEnd(cache));
    return size == 0 ? nullptr : entry + size;
}

// The backward formula is its own inverse: with 5 entries, index 2 is place 3 and index 3 is place
// 2. The index must lie between 1 and the entry count, or the unsigned result wraps.
uint32_t memoryPlace(const VCACHE *cache, uint32_t index) {
    return cache->direction != 0 ? cache->entries - index : index - 1;
}

uint8_t *entryAtIndex(const VCACHE *cache, uint32_t index) {
    if (index < 1 || index > cache->entries || cache->blockStart == nullptr) return nullptr;
    const uint32_t wanted = memoryPlace(cache, index);
    // Walk from the current entry when it lies on the way, else from the block start.
    uint8_t *entry = cache->blockStart;
    uint32_t place = 0;
    // Walks go only toward higher places, because an entry's size is found from its own start. In
    // a backward block of 10 with index 7 current (place 3), index 4 (place 6) takes three steps
    // from there, while index 9 (place 1) is reached from the block start.
    if (cache->currentEntry != nullptr && cache->currentIndex != 0) {
        const uint32_t current = memoryPlace(cache, cache->currentIndex);
        if (current <= wanted) {
            entry = cache->currentEntry;
            place = current;
        }
    }
    for (; entry != nullptr && place < wanted; ++place) entry = nextInMemory(cache, entry);
    return entry;
}

uint32_t kindOf(NOTEID noteId) {
    // The top two bits carry the kind: 0x80000004 gives 2, a category, and 0xC0000004 gives 3, a
    // total.
    switch (noteId >> 30) {
        case 2:
            return ZKI_VCACHE_CATEGORY;
        case 3:
            return ZKI_VCACHE_TOTAL;
        default:
            return ZKI_VCACHE_DOCUMENT;
    }
}

// Has to follow every change of the current entry, as navigation tests the stored kind against its
// flags without looking at the entry.
void loadCurrentKind(VCACHE *cache) {
    cache->currentKind = cache->currentEntry == nullptr
                             ? ZKI_VCACHE_NONE
                             : kindOf(ZKIVCacheEntryNoteId(cache, cache->currentEntry));
}

void positionOf(const VCACHE *cache, const uint8_t *entry, VCOLLECTIONPOSITION *position) {
    *position = VCOLLECTIONPOSITION{};
    // Only the tumblers the entry stores are copied; deeper ones stay zero from the reset above.
    const uint8_t *at = entry + cache->fixedSize;
    position->level = read<uint16_t>(at);
    position->minLevel = at[2];
    position->maxLevel = at[3];
    const uint32_t tumblers =
        position->level < VCOLLECTION_MAX_LEVELS ? position->level + 1u : VCOLLECTION_MAX_LEVELS;
    std::memcpy(position->tumbler, at + 4, 4 * tumblers);
}

// A held block is neither unlocked nor freed, which leaves that to the snapshot's owner. The entry
// count and block size are not touched, so callers set them.
void freeBuffer(VCACHE *cache) {
    if (cache->block != 0 && cache->holdCount == 0) {
        OSUnlockObject(cache->block);
        OSMemFree(cache->block);
    }
    cache->block = 0;
    cache->blockStart = nullptr;
    cache->currentEntry = nullptr;
    cache->currentIndex = 0;
}

}  // namespace zkvcache

extern "C" {

// Orders positions as the view lists them. 1.3 comes before 2 by the first tumbler; where one
// position is the beginning of the other, as 1.2 is of 1.2.1, the shallower one comes first, so a
// parent precedes its children.
int ZKICollposCmp(const VCOLLECTIONPOSITION *a, const VCOLLECTIONPOSITION *b) {
    const uint32_t common = a->level < b->level ? a->level : b->level;
    for (uint32_t k = 0; k <= common && k < VCOLLECTION_MAX_LEVELS; ++k) {
        if (a->tumbler[k] != b->tumbler[k]) return a->tumbler[k] < b->tumbler[k] ? -1 : 1;
    }
    if (a->level == b->level) return 0;
    return a->level > b->level ? 1 : -1;
}

// The note id is always read and is the first part, so it sits at offset 0. Without an entry or a
// current one the result is 0.
NOTEID ZKIVCacheEntryNoteId(const VCACHE *cache, const uint8_t *entry) {
    if (entry == nullptr) entry = cache->currentEntry;
    return entry == nullptr ? 0 : zkvcache::read<NOTEID>(entry);
}

uint32_t ZKIVCacheEntryGetCOLLPOS(const VCACHE *cache, const uint8_t *entry,
                                  VCOLLECTIONPOSITION *position) {
    if (cache == nullptr || position == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (entry == nullptr) entry = cache->currentEntry;
    if (entry == nullptr) return ZKFAIL_DATA_UNAVAIL;
    zkvcache::positionOf(cache, entry, position);
    return ZKSUCCESS;
}

// Parts outside the mask stay zero or null. The summary is an address inside the block, not a
// copy, so it lasts only as long as the block does.
void ZKIVCacheEntryDescribe(const VCACHE *cache, const uint8_t *entry, ZKIVCACHEENTRY *out) {
    *out = ZKIVCACHEENTRY{};
    out->noteId = zkvcache::read<NOTEID>(entry);
    if ((cache->readMask & VREAD_NOTECLASS) != 0)
        out->noteClass = zkvcache::read<uint16_t>(entry + cache->classOffset);
    if ((cache->readMask & VREAD_INDENT) != 0)
        out->indent = zkvcache::read<uint16_t>(entry + cache->indentOffset);
    if ((cache->readMask & VREAD_SUMMARY_VALUES) != 0)
        out->summary = zkvcache::entrySummary(cache, entry);
}

uint32_t ZKIVCacheEntryGetInfoPtr(VCACHE *cache, const uint8_t *entry, uint32_t part,
                                  const uint8_t **out) {
    if (cache == nullptr || out == nullptr) return ZKFAIL_NULL_PARAMETER;
    *out = nullptr;
    if ((cache->readMask & part) == 0 || part == 0) return ZKFAIL_DATA_UNAVAIL;
    if (entry == nullptr)
        entry = cache->currentEntry != nullptr ? cache->currentEntry : cache->blockStart;
    if (entry == nullptr) return ZKFAIL_DATA_UNAVAIL;
    // Statistics belong to the block and stand just before its first entry, so the answer is the
    // same for any entry.
    if (part == VREAD_STATISTICS) {
        *out = cache->blockStart - 8;
        return ZKSUCCESS;
    }
    // A bit that is in the mask but not in the table must stop here, since the offset search would
    // otherwise run to the end and return the position's address.
    const bool known = part == VREAD_POSITION || part == VREAD_SUMMARY_VALUES || [part] {
        for (const zkvcache::PartSize &fixed : zkvcache::kFixedParts)
            if (fixed.bit == part) return true;
        return false;
    }();
    if (!known) return ZKFAIL_END_OF_DATA;
    *out = zkvcache::entryPart(cache->readMask, entry, part);
    return ZKSUCCESS;
}

}  // extern "C"
