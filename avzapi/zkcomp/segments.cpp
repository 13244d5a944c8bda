// Buffer segments: their memory, and counting their records.
#include <cstdlib>

#include "vantra/vmem.h"
#include "zkcomp/composite.h"

extern "C" {

COMPSEGMENT *ZKICompNewSegment(void) {
    auto *segment = static_cast<COMPSEGMENT *>(std::calloc(1, sizeof(COMPSEGMENT)));
    // Zero is a valid count, so a fresh segment needs its own mark; the zero fill leaves it
    // unlocked and owning no memory.
    if (segment != nullptr) segment->count = ZKI_COMP_UNCOUNTED;
    return segment;
}

// The pointer holds until ZKICompSegmentUnlock, and one unlock is enough after several calls.
// Memory in direct takes no lock at all.
unsigned char *ZKICompSegmentRecords(COMPSEGMENT *segment) {
    if (segment->direct != nullptr) return segment->direct + segment->firstOffset;
    auto *base = static_cast<unsigned char *>(OSLockObject(segment->block.pool));
    if (base == nullptr) return nullptr;
    // One lock per segment however often its records are asked for.
    if (segment->locked != 0)
        OSUnlockObject(segment->block.pool);
    else
        segment->locked = 1;
    return base + segment->block.offset + segment->firstOffset;
}

void ZKICompSegmentUnlock(COMPSEGMENT *segment) {
    if (segment->locked == 0) return;
    OSUnlockObject(segment->block.pool);
    segment->locked = 0;
}

void ZKICompFreeSegment(COMPSEGMENT *segment) {
    if (segment == nullptr) return;
    // Any lock is given back before the block is freed. The segment is not taken out of a list
    // here.
    ZKICompSegmentUnlock(segment);
    if (segment->ownsMemory != 0) {
        if (segment->direct != nullptr)
            std::free(segment->direct);
        else
            OSMemFree(segment->block.pool);
    }
    std::free(segment);
}

uint32_t CompCountFields(COMPSEGMENT *segment) {
    // A segment the caller had locked stays locked, so pointers the caller holds remain valid.
    const bool wasLocked = segment->locked != 0;
    const unsigned char *records = ZKICompSegmentRecords(segment);
    if (records == nullptr) return ZKFAIL_BAD_FORMAT;
    uint32_t count = 0;
    uint32_t offset = 0;
    uint32_t status = ZKSUCCESS;
    while (offset < segment->bytesUsed) {
        uint32_t length = 0;
        if (!ZKICDCheckedHeader(records + offset, segment->bytesUsed - offset, nullptr, &length)) {
            status = ZKFAIL_BAD_FORMAT;
            break;
        }
        // Records start at even offsets: one of length 13 takes 14 bytes.
        offset += length + (length & 1u);
        ++count;
    }
    if (!wasLocked) ZKICompSegmentUnlock(segment);
    // A damaged segment keeps its earlier count.
    if (status == ZKSUCCESS) segment->count = count;
    return status;
}

// Segments counted before are not walked again. On a failure count holds the sum of the segments
// before the bad one.
uint32_t ZKICompCountAll(COMPOSITE *composite, uint32_t *count) {
    *count = 0;
    for (COMPSEGMENT *segment = composite->segments; segment != nullptr; segment = segment->next) {
        if (segment->count == ZKI_COMP_UNCOUNTED) {
            const uint32_t status = CompCountFields(segment);
            if (status != ZKSUCCESS) return status;
        }
        *count += segment->count;
    }
    return ZKSUCCESS;
}

void ZKICompChanged(COMPOSITE *composite) {
    ++composite->changes;
}

}  // extern "C"
