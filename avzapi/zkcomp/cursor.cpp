// Walking the records of a composite and positioning on a record number.
#include <cstdlib>
#include <cstring>

#include "zkcomp/composite.h"

namespace {

// Decodes the header of the record under the cursor (its segment is counted, so the header has
// been checked).
void decodeCurrent(COMPCURSOR &cursor) {
    uint32_t length = 0;
    uint16_t signature = 0;
    ZKICDGetSigLen(cursor.address, &length, &signature);
    cursor.length = length;
    cursor.signature = signature;
    // An odd-sized record is followed by one pad byte, which keeps each step even: length 7 gives
    // pad 1 and a step of 8.
    cursor.pad = static_cast<uint16_t>(length & 1u);
}

// Counts the segment when it is not counted yet.
uint32_t counted(COMPSEGMENT *segment) {
    return segment->count == ZKI_COMP_UNCOUNTED ? CompCountFields(segment) : ZKSUCCESS;
}

// Puts the cursor on the first record of a counted, non-empty segment.
void onFirstRecord(COMPCURSOR &cursor, COMPSEGMENT *segment, uint32_t recordNumber) {
    // The segment is still locked on return, and the unlock falls to the caller: CompRecords holds
    // the lock until it leaves the segment, CompGetRecord gives it back once the cursor stands.
    cursor.segment = segment;
    cursor.address = ZKICompSegmentRecords(segment);
    cursor.index = 1;
    cursor.offset = 0;
    cursor.recordNumber = recordNumber;
    decodeCurrent(cursor);
}

// Moves the cursor `steps` records on within its segment.
void stepForward(COMPCURSOR &cursor, uint32_t steps) {
    // The caller must keep `steps` within the records left in the segment. Nothing is checked
    // here, and decodeCurrent would read a header beyond the last record.
    for (; steps > 0; --steps) {
        const uint32_t size = cursor.length + cursor.pad;
        cursor.address += size;
        cursor.offset += size;
        ++cursor.index;
        ++cursor.recordNumber;
        decodeCurrent(cursor);
    }
}

// The first non-empty segment from `segment` on, counting each; null at the end.
uint32_t nextWithRecords(COMPSEGMENT *segment, COMPSEGMENT **found) {
    for (; segment != nullptr; segment = segment->next) {
        const uint32_t status = counted(segment);
        if (status != ZKSUCCESS) return status;
        if (segment->count > 0) break;
    }
    *found = segment;
    return ZKSUCCESS;
}

// Places the positioning cursor after the last record (where appended records go).
uint32_t positionAtEnd(COMPOSITE *composite) {
    COMPCURSOR &cursor = composite->position;
    if (composite->segments == nullptr) {
        cursor = COMPCURSOR{};
        return ZKSUCCESS;
    }
    uint32_t total = 0;
    COMPSEGMENT *last = nullptr;
    for (COMPSEGMENT *segment = composite->segments; segment != nullptr; segment = segment->next) {
        const uint32_t status = counted(segment);
        if (status != ZKSUCCESS) return status;
        total += segment->count;
        last = segment;
    }
    cursor.segment = last;
    // An index one past the count marks the end position, which CompSplit tests for. With segments
    // of 3 and 2 records the cursor gets index 3 and record number 6.
    cursor.index = last->count + 1;
    cursor.recordNumber = total + 1;
    cursor.offset = last->bytesUsed;
    cursor.address = ZKICompSegmentRecords(last) + last->bytesUsed;
    // No record lies here, so signature and length are zero and the pad is the parity of the bytes
    // used, not of a record's length.
    cursor.signature = 0;
    cursor.length = 0;
    cursor.pad = static_cast<uint16_t>(last->bytesUsed & 1u);
    ZKICompSegmentUnlock(last);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// Steps to the next record, or to the first when the cursor has no segment yet. A null cursor
// selects the composite's own walk cursor, which is separate from the one CompGetRecord moves.
uint32_t CompRecords(COMPOSITE *composite, COMPCURSOR *cursor) {
    if (cursor == nullptr) cursor = &composite->walk;
    if (composite->segments == nullptr) return ZKFAIL_END_OF_DATA;
    if (cursor->segment == nullptr) {
        COMPSEGMENT *first = nullptr;
        const uint32_t status = nextWithRecords(composite->segments, &first);
        if (status != ZKSUCCESS) return status;
        if (first == nullptr) return ZKFAIL_END_OF_DATA;
        onFirstRecord(*cursor, first, 1);
        return ZKSUCCESS;
    }
    if (cursor->index < cursor->segment->count) {
        stepForward(*cursor, 1);
        return ZKSUCCESS;
    }
    COMPSEGMENT *next = nullptr;
    // The search runs before the unlock, so a failure here leaves the cursor on its record with
    // the segment still locked.
    const uint32_t status = nextWithRecords(cursor->segment->next, &next);
    if (status != ZKSUCCESS) return status;
    if (next == nullptr) return ZKFAIL_END_OF_DATA;  // the cursor keeps its record
    ZKICompSegmentUnlock(cursor->segment);
    onFirstRecord(*cursor, next, cursor->recordNumber + 1);
    return ZKSUCCESS;
}

uint32_t CompGetRecord(COMPOSITE *composite, uint32_t recordNumber, uint32_t append) {
    COMPCURSOR &cursor = composite->position;
    // This value clears the positioning cursor instead of naming a record, and the call then
    // returns ZKFAIL_END_OF_DATA although the reset was done.
    if (recordNumber == 0xFFFFFFFFu) {
        if (cursor.segment != nullptr) ZKICompSegmentUnlock(cursor.segment);
        cursor = COMPCURSOR{};
        return ZKFAIL_END_OF_DATA;
    }
    if (recordNumber == 0) return append != 0 ? positionAtEnd(composite) : ZKFAIL_DATA_UNAVAIL;

    // Within the cursor's segment at or after its record: step on from there.
    if (cursor.segment != nullptr && cursor.segment->count != ZKI_COMP_UNCOUNTED &&
        cursor.index <= cursor.segment->count && cursor.recordNumber <= recordNumber &&
        recordNumber <= cursor.recordNumber - cursor.index + cursor.segment->count) {
        ZKICompSegmentRecords(cursor.segment);
        // The test above admits the numbers from the cursor's own to the segment's last. At record
        // 7, index 3 of 5, that is 7 to 9, and asking for 9 takes two steps.
        stepForward(cursor, recordNumber - cursor.recordNumber);
        ZKICompSegmentUnlock(cursor.segment);
        return ZKSUCCESS;
    }
    uint32_t total = 0;
    for (COMPSEGMENT *segment = composite->segments; segment != nullptr; segment = segment->next) {
        const uint32_t status = counted(segment);
        if (status != ZKSUCCESS) return status;
        // `total` counts the records before this segment. With segments of 3, 0 and 4 records,
        // record 5 is found in the third: its first record is number 4, and 5 - 3 - 1 = 1 step
        // follows. An empty segment cannot match, because `total` is still below the number
        // sought.
        if (total + segment->count >= recordNumber) {
            onFirstRecord(cursor, segment, total + 1);
            stepForward(cursor, recordNumber - total - 1);
            ZKICompSegmentUnlock(segment);
            return ZKSUCCESS;
        }
        total += segment->count;
    }
    if (append != 0 && recordNumber == total + 1) return positionAtEnd(composite);
    return ZKFAIL_DATA_UNAVAIL;
}

// Makes the positioning cursor's place a boundary between segments and gives the segment before it
// in `after`, null when the place is the very front. A cursor without a segment is accepted only
// for a composite that has none.
uint32_t CompSplit(COMPOSITE *composite, COMPSEGMENT **after) {
    *after = nullptr;
    COMPCURSOR &cursor = composite->position;
    COMPSEGMENT *segment = cursor.segment;
    if (segment == nullptr) return composite->segments != nullptr ? ZKFAIL_PROGRAM : ZKSUCCESS;
    if (cursor.index == 1) {
        for (COMPSEGMENT *s = composite->segments; s != nullptr && s != segment; s = s->next)
            *after = s;
        return ZKSUCCESS;
    }
    if (cursor.index > segment->count) {
        *after = segment;
        return ZKSUCCESS;
    }
    // The tail and its memory are obtained before the segment is touched, so running out of memory
    // leaves the chain as it was.
    COMPSEGMENT *tail = ZKICompNewSegment();
    if (tail == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    const uint32_t tailBytes = segment->bytesUsed - cursor.offset;
    if (segment->ownsMemory != 0) {
        // Owned memory is not shared: the tail gets a copy of its own.
        tail->direct = static_cast<unsigned char *>(std::malloc(tailBytes));
        if (tail->direct == nullptr) {
            std::free(tail);
            return ZKFAIL_OUT_OF_MEMORY;
        }
        std::memcpy(tail->direct, ZKICompSegmentRecords(segment) + cursor.offset, tailBytes);
        ZKICompSegmentUnlock(segment);
        tail->ownsMemory = 1;
    } else {
        tail->block = segment->block;
        tail->direct = segment->direct;
        tail->firstOffset = segment->firstOffset + cursor.offset;
    }
    tail->bytesUsed = tailBytes;
    // The record under the cursor goes to the tail: with 5 records and index 3, the tail takes 3
    // and the segment keeps 2.
    tail->count = segment->count - cursor.index + 1;
    tail->next = segment->next;
    // When both halves share memory, the bytes behind the shortened segment belong to the tail, so
    // it must offer no room to grow.
    segment->spareRoom = 0;
    segment->bytesUsed = cursor.offset;
    segment->count = cursor.index - 1;
    segment->next = tail;
    ZKICompChanged(composite);
    // The cursor follows its record into the tail. Its record number, length and signature stay
    // valid because the record is the same.
    cursor.segment = tail;
    cursor.index = 1;
    cursor.offset = 0;
    cursor.address = ZKICompSegmentRecords(tail);
    ZKICompSegmentUnlock(tail);
    *after = segment;
    return ZKSUCCESS;
}

}  // extern "C"
