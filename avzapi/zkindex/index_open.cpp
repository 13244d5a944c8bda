// Opening and closing indexes, loading a view or folder into one, and counting its entries.
#include <cstdlib>
#include <cstring>

#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vtime.h"
#include "zkindex/index.h"
#include "zkmeta/design.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zkview/viewspec.h"

namespace {

// The view-open flags the platform takes (the rest are the library's).
constexpr uint32_t kPlatformOpenFlags = 7;

// A single column with a nonzero totals setting is enough. _ZKIViewGetSize uses the answer to
// decide whether a hierarchical view has one more row than its top-level entries.
bool showsTotals(const VIEWSPEC *spec) {
    for (uint32_t column = 0; column < spec->columnCount; ++column)
        if (spec->columns[column].totals != 0) return true;
    return false;
}

// Every entry of the view, read in as few calls as the platform allows.
uint32_t countAllEntries(VHANDLE collection, uint32_t *count) {
    // The position starts zeroed, and every round skips one entry before it reads. The loop relies
    // on the call moving this position along, so that the next round goes on after the last entry
    // returned.
    VCOLLECTIONPOSITION position{};
    uint32_t total = 0;
    uint16_t signal = VSIGNAL_MORE;
    while ((signal & VSIGNAL_MORE) != 0) {
        VHANDLE buffer = 0;
        uint32_t returned = 0;
        // Cleared before the call so that only a signal from this round can keep the loop going.
        signal = 0;
        const VSTATUS status =
            VIFReadEntries(collection, &position, VNAV_NEXT, 1, VNAV_NEXT, 0xFFFFFFFFu, 0, &buffer,
                           nullptr, nullptr, &returned, &signal);
        // The buffer goes back before the status is looked at, so neither the error return nor the
        // next round leaks it. Only the number of entries is wanted, not their contents.
        if (buffer != 0) OSMemFree(buffer);
        if (status != VNOERROR) return VERR(status);
        total += returned;
        // A round that returns nothing ends the count even when more is signalled, since the loop
        // could otherwise run for ever.
        if (returned == 0) break;
    }
    *count = total;
    return ZKSUCCESS;
}

// Asks for the collection's statistics instead of its entries: both the skip count and the read
// count are 0, so the cost does not grow with the view. The caller's count is written only on
// success.
uint32_t topLevelCount(VHANDLE collection, uint32_t *count) {
    VCOLLECTIONPOSITION position{};
    position.tumbler[0] = 1;
    VHANDLE buffer = 0;
    const VSTATUS status =
        VIFReadEntries(collection, &position, VNAV_CURRENT, 0, VNAV_CURRENT, 0, VREAD_STATISTICS,
                       &buffer, nullptr, nullptr, nullptr, nullptr);
    if (status != VNOERROR) return VERR(status);
    if (buffer == 0) return ZKFAIL_END_OF_DATA;
    const auto *statistics = static_cast<const uint8_t *>(OSLockObject(buffer));
    // The count is taken from the first four bytes of the statistics block. It is copied out
    // because the block is unlocked and freed right after.
    std::memcpy(count, statistics, sizeof *count);
    OSUnlockObject(buffer);
    OSMemFree(buffer);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// Sets entryCount for the open collection and puts the index before its first entry. A flat view
// counts every entry, a hierarchical one only its top level. When counting fails the index keeps
// its old count and place. A caller that wants to keep the place, as refresh does, must save it
// first.
uint32_t _ZKIViewGetSize(INDEX *index) {
    uint32_t count = 0;
    const uint32_t status = index->flatView != 0 ? countAllEntries(index->collection, &count)
                                                 : topLevelCount(index->collection, &count);
    if (status != ZKSUCCESS) return status;
    // The totals row counts as one more top-level entry: 12 categories with a totals column give
    // an entryCount of 13. An empty view stays at 0.
    if (index->flatView == 0 && count != 0 && showsTotals(index->viewSpec)) ++count;
    index->entryCount = count;
    index->ordinal = 0;
    index->position = VCOLLECTIONPOSITION{};
    index->position.tumbler[0] = 1;
    // Position 1 together with this flag means before the first entry; the same position with the
    // flag at 0 means on the first entry.
    index->beforeFirst = 1;
    return ZKSUCCESS;
}

// Loads a view into an index, replacing whatever it held. A zero view id or an unknown view
// database is refused before anything is cleared; a later failure to find or open the view leaves
// the index empty.
uint32_t ZKIIndexOpenView(SESSION *session, INDEX *index, ZKHANDLE viewDatabase, NOTEID viewId,
                          uint32_t flags) {
    if (viewId == 0) return ZKFAIL_NULL_PARAMETER;
    DATABASE *holder = nullptr;
    if (viewDatabase != ZKNULLHANDLE) {
        holder = ZKIFindDatabase(session, viewDatabase);
        if (holder == nullptr) return ZKFAIL_INVALID_DATABASE;
    }
    ZKIIndexClearState(session, index, ZKI_INDEX_STATE_ALL);
    // Two handles can lead to the same database. A holder that shares the index's dbInfo is
    // dropped, so viewDatabase is set only when the view's design really lies in another database.
    if (holder != nullptr && holder->dbInfo == index->database->dbInfo) holder = nullptr;

    DATABASE *source = holder != nullptr ? holder : index->database;
    VIEWSPEC *spec = nullptr;
    if (const uint32_t status = ZKIViewGetSpec(source, viewId, &spec); status != ZKSUCCESS)
        return status;
    VHANDLE unread = 0;
    if (const VSTATUS status = IDCreateTable(4, &unread); status != VNOERROR) return VERR(status);
    VHANDLE collection = 0, collapsed = 0;
    const VSTATUS opened =
        VIFOpenCollection(source->vantraHandle, index->database->vantraHandle, spec->head.noteId,
                          static_cast<uint16_t>(flags & kPlatformOpenFlags), unread, &collection,
                          nullptr, nullptr, &collapsed, nullptr);
    if (opened != VNOERROR) {
        // The index does not own the table yet, so ZKIIndexClearState would not find it and it has
        // to be destroyed here.
        IDDestroyTable(unread);
        return VERR(opened);
    }
    index->viewSpec = spec;
    if (holder != nullptr) {
        index->viewDatabase = holder;
        // The link back to the index is made only for a view from another database. dropView
        // undoes it.
        spec->showingIndex = index;
    }
    index->flatView = (flags & ZKOPENVIEWF_FLAT_VIEW) != 0 ? 1 : 0;
    OSCurrentTIMEDATE(&index->time);
    index->unreadList = unread;
    index->collapsedList = collapsed;
    index->collection = collection;
    index->keyColumnCursor = 0;
    // Sizing must come before the cache is made, because the cache starts at the position set
    // here. A sizing error is still returned, but the view stays open in the index.
    const uint32_t sized = _ZKIViewGetSize(index);
    // A view without entries simply gets no cache.
    ZKIIndexSetCacheRows(index, index->database->options.viewCacheRows);
    return sized;
}

ZKSTATUS ZKIndexOpen(ZKHANDLE database, ZKHANDLE *index) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDatabaseCall call(database);
        if (!call) return call.status();
        if (index == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        *index = ZKNULLHANDLE;
        DATABASE *record = call.find();
        if (record == nullptr) return call.status();
        SESSION *session = call.session();
        // Zeroed memory is the empty state the rest of the code tests for: no collection, no
        // search, no note-id list and no form.
        auto *made = static_cast<INDEX *>(std::calloc(1, sizeof(INDEX)));
        if (made == nullptr) return ZKError(ZKFAIL_OUT_OF_MEMORY);
        made->database = record;
        made->noteClass = VNOTE_CLASS_DOCUMENT;
        // From here the session's index table holds the record, and ZKIIndexFree takes it out
        // again. If adding fails, nothing else refers to the record and it is freed directly.
        const ZKHANDLE handle = ZKISessionAddObject(session, session->indexes, &made->link);
        if (handle == ZKNULLHANDLE) {
            std::free(made);
            return ZKError(ZKFAIL_OUT_OF_MEMORY);
        }
        *index = handle;
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKIndexClose(ZKHANDLE handle) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        ZKIIndexFree(session, index);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKIndexOpenView(ZKHANDLE handle, ZKHANDLE viewDatabase, NOTEID viewId, uint32_t flags) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        return ZKError(ZKIIndexOpenView(session, index, viewDatabase, viewId, flags));
    });
}

ZKSTATUS ZKIndexOpenViewFolder(ZKHANDLE handle, ZKHANDLE viewDatabase, NOTEID noteId,
                               uint32_t flags) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        if (noteId == 0) return ZKError(ZKFAIL_NULL_PARAMETER);
        uint32_t status = ZKIIndexOpenView(session, index, viewDatabase, noteId, flags);
        // Only the invalid-view failure is refined, and only when the note's design flags can be
        // read and mark a folder. Other results pass through unchanged.
        if (status == ZKFAIL_INVALID_VIEW) {
            uint32_t kind = 0;
            if (ZKIDesignNoteGetFlagsExt(index->database, noteId, &kind, nullptr) == ZKSUCCESS &&
                (kind & ZKIDESIGN_FOLDER) != 0)
                status = ZKFAIL_INVALID_FOLDER;
        }
        return ZKError(status);
    });
}

// Returns 0 for an empty index and also for a handle that cannot be found.
uint32_t ZKIndexGetCount(ZKHANDLE handle) {
    return ZKIValueBoundary([&]() -> uint32_t {
        ZKIIndexCall call(handle);
        const INDEX *index = call.find();
        return index != nullptr ? index->entryCount : 0;
    });
}

}  // extern "C"
