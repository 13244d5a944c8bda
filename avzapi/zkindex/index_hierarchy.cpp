// The subtree of the current view entry: the document and every response below it.
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkindex/index.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"

namespace {

// Either of the top two bits marks an entry that has no note behind it, such as a category.
bool isRow(NOTEID id) {
    return (id & 0xC0000000u) != 0;
}

// The note ids of the current entry and of the entries indented below it, in view order.
uint32_t collectSubtree(SESSION *session, INDEX *index, VHANDLE table) {
    // Works on a copy, so the walk does not move the index.
    VCOLLECTIONPOSITION position = index->position;
    std::memcpy(session->collectionPosition, &position, sizeof position);
    uint16_t base = 0;
    // Reads one entry at a time and stops at the first one that is not deeper than the start. From
    // 1.1 it takes 1.1 and 1.1.1, and 1.2 ends it because its indent equals the base.
    for (bool first = true;; first = false) {
        VHANDLE buffer = 0;
        uint32_t returned = 0;
        // The first read skips 0 entries and so returns the current one; later reads skip 1 to get
        // to the next. The call advances `position`.
        const VSTATUS status = VIFReadEntries(
            index->collection, &position, VNAV_NEXT, first ? 0 : 1, VNAV_NEXT, 1,
            VREAD_NOTEID | VREAD_INDENT, &buffer, nullptr, nullptr, &returned, nullptr);
        if (status != VNOERROR) return VERR(status);
        if (buffer == 0 || returned == 0) {
            if (buffer != 0) OSMemFree(buffer);
            // Running out of entries is an error only at the start; later it just means the
            // subtree reached the end of the view.
            return first ? ZKFAIL_DATA_UNAVAIL : ZKSUCCESS;
        }
        const auto *entry = static_cast<const uint8_t *>(OSLockObject(buffer));
        NOTEID id = 0;
        uint16_t indent = 0;
        // Only the id and the indent were asked for, so the entry is 4 bytes of id followed by 2
        // bytes of indent.
        std::memcpy(&id, entry, sizeof id);
        std::memcpy(&indent, entry + 4, sizeof indent);
        // Both values are copied out by now, so the buffer can go before any of the returns below.
        OSUnlockObject(buffer);
        OSMemFree(buffer);
        if (first) {
            // The subtree must start at a document, so a category is refused instead of deleting
            // what lies under it.
            if (isRow(id)) return ZKFAIL_DATA_UNAVAIL;
            base = indent;
        } else if (indent <= base || isRow(id)) {
            return ZKSUCCESS;
        }
        if (const VSTATUS inserted = IDInsert(table, id, nullptr); inserted != VNOERROR)
            return VERR(inserted);
    }
}

// The commit is delayed if either the database option or the call asks for it, but the force flag
// overrides both.
uint16_t deleteFlags(const INDEX *index, uint32_t flags) {
    uint16_t platform = (flags & ZKDOCDELETEF_NO_STUB) != 0 ? VNOTE_DELETE_NOSTUB : 0;
    if ((index->database->options.delayCommit != 0 || (flags & ZKDOCDELETEF_DELAY_COMMIT) != 0) &&
        (flags & ZKDOCDELETEF_FORCE_COMMIT) == 0)
        platform |= VNOTE_DELETE_NOCOMMIT;
    return platform;
}

// Without flags the whole table is deleted in one call and the count is the table's size. With
// flags the notes are deleted singly, since the flags belong to the single-note call.
uint32_t deleteTable(const INDEX *index, VHANDLE table, uint16_t flags, uint32_t *count) {
    if (flags == 0) {
        const VSTATUS status = VSFDbDeleteDadid(index->database->vantraHandle, table, 0);
        if (status != VNOERROR) return VERR(status);
        *count = IDEntries(table);
        return ZKSUCCESS;
    }
    NOTEID id = 0;
    for (VBOOL more = IDScan(table, VTRUE, &id); more; more = IDScan(table, VFALSE, &id)) {
        const VSTATUS status = VSFNoteDelete(index->database->vantraHandle, id, flags);
        if (status != VNOERROR) return VERR(status);
        // Adds to the caller's count, which must start at 0. After a failure it tells how many
        // notes were already deleted.
        ++*count;
    }
    return ZKSUCCESS;
}

// The note id of the current view entry, which must be a document.
uint32_t currentNoteId(SESSION *session, const INDEX *index, NOTEID *noteId) {
    // A copy again, so that reading the current entry leaves the index where it is.
    VCOLLECTIONPOSITION position = index->position;
    std::memcpy(session->collectionPosition, &position, sizeof position);
    VHANDLE buffer = 0;
    uint32_t returned = 0;
    const VSTATUS status =
        VIFReadEntries(index->collection, &position, VNAV_CURRENT, 0, VNAV_CURRENT, 1, VREAD_NOTEID,
                       &buffer, nullptr, nullptr, &returned, nullptr);
    if (status != VNOERROR) return VERR(status);
    if (buffer == 0) return ZKFAIL_DATA_UNAVAIL;
    // The id is the only value requested, so it stands at the start of the buffer.
    std::memcpy(noteId, OSLockObject(buffer), sizeof *noteId);
    OSUnlockObject(buffer);
    OSMemFree(buffer);
    // The id may have been written even when the call fails, so callers must check the status
    // before using it.
    return returned == 1 && !isRow(*noteId) ? ZKSUCCESS : ZKFAIL_DATA_UNAVAIL;
}

}  // namespace

