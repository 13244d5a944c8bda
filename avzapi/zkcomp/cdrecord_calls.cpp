// The record calls: counting, listing, inserting, replacing, deleting and reading the records of
// a composite.
#include <cstdlib>

#include "zkcomp/cdrecord.h"
#include "zkcomp/composite_records.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"
#include "zktext/kmbcs_split.h"

namespace {

// Update and delete call this before they relink or free segments, because the position still
// points at one of them. The status is of no interest.
void releasePosition(COMPOSITE *c) {
    CompGetRecord(c, 0xFFFFFFFFu, 0);
}

// The insert, update and delete cores all pass through here. A composite that belongs to no
// document marks itself alone.
void markModified(COMPOSITE *c) {
    c->modified = 1;
    if (c->document != nullptr) c->document->modified = 1;
    ZKICompChanged(c);
}

// Links a new segment after `after`, or at the head of the list.
void linkAfter(COMPOSITE *c, COMPSEGMENT *after, COMPSEGMENT *segment) {
    // The slot is a reference to the link itself, so inserting at the head and inserting in the
    // middle are the same two assignments.
    COMPSEGMENT *&slot = after != nullptr ? after->next : c->segments;
    segment->next = slot;
    slot = segment;
}

// Unlinks and frees a segment.
void dropSegment(COMPOSITE *c, COMPSEGMENT *segment) {
    // Walks the addresses of the links, so removing the first segment rewrites c->segments without
    // a case of its own. The segment is freed afterwards, so a caller must read its next pointer
    // beforehand.
    for (COMPSEGMENT **at = &c->segments; *at != nullptr; at = &(*at)->next)
        if (*at == segment) {
            *at = segment->next;
            break;
        }
    ZKICompFreeSegment(segment);
}

// Drops the first `count` records (fewer than the segment holds) from the front of a segment.
uint32_t dropFront(COMPSEGMENT *segment, uint32_t count) {
    // No bytes are moved: the segment's window is narrowed from the front. Its offset, size and
    // count change only after the headers of all dropped records have passed.
    const unsigned char *records = ZKICompSegmentRecords(segment);
    if (records == nullptr) return ZKFAIL_BAD_FORMAT;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!ZKICDCheckedHeader(records + offset, segment->bytesUsed - offset, nullptr, &length))
            return ZKFAIL_BAD_FORMAT;
        // Records start at even offsets, so one of 9 bytes takes up 10.
        offset += length + (length & 1u);
        // The last record may lack its pad byte: 9 bytes used would give offset 10, and the
        // subtractions of offset from bytesUsed would wrap.
        if (offset > segment->bytesUsed) offset = segment->bytesUsed;
    }
    ZKICompSegmentUnlock(segment);
    // Dropping two records of 10 bytes from a segment using 30 moves the start on by 20 and leaves
    // 10 bytes used.
    segment->firstOffset += offset;
    segment->bytesUsed -= offset;
    segment->count -= count;
    return ZKSUCCESS;
}

// A text run is cut so that it does not end inside a character.
void keepCharactersWhole(uint32_t type, void *structure) {
    if (type != ZKI_CD_TEXT || structure == nullptr) return;
    auto *text = static_cast<ZKCDTEXT *>(structure);
    // The length goes in by address, so a cut also shows in the caller's own structure.
    if (text->text_length != 0) ReviseSplitCharacter(&text->text_length, text->text, 0);
}

