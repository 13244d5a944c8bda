// ZKCompositeCopy, ZKCompositeCopySubset and ZKCompositeMerge: rich text moved between composites
// without going through document items.
#include "zkcomp/composite_copy.h"

#include <cstdlib>
#include <cstring>

#include "zkcomp/composite_core.h"
#include "zkcomp/composite_records.h"
#include "zkcomp/document_seam.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"

namespace {

// Counts the segment when it is not counted yet.
uint32_t counted(COMPSEGMENT *segment) {
    // A segment gets its count only when someone needs it. copyRun does, because it compares
    // counts with what is left to copy; copyAll does not.
    return segment->count == ZKI_COMP_UNCOUNTED ? CompCountFields(segment) : ZKSUCCESS;
}

// A list of new segments being built; frees what it holds unless it is handed on.
class SegmentList {
  public:
    SegmentList() = default;
    // After release() the head is null, so a list that was handed on is not freed here. On an
    // early return the pieces built so far go with the object.
    ~SegmentList() { ZKICompFreeSegments(head_); }
    // tail_ may point at the object's own head_, so a copied list would append into the original
    // and both would free the same pieces.
    SegmentList(const SegmentList &) = delete;
    SegmentList &operator=(const SegmentList &) = delete;

    // Appends a copy of `bytes` bytes from `offset` of the segment's records; nothing for an
    // empty piece.
    uint32_t copy(COMPSEGMENT *segment, uint32_t offset, uint32_t bytes, uint32_t count) {
        if (bytes == 0) return ZKSUCCESS;
        // The lock state is put back as it was found. Unlocking a segment that was locked before
        // would pull the memory from under a cursor whose address points into it.
        const bool wasLocked = segment->locked != 0;
        const unsigned char *records = ZKICompSegmentRecords(segment);
        if (records == nullptr) return ZKFAIL_BAD_FORMAT;
        COMPSEGMENT *piece = ZKICompHeapSegment(records + offset, bytes, count);
        if (!wasLocked) ZKICompSegmentUnlock(segment);
        if (piece == nullptr) return ZKFAIL_OUT_OF_MEMORY;
        *tail_ = piece;
        // tail_ is the address of the link to fill next, so the first piece needs no special case
        // and the order of the source is kept.
        tail_ = &piece->next;
        return ZKSUCCESS;
    }

    // Passes ownership of the whole list to the caller and leaves this one empty and ready for
    // use.
    COMPSEGMENT *release() {
        COMPSEGMENT *head = head_;
        head_ = nullptr;
        tail_ = &head_;
        return head;
    }