extern "C" {

// Copies the current document first and its responses after it, because the responses are attached
// to the copy by its new UNID.
ZKSTATUS ZKIndexCopyHierarchy(ZKHANDLE handle, ZKHANDLE destination, uint32_t *newId,
                              uint32_t *count) {
    return ZKICallBoundary([&]() -> uint32_t {
        // The outputs are cleared before the handles are checked, so they are 0 on an early
        // failure too.
        if (newId != nullptr) *newId = 0;
        if (count != nullptr) *count = 0;
        ZKIIndexCall call(handle);
        INDEX *index = call.find();
        if (index == nullptr) return call.status();
        SESSION *session = call.session();
        // Both handles are looked up through the same call object, and the target must be a
        // database.
        const DATABASE *target = call.find<ZKIDatabaseCall>(destination);
        if (target == nullptr) return call.status();
        if (!ZKIIndexHasView(index)) return ZKError(ZKFAIL_NO_HIERARCHY);
        NOTEID noteId = 0;
        if (const uint32_t status = currentNoteId(session, index, &noteId); status != ZKSUCCESS)
            return ZKError(status);
        const VHANDLE source = index->database->vantraHandle;
        NOTEID copyId = 0;
        UNID copyUnid{};
        if (const uint32_t status =
                CopyDocument(source, target->vantraHandle, noteId, &copyId, &copyUnid, nullptr);
            status != ZKSUCCESS)
            return ZKError(status);
        // Counts the document itself; the copying of the responses adds to it.
        uint32_t copied = 1;
        // Set before the responses are copied, so the caller learns the new id even if that later
        // step fails.
        if (newId != nullptr) *newId = copyId;
        const uint32_t status = CopyHierarchy(source, target->vantraHandle, index->collection,
                                              &index->position, &copyUnid, &copied);
        // Reported before the status is returned, so a partial copy still shows its count.
        if (count != nullptr) *count = copied;
        return ZKError(status);
    });
}

// Deletes the current document and the responses below it. The count is given on failure as well,
// and may then be less than the whole subtree.
ZKSTATUS ZKIndexDeleteHierarchy(ZKHANDLE handle, uint32_t flags, uint32_t *count) {
    return ZKICallBoundary([&]() -> uint32_t {
        uint32_t deleted = 0;
        if (count != nullptr) *count = 0;
        ZKIIndexCall call(handle);
        INDEX *index = call.find();
        if (index == nullptr) return call.status();
        SESSION *session = call.session();
        if (!ZKIIndexHasView(index)) return ZKError(ZKFAIL_NO_HIERARCHY);
        VHANDLE table = 0;
        if (const VSTATUS status = IDCreateTable(4, &table); status != VNOERROR)
            return ZKError(VERR(status));
        // The ids are all gathered before the first deletion, so the walk does not run over a view
        // that is changing. If the gathering fails, nothing is deleted.
        uint32_t status = collectSubtree(session, index, table);
        if (status == ZKSUCCESS)
            status = deleteTable(index, table, deleteFlags(index, flags), &deleted);
        // The table is released on success and failure alike, after the count has been taken from
        // it.
        IDDestroyTable(table);
        if (count != nullptr) *count = deleted;
        return ZKError(status);
    });
}

}  // extern "C"