// Decodes the record at a number: its type (*type in: the type wanted, 0 any), the length of its
// variable part (may be null) and the structure (may be null).
uint32_t readRecord(ZKHANDLE handle, uint32_t recordNumber, uint32_t *type, uint32_t *dataLength,
                    void *structure, uint32_t pointerMode) {
    // The handle is resolved before the type pointer is tested, so a bad handle is what gets
    // reported when both are wrong.
    ZKICompositeCall call(handle);
    COMPOSITE *c = call.find();
    if (c == nullptr) return call.status();
    SESSION *session = call.session();
    if (type == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
    uint32_t status = CompGetRecord(c, recordNumber, 0);
    if (status != ZKSUCCESS) return ZKError(status);
    status =
        _CompData(session, c->document, &c->position, pointerMode, type, dataLength, structure);
    return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
}

// Sets the walking cursor on the current record again when the records changed since the listing
// put it there.
uint32_t restoreWalk(COMPOSITE *c) {
    // Without a walk in progress there is nothing to repair, and the next step starts at the first
    // record.
    if (c->walk.segment != nullptr) {
        const bool changed = c->walkChanges != c->changes;
        // The number is what survives an edit, not the cursor. If the listing stood on record 4
        // and a record went in at 2, currentRecord is 5 by now, so the cursor is placed on 5 and
        // the next step gives 6.
        if (c->currentRecord != 0 && (changed || c->currentRecord != c->walk.recordNumber)) {
            const uint32_t status = CompGetRecord(c, c->currentRecord, 0);
            if (status != ZKSUCCESS) return status;
            // The freshly placed cursor is handed over and the position emptied, so one cursor
            // stands on the record instead of two.
            c->walk = c->position;
            c->position = COMPCURSOR{};
        } else if (changed) {
            // No current record to go back to, and the cursor may stand in freed memory.
            c->walk = COMPCURSOR{};
        }
        c->walkChanges = c->changes;
    }
    // Stays 0 unless the listing succeeds and sets it again, so after a failed listing the edits
    // have no current record to renumber.
    c->currentRecord = 0;
    return ZKSUCCESS;
}

// The library type of the record under the walking cursor.
uint32_t walkType(SESSION *session, COMPOSITE *c, uint32_t *type) {
    *type = 0;
    return _CompData(session, c->document, &c->walk, 0, type, nullptr, nullptr);
}

}  // namespace

extern "C" {

// A result of 0 means either an empty composite or a failure; call.report records the failure,
// which tells the two apart.
uint32_t ZKCDRecordGetCount(ZKHANDLE handle) {
    return ZKIValueBoundary([&]() -> uint32_t {
        ZKICompositeCall call(handle);
        COMPOSITE *c = call.find();
        if (c == nullptr) return 0;
        uint32_t count = 0;
        if (call.report(ZKICompCountAll(c, &count)) != ZKSUCCESS) return 0;
        return count;
    });
}

ZKSTATUS ZKCDRecordList(ZKHANDLE handle, uint32_t mode, uint32_t *type, uint32_t *recordNumber) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompositeCall call(handle);
        COMPOSITE *c = call.find();
        if (c == nullptr) return call.status();
        SESSION *session = call.session();
        if (type == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        if (recordNumber != nullptr) *recordNumber = 0;
        uint32_t status = ZKSUCCESS;
        switch (mode) {
            // ZKLIST_LAST also starts over, because it searches forward through the whole
            // composite.
            case ZKLIST_FIRST:
            case ZKLIST_REWIND:
            case ZKLIST_LAST:
                c->walk = COMPCURSOR{};
                c->currentRecord = 0;
                break;
            case ZKLIST_NEXT:
                break;
            case ZKLIST_CURRENT:
                if (c->walk.segment == nullptr) return ZKError(ZKFAIL_DATA_UNAVAIL);
                break;
            case ZKLIST_PREVIOUS:
                return ZKError(ZKFAIL_NO_ACTION);
            default:
                return ZKError(ZKFAIL_ILLEGAL_ENUM);
        }
        status = restoreWalk(c);
        if (status != ZKSUCCESS) return ZKError(status);
        // The wish is kept apart from the types found on the way; *type is overwritten only when
        // the listing succeeds.
        const uint32_t wanted = *type;
        uint32_t found = 0;
        if (mode == ZKLIST_CURRENT) {
            // Tested a second time because restoreWalk empties the cursor when the records changed
            // and no current record is left.
            if (c->walk.segment == nullptr) return ZKError(ZKFAIL_DATA_UNAVAIL);
            status = walkType(session, c, &found);
            if (status != ZKSUCCESS) return ZKError(status);
            if (wanted != 0 && found != wanted) return ZKError(ZKFAIL_DATA_UNAVAIL);
        } else if (mode == ZKLIST_LAST) {
            // Segments link forward only, so the last match is found by walking to the end and
            // keeping a copy of the cursor at each match.
            COMPCURSOR last{};
            while ((status = CompRecords(c, nullptr)) == ZKSUCCESS) {
                uint32_t t = 0;
                if ((status = walkType(session, c, &t)) != ZKSUCCESS) return ZKError(status);
                if (wanted == 0 || t == wanted) {
                    last = c->walk;
                    found = t;
                }
            }
            // Running out of records is the normal way out of this loop; another status is a real
            // failure.
            if (status != ZKFAIL_END_OF_DATA) return ZKError(status);
            if (last.segment == nullptr) {
                c->walk = COMPCURSOR{};
                return ZKError(ZKFAIL_DATA_UNAVAIL);
            }
            c->walk = last;
        } else {
            // Ends at the first match or at the first status other than success, the end of the
            // data included.
            while (true) {
                status = CompRecords(c, nullptr);
                if (status != ZKSUCCESS) return ZKError(status);
                if ((status = walkType(session, c, &found)) != ZKSUCCESS) return ZKError(status);
                if (wanted == 0 || found == wanted) break;
            }
        }
        *type = found;
        // The number and the change counter are saved together: restoreWalk needs the counter to
        // notice an edit and the number to find the record again.
        c->currentRecord = c->walk.recordNumber;
        c->walkChanges = c->changes;
        if (recordNumber != nullptr) *recordNumber = c->currentRecord;
        return ZKSUCCESS;
    });
}