  private:
    COMPSEGMENT *head_ = nullptr;
    COMPSEGMENT **tail_ = &head_;
};

// Copies `count` records of the source from the record under its positioning cursor on (fewer
// when the source ends first).
uint32_t copyRun(COMPOSITE *source, uint32_t first, uint32_t count, SegmentList &pieces) {
    COMPCURSOR &cursor = source->position;
    uint32_t remaining = count;
    bool firstPiece = true;
    for (COMPSEGMENT *segment = cursor.segment; segment != nullptr && remaining > 0;
         segment = segment->next) {
        uint32_t status = counted(segment);
        if (status != ZKSUCCESS) return status;
        uint32_t offset = 0;
        uint32_t bytes = segment->bytesUsed;
        uint32_t records = segment->count;
        if (firstPiece) {
            offset = cursor.offset;
            bytes -= offset;
            // The index is 1-based, so the record under the cursor counts too: at index 2 of 5
            // there are 5 - 2 + 1 = 4 records left.
            records = segment->count - cursor.index + 1;
        }
        if (records > remaining) {
            // The run ends inside this segment, before the record after it.
            status = CompGetRecord(source, first + count, 1);
            if (status != ZKSUCCESS) return status;
            // Offsets count from the start of a segment, so subtracting them means something only
            // when both records lie in the same one.
            if (cursor.segment != segment) return ZKFAIL_PROGRAM;
            bytes = cursor.offset - offset;
            records = remaining;
        }
        status = pieces.copy(segment, offset, bytes, records);
        if (status != ZKSUCCESS) return status;
        // Reaches 0 after a run that ended inside the segment, so the loop stops and the moved
        // cursor is not used again.
        remaining -= records;
        firstPiece = false;
    }
    return ZKSUCCESS;
}

// Copies every segment of the source, in order.
uint32_t copyAll(COMPOSITE *source, SegmentList &pieces) {
    for (COMPSEGMENT *segment = source->segments; segment != nullptr; segment = segment->next) {
        // The count is passed on as it is. An uncounted segment gives an uncounted copy, to be
        // counted when needed.
        const uint32_t status = pieces.copy(segment, 0, segment->bytesUsed, segment->count);
        if (status != ZKSUCCESS) return status;
    }
    return ZKSUCCESS;
}

// ZKICompChanged deals with the walking cursor only; a caller that changes segments must reset the
// positioning cursor itself, as the merge does.
void markCopyModified(COMPOSITE *c) {
    c->modified = 1;
    if (c->document != nullptr) c->document->modified = 1;
    ZKICompChanged(c);
}

// ZKCompositeCopy and ZKCompositeCopySubset from the frame to the core. They work in the calling
// thread's session: a composite of another thread's session is not found there.
uint32_t copyCall(ZKHANDLE source, bool subset, uint32_t first, uint32_t count, ZKHANDLE document,
                  const char *itemName, ZKHANDLE *out) {
    ZKISessionCall call;
    if (!call) return call.status();
    // The output is checked and cleared before the handles are looked up, so a bad source or
    // document leaves a null handle behind.
    if (out == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
    *out = ZKNULLHANDLE;
    COMPOSITE *from = call.find<ZKICompositeCall>(source);
    if (from == nullptr) return call.status();
    ZKICOMPDOC *target = call.find<ZKICompDocCall>(document);
    if (target == nullptr) return call.status();
    return call.report(
        ZKICompositeCopyCore(call.session(), from, subset, first, count, target, itemName, out));
}

}  // namespace

extern "C" {

COMPSEGMENT *ZKICompHeapSegment(const unsigned char *records, uint32_t bytes, uint32_t count) {
    COMPSEGMENT *segment = ZKICompNewSegment();
    // malloc(0) may return null, which would pass for a lack of memory, so an empty segment still
    // gets one byte.
    auto *memory = static_cast<unsigned char *>(std::malloc(bytes == 0 ? 1 : bytes));
    if (segment == nullptr || memory == nullptr) {
        // Either allocation may have failed; free takes null, so one path releases whichever
        // succeeded.
        std::free(segment);
        std::free(memory);
        return nullptr;
    }
    if (bytes != 0) std::memcpy(memory, records, bytes);
    segment->direct = memory;
    segment->bytesUsed = bytes;
    segment->count = count;
    // The new segment owns its buffer, so freeing it does not touch the memory the records came
    // from. firstOffset and spareRoom stay 0 from the zero-filled segment: records start at the
    // first byte, and none are added in place.
    segment->ownsMemory = 1;
    return segment;
}

uint32_t ZKICompCopySegments(COMPOSITE *source, COMPSEGMENT **head) {
    *head = nullptr;
    // On failure the pieces are freed with this list and the caller's head stays null, so a
    // partial copy is not seen outside.
    SegmentList pieces;
    const uint32_t status = copyAll(source, pieces);
    if (status == ZKSUCCESS) *head = pieces.release();
    return status;
}

uint32_t ZKICompositeCopyCore(SESSION *session, COMPOSITE *source, bool subset, uint32_t first,
                              uint32_t count, ZKICOMPDOC *target, const char *itemName,
                              ZKHANDLE *out) {
    // The target field is checked before any copying, so a refused name costs nothing and leaves
    // the source's cursor where it was.
    uint32_t status = ZKICompCheckField(target, itemName);
    if (status != ZKSUCCESS) return status;
    SegmentList pieces;
    if (subset) {
        // Sets the cursor that copyRun starts from. An error here means there is no run to begin,
        // while a run that passes the end is merely shortened.
        status = CompGetRecord(source, first, 0);
        if (status != ZKSUCCESS) return ZKError(status);
        status = copyRun(source, first, count, pieces);
    } else {
        status = copyAll(source, pieces);
    }
    if (status != ZKSUCCESS) return ZKError(status);

    // The records are copied first, so a source bound to the name may be dropped.
    return ZKICompAddReplacing(session, target, itemName, pieces.release(), out);
}

// Puts copies of the source's records before record `position` of the target, or at the end for 0.
// Steps that can fail without touching the target come first: counting, finding the highest
// paragraph id and copying. Only then is the target split and the copies linked in.
uint32_t ZKICompositeMergeCore(SESSION * /*session*/, COMPOSITE *target, uint32_t position,
                               COMPOSITE *source) {
    if (target == source) return ZKError(ZKFAIL_DUPLICATE);
    uint32_t merged = 0;
    uint32_t status = ZKICompCountAll(source, &merged);
    if (status != ZKSUCCESS) return ZKError(status);
    // Nothing to insert, so the target is not marked as modified.
    if (merged == 0) return ZKSUCCESS;

    uint32_t highest = 0;
    // Taken before the copies are linked in, because their ids would otherwise count towards the
    // maximum they are to be moved by. With a highest id of 3, merged ids 1 and 2 become 4 and 5.
    status = ZKICompGetMaxPABID(target, 1, &highest);
    if (status != ZKSUCCESS) return ZKError(status);
    uint32_t insertion = position;
    if (position == 0) {
        // Position 0 is turned into the real number of the first merged record, which the id shift
        // needs: with 7 records in the target it is 8.
        status = ZKICompCountAll(target, &insertion);
        if (status != ZKSUCCESS) return ZKError(status);
        ++insertion;
    }
    status = CompGetRecord(target, position, 1);
    if (status != ZKSUCCESS) return ZKError(status);

    COMPSEGMENT *copies = nullptr;
    status = ZKICompCopySegments(source, &copies);
    if (status != ZKSUCCESS) return ZKError(status);
    COMPSEGMENT *after = nullptr;
    status = CompSplit(target, &after);
    if (status != ZKSUCCESS) {
        // The copies are not linked to the target yet, so they must be freed here.
        ZKICompFreeSegments(copies);
        return ZKError(status);
    }
    // The source has at least one record, so there is at least one copied piece and last is not
    // null.
    COMPSEGMENT *last = copies;
    while (last->next != nullptr) last = last->next;
    // The link to fill is the one behind the split point, or the head of the list when nothing
    // comes before the insertion. With segments A and B split after A, the result is A, copies, B.
    COMPSEGMENT *&slot = after != nullptr ? after->next : target->segments;
    last->next = slot;
    slot = copies;
    markCopyModified(target);
    CompGetRecord(target, 0xFFFFFFFFu, 0);  // the positioning cursor is set afresh when used
    // The listing's current record keeps pointing at the same record. Inserting 2 records at
    // position 3 turns current record 5 into 7, while record 2 stays, as does any record when the
    // merge appends.
    if (position != 0 && target->currentRecord != 0 && target->currentRecord >= position)
        target->currentRecord += merged;

    // The merged records' paragraph ids follow the target's own.
    if (highest != 0)
        ZKICompMovePABIDs(target, insertion, merged, static_cast<int32_t>(highest), nullptr);
    return ZKSUCCESS;
}

ZKSTATUS ZKCompositeCopy(ZKHANDLE source, ZKHANDLE document, const char *itemName,
                         ZKHANDLE *composite) {
    return ZKICallBoundary(
        [&]() -> uint32_t { return copyCall(source, false, 0, 0, document, itemName, composite); });
}

ZKSTATUS ZKCompositeCopySubset(ZKHANDLE source, uint32_t firstRecord, uint32_t recordCount,
                               ZKHANDLE document, const char *itemName, ZKHANDLE *composite) {
    return ZKICallBoundary([&]() -> uint32_t {
        // A subset may pass the end of the source; the copy then holds the records there are.
        return copyCall(source, true, firstRecord, recordCount, document, itemName, composite);
    });
}

ZKSTATUS ZKCompositeMerge(ZKHANDLE target, uint32_t position, ZKHANDLE source) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKISessionCall call;
        // The source is looked up first, so when both handles are bad the status is the one for
        // the source.
        COMPOSITE *from = call.find<ZKICompositeCall>(source);
        if (from == nullptr) return call.status();
        COMPOSITE *into = call.find<ZKICompositeCall>(target);
        if (into == nullptr) return call.status();
        return call.report(ZKICompositeMergeCore(call.session(), into, position, from));
    });
}

}  // extern "C"