uint32_t ZKICDRecordInsertCore(SESSION *session, COMPOSITE *c, uint32_t recordNumber, uint32_t type,
                               void *structure) {
    // Record number 0 appends, and so does the number just past the last record: with 4 records 5
    // is accepted, while 6 gives ZKFAIL_DATA_UNAVAIL.
    uint32_t status = CompGetRecord(c, recordNumber, 1);
    if (status != ZKSUCCESS) return status;
    const COMPCURSOR &at = c->position;
    // Spare room is usable only at the very end, behind the last record of the last segment.
    // Anywhere else the new record would land after records it must precede.
    COMPSEGMENT *offered =
        at.segment != nullptr && at.segment->next == nullptr && at.index > at.segment->count
            ? at.segment
            : nullptr;
    keepCharactersWhole(type, structure);
    COMPSEGMENT *segment = offered;
    status = _CompCreate(session, c, type, structure, &segment);
    if (status != ZKSUCCESS) return status;
    // A changed pointer tells that the record got a segment of its own, which still has to be
    // linked; otherwise it already lies in the offered one.
    if (segment != offered) {
        COMPSEGMENT *after = nullptr;
        // Splits at the position found above, so the position must not be released before this. A
        // null result means the new segment goes to the head.
        status = CompSplit(c, &after);
        if (status != ZKSUCCESS) {
            // Nothing links to the new segment yet, so it has to be freed here.
            ZKICompFreeSegment(segment);
            return status;
        }
        linkAfter(c, after, segment);
    }
    markModified(c);
    releasePosition(c);
    // A current record at or behind the insertion moves up by one: standing on 4, an insert at 2
    // makes it 5. Appending with number 0 moves nothing.
    if (recordNumber != 0 && c->currentRecord != 0 && c->currentRecord >= recordNumber)
        ++c->currentRecord;
    return ZKSUCCESS;
}

uint32_t ZKICDRecordUpdateCore(SESSION *session, COMPOSITE *c, uint32_t recordNumber, uint32_t type,
                               void *structure) {
    uint32_t status = CompGetRecord(c, recordNumber, 0);
    if (status != ZKSUCCESS) return status;
    keepCharactersWhole(type, structure);
    COMPSEGMENT *segment = nullptr;
    // The replacement is encoded before the list is touched, so a structure that fails to encode
    // leaves the old record in place. Offering no segment gives the record one of its own.
    status = _CompCreate(session, c, type, structure, &segment);
    if (status != ZKSUCCESS) return status;
    // Taken now, because the split and the release below may change the position. The pad byte
    // belongs to the space given up.
    const uint32_t oldSize = c->position.length + c->position.pad;
    COMPSEGMENT *after = nullptr;
    status = CompSplit(c, &after);
    if (status != ZKSUCCESS) {
        ZKICompFreeSegment(segment);
        return status;
    }
    releasePosition(c);
    linkAfter(c, after, segment);
    markModified(c);
    // The segment after the new one starts with the record replaced.
    COMPSEGMENT *old = segment->next;
    // A segment holding just the replaced record would be left empty, so it goes altogether; a
    // larger one has its front cut off.
    if (old->count == 1) {
        dropSegment(c, old);
    } else {
        // Capped so that a missing pad byte cannot make bytesUsed wrap.
        const uint32_t size = oldSize < old->bytesUsed ? oldSize : old->bytesUsed;
        old->firstOffset += size;
        old->bytesUsed -= size;
        --old->count;
    }
    // The number of records is unchanged, so currentRecord keeps its value and the listing goes on
    // from the replacement.
    return ZKSUCCESS;
}

uint32_t ZKICDRecordDeleteCore(COMPOSITE *c, uint32_t recordNumber, uint32_t count) {
    if (count == 0) return ZKFAIL_NO_ACTION;
    uint32_t status = CompGetRecord(c, recordNumber, 0);
    if (status != ZKSUCCESS) return status;
    COMPSEGMENT *after = nullptr;
    // After the split the first record to delete stands at the front of a segment, so the loop can
    // work on whole segments until the last one.
    status = CompSplit(c, &after);
    if (status != ZKSUCCESS) return status;
    releasePosition(c);
    // Done before the loop, since a failure further on may come after some segments are already
    // gone.
    markModified(c);
    uint32_t remaining = count;
    COMPSEGMENT *segment = after != nullptr ? after->next : c->segments;
    while (remaining > 0 && segment != nullptr) {
        COMPSEGMENT *next = segment->next;
        // The count may still be a marker, which must become a real number before it is compared
        // or subtracted.
        if (segment->count == ZKI_COMP_UNCOUNTED &&
            (status = CompCountFields(segment)) != ZKSUCCESS)
            return status;
        // With segments of 2 and 2 records and 3 to delete, the first is dropped whole and the
        // second, 2 > 1, loses one from its front. Equal counts drop the segment, so none is left
        // empty.
        if (segment->count > remaining) {
            if ((status = dropFront(segment, remaining)) != ZKSUCCESS) return status;
            remaining = 0;
            break;
        }
        remaining -= segment->count;
        dropSegment(c, segment);
        segment = next;
    }
    // Smaller than the count asked for when the composite ends first, which is not an error.
    const uint32_t deleted = count - remaining;
    // After deleting 6 and 7, a current record 7 becomes 5 and a current record 9 becomes 7.
    // Deleting from record 1 on can give 0, and the listing then starts over.
    if (c->currentRecord != 0 && c->currentRecord >= recordNumber) {
        // A current record that was deleted gives way to the one before the deleted run.
        c->currentRecord = c->currentRecord < recordNumber + deleted ? recordNumber - 1
                                                                     : c->currentRecord - deleted;
    }
    return ZKSUCCESS;
}

ZKSTATUS ZKCDRecordInsert(ZKHANDLE handle, uint32_t recordNumber, uint32_t type, void *structure) {
    return ZKICompositeCallBoundary(handle, [&](SESSION *session, COMPOSITE *c) {
        return ZKICDRecordInsertCore(session, c, recordNumber, type, structure);
    });
}

ZKSTATUS ZKCDRecordUpdate(ZKHANDLE handle, uint32_t recordNumber, uint32_t type, void *structure) {
    return ZKICompositeCallBoundary(handle, [&](SESSION *session, COMPOSITE *c) {
        return ZKICDRecordUpdateCore(session, c, recordNumber, type, structure);
    });
}

ZKSTATUS ZKCDRecordDelete(ZKHANDLE handle, uint32_t recordNumber, uint32_t count) {
    return ZKICompositeCallBoundary(handle, [&](SESSION *, COMPOSITE *c) {
        return ZKICDRecordDeleteCore(c, recordNumber, count);
    });
}

// Both results are optional here, but readRecord insists on a type, so locals stand in for them.
// On failure the caller sees zeros.
ZKSTATUS ZKCDRecordGetInfo(ZKHANDLE handle, uint32_t recordNumber, uint32_t *type,
                           uint32_t *dataLength) {
    return ZKICallBoundary([&]() -> uint32_t {
        if (type != nullptr) *type = 0;
        if (dataLength != nullptr) *dataLength = 0;
        uint32_t found = 0;
        uint32_t length = 0;
        const uint32_t status = readRecord(handle, recordNumber, &found, &length, nullptr, 0);
        if (status == ZKSUCCESS && type != nullptr) *type = found;
        if (status == ZKSUCCESS && dataLength != nullptr) *dataLength = length;
        return status;
    });
}

ZKSTATUS ZKCDRecordFetch(ZKHANDLE handle, uint32_t recordNumber, uint32_t *type, void *structure) {
    return ZKICallBoundary([&]() -> uint32_t {
        return readRecord(handle, recordNumber, type, nullptr, structure, 0);
    });
}

// The texts then point into the record itself, so they must not be used once an update or delete
// has freed or changed its segment.
ZKSTATUS ZKCDRecordGetPointer(ZKHANDLE handle, uint32_t recordNumber, uint32_t *type,
                              void *structure) {
    return ZKICallBoundary([&]() -> uint32_t {
        return readRecord(handle, recordNumber, type, nullptr, structure, 1);
    });
}

}  // extern "C"
