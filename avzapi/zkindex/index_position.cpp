// Moving an index and reading or setting its place: the ordinal, the hierarchical view position
// ("1.2.3"), bringing a view up to date, and deleting every document the index holds.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "zkindex/index.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"

namespace {

// Picks the case where places are counted entry by entry. A flat view with a full-text search on
// it is left to the other branches of setPosition.
bool flatWithoutFt(const INDEX *index) {
    return index->flatView != 0 && index->ftState == nullptr;
}

// The list lives either in one array or in a table of pages, so both pointers have to be tested.
bool hasNoteIdList(const INDEX *index) {
    return index->noteIds.array != nullptr || index->noteIds.pages != nullptr;
}

// Sets the same place as _ZKIViewGetSize but leaves the ordinal alone; setPosition and refresh
// write it once the move has worked.
void putBeforeFirst(INDEX *index) {
    index->position = VCOLLECTIONPOSITION{};
    index->position.tumbler[0] = 1;
    index->beforeFirst = 1;
}

// The cache follows the index's position; a code-6 move then reads the entry (its result does
// not matter: an index before its first entry has none to read).
void cacheFollows(SESSION *session, INDEX *index) {
    if (index->cache == nullptr) return;
    // The cache must be moved first, so that the navigation after it starts from the index's new
    // place.
    ZKIVCacheGoToPos(index->cache, &index->position, false, nullptr, nullptr);
    ZKIIndexNavigate(session, index, ZKNAV_CURRENT, 0, nullptr, nullptr);
}

// Moves index->position by count entries without reading any: the read count is 0 and no buffer is
// asked for. The ordinal is not touched, so the caller has to set it.
uint32_t skipEntries(INDEX *index, uint16_t navigator, uint32_t count) {
    const VSTATUS status =
        VIFReadEntries(index->collection, &index->position, navigator, count, navigator, 0, 0,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// A flat view counts its way: from the first entry or from where it stands, whichever is shorter.
uint32_t setFlatPosition(INDEX *index, uint32_t target) {
    uint32_t current = index->ordinal;
    // From ordinal 100, target 30 is below 50, so the walk starts over and skips 29 entries from
    // the first. Target 70 is not, so it goes back 30 from where it stands.
    if (target == 0 || target < current / 2) {
        putBeforeFirst(index);
        current = 0;
    }
    if (target == current) return ZKSUCCESS;
    if (target < current) return skipEntries(index, VNAV_PREV, current - target);
    if (current == 0) {
        // Position 1 already is the first entry, so leaving the place before it only clears the
        // flag. Target 1 therefore needs no skip, and target 5 skips 4.
        index->beforeFirst = 0;
        return target == 1 ? ZKSUCCESS : skipEntries(index, VNAV_NEXT, target - 1);
    }
    return skipEntries(index, VNAV_NEXT, target - current);
}

// Accepts 0 for before the first entry, 1 to entryCount for an entry, and entryCount + 1 for past
// the last. The ordinal is stored only after the move has succeeded.
uint32_t setPosition(SESSION *session, INDEX *index, uint32_t target) {
    if (!ZKIIndexHasContents(index)) return ZKFAIL_DATA_UNAVAIL;
    // The current document and entry are released before the range check, so a target out of range
    // closes them too.
    ZKIIndexClearState(session, index, ZKI_INDEX_STATE_CURRENT);
    if (target > index->entryCount + 1) return ZKFAIL_END_OF_DATA;
    // A note-id list, or a search without a view, has no collection position to move. Its ordinal
    // alone is its place.
    if (hasNoteIdList(index) || !ZKIIndexHasView(index)) {
        index->ordinal = target;
        return ZKSUCCESS;
    }
    if (flatWithoutFt(index)) {
        if (const uint32_t status = setFlatPosition(index, target); status != ZKSUCCESS)
            return status;
    } else if (target == 0) {
        putBeforeFirst(index);
    } else if (target == index->entryCount + 1) {
        if (const uint32_t status =
                ZKIIndexNavigate(session, index, ZKNAV_END, 0, nullptr, nullptr);
            status != ZKSUCCESS)
            return status;
    } else {
        // In a hierarchical view the ordinal counts top-level entries. Target 7 becomes position
        // "7" at level 0, reached directly without walking.
        index->position = VCOLLECTIONPOSITION{};
        index->position.tumbler[0] = target;
        index->beforeFirst = 0;
    }
    index->ordinal = target;
    cacheFollows(session, index);
    return ZKSUCCESS;
}

// Returns a status: success only for a hierarchical view. A note-id list or a flat view gives
// ZKFAIL_NO_HIERARCHY, and anything else without a view gives ZKFAIL_DATA_UNAVAIL. The list is
// tested first and so decides the answer whenever there is one.
uint32_t viewPositionKind(const INDEX *index) {
    if (hasNoteIdList(index) || (ZKIIndexHasView(index) && index->flatView != 0))
        return ZKFAIL_NO_HIERARCHY;
    return ZKIIndexHasView(index) ? ZKSUCCESS : ZKFAIL_DATA_UNAVAIL;
}

uint32_t getViewPosition(const INDEX *index, uint32_t length, char *buffer) {
    // Emptied first, so every failure below leaves the caller with an empty string.
    buffer[0] = '\0';
    if (const uint32_t status = viewPositionKind(index); status != ZKSUCCESS) return status;
    // A 32-bit number takes at most 10 digits and a dot, 11 characters a level. With 12 for each
    // level there is room for the terminator as well.
    char text[VCOLLECTION_MAX_LEVELS * 12] = {};
    size_t used = 0;
    // The level counts from 0, so level 2 prints three numbers. It is capped at the last tumbler
    // slot to keep the loop inside the array.
    const uint32_t level = index->position.level < VCOLLECTION_MAX_LEVELS
                               ? index->position.level
                               : VCOLLECTION_MAX_LEVELS - 1;
    for (uint32_t k = 0; k <= level; ++k)
        used += std::snprintf(text + used, sizeof text - used, k == 0 ? "%lu" : ".%lu",
                              static_cast<unsigned long>(index->position.tumbler[k]));
    // The length includes the terminator: "1.2.3" needs 6 bytes, and a length of 5 gives
    // ZKFAIL_OVERFLOW. A length of 0 turns the check off.
    if (length != 0 && used + 1 > length) return ZKFAIL_OVERFLOW;
    std::memcpy(buffer, text, used + 1);
    return ZKSUCCESS;
}

// Reads "n.n.n" into a position: at most 32 decimal numbers.
uint32_t parseViewPosition(const INDEX *index, const char *text, VCOLLECTIONPOSITION *position) {
    *position = VCOLLECTIONPOSITION{};
    uint32_t count = 0;
    const char *at = text;
    for (;;) {
        char *end = nullptr;
        // strtol reports a number out of range only through errno and leaves it alone on success,
        // so an old value must be cleared first.
        errno = 0;
        const long value = std::strtol(at, &end, 10);
        // When no digits were read, end equals at. That rejects an empty part, as in "1..2" or
        // "1.".
        if (end == at || errno != 0 || value < 0 || value > 0x7FFFFFFFL) return ZKFAIL_BAD_FORMAT;
        position->tumbler[count++] = static_cast<uint32_t>(value);
        if (*end == '\0') break;
        // The count is tested only when another number is announced, so a text that fills every
        // level passes and one level more fails before the array is overrun.
        if (*end != '.' || count == VCOLLECTION_MAX_LEVELS) return ZKFAIL_BAD_FORMAT;
        // With a full-text search on the index a single number such as "3" is accepted, but "3.1"
        // is refused at its first dot.
        if (index->ftState != nullptr) return ZKFAIL_NO_HIERARCHY;
        at = end + 1;
    }
    // "1.2.3" stores 1, 2 and 3 in the tumbler and gives level 2.
    position->level = static_cast<uint16_t>(count - 1);
    return ZKSUCCESS;
}

// ZKFAIL_END_OF_DATA when nothing stands at the position: returned, not reported.
uint32_t setViewPosition(SESSION *session, INDEX *index, const char *text, bool *report) {
    *report = true;
    if (text == nullptr || text[0] == '\0') return ZKFAIL_NULL_PARAMETER;
    if (const uint32_t status = viewPositionKind(index); status != ZKSUCCESS) return status;
    // Done before the text is parsed, so even a malformed position closes the current document and
    // entry.
    ZKIIndexClearState(session, index, ZKI_INDEX_STATE_CURRENT);
    VCOLLECTIONPOSITION position{};
    if (const uint32_t status = parseViewPosition(index, text, &position); status != ZKSUCCESS)
        return status;
    // Only the first number can be checked against entryCount, which counts top-level entries.
    // Whether the deeper numbers exist is found out by the read below.
    if (position.tumbler[0] < 1 || position.tumbler[0] > index->entryCount) {
        *report = false;
        return ZKFAIL_END_OF_DATA;
    }
    // The new position is put in place before it is known to exist, because the navigation in the
    // cache branch works on the index itself. The saved one is restored if nothing is found.
    const VCOLLECTIONPOSITION saved = index->position;
    index->position = position;
    uint32_t status = ZKSUCCESS;
    if (index->cache != nullptr && index->ftState == nullptr) {
        status = ZKIVCacheGoToPos(index->cache, &position, false, nullptr, nullptr);
        if (status == ZKSUCCESS) {
            index->beforeFirst = 0;
            status = ZKIIndexNavigate(session, index, ZKNAV_CURRENT, 0, nullptr, nullptr);
        }
        // The cache tells a missing entry by the end of its data.
        if (status == ZKFAIL_END_OF_DATA || status == ZKI_VCACHE_NO_MORE) *report = false;
    } else {
        // The read gets a copy, so whatever the call does to its position cannot change the one
        // kept in the index.
        VCOLLECTIONPOSITION probe = position;
        VHANDLE buffer = 0;
        uint32_t returned = 0;
        const VSTATUS got = VIFReadEntries(index->collection, &probe, VNAV_CURRENT, 0, VNAV_CURRENT,
                                           1, 0, &buffer, nullptr, nullptr, &returned, nullptr);
        if (buffer != 0) OSMemFree(buffer);
        if (got != VNOERROR) {
            status = VERR(got);
        } else if (returned == 0) {
            // A read can succeed and still return no entry. That is how a missing position shows
            // itself here, and it counts as an end of data, not as an error to report.
            status = ZKFAIL_END_OF_DATA;
            *report = false;
        }
    }
    if (status != ZKSUCCESS) {
        index->position = saved;
        // The cache may already have moved to the failed position, so it is sent back to agree
        // with the index.
        if (index->cache != nullptr)
            ZKIVCacheGoToPos(index->cache, &saved, false, nullptr, nullptr);
        // The cache's own end code is turned into ZKFAIL_END_OF_DATA, so callers see one code
        // whichever branch ran.
        return status == ZKI_VCACHE_NO_MORE ? ZKFAIL_END_OF_DATA : status;
    }
    // The ordinal follows the top-level number: position "4.2.1" gives ordinal 4.
    index->ordinal = index->position.tumbler[0];
    index->beforeFirst = 0;
    return ZKSUCCESS;
}

// Works in a fixed order: the collection is updated, then the cache, then the entries are counted
// again. An index with a full-text search is refused with ZKFAIL_NO_VIEW even though it has a
// view.
uint32_t refresh(SESSION *session, INDEX *index) {
    if (!ZKIIndexHasView(index) || index->ftState != nullptr) return ZKFAIL_NO_VIEW;
    if (const VSTATUS status = VIFUpdateCollection(index->collection); status != VNOERROR)
        return VERR(status);
    if (index->cache != nullptr) ZKIVCacheRefresh(index->cache, nullptr);
    // Saved because _ZKIViewGetSize below resets both the position and the ordinal.
    const VCOLLECTIONPOSITION kept = index->position;
    const uint32_t oldOrdinal = index->ordinal;
    if (const uint32_t status = _ZKIViewGetSize(index); status != ZKSUCCESS) return status;
    if (index->flatView != 0) {
        // If the view shrank, the place moves to its last entry: old ordinal 40 with 25 entries
        // left becomes 25. The entries are then walked from the start, since an old flat position
        // may no longer match its count.
        const uint32_t target = oldOrdinal < index->entryCount ? oldOrdinal : index->entryCount;
        index->ordinal = 0;
        const uint32_t status = setFlatPosition(index, target);
        if (status == ZKSUCCESS) index->ordinal = target;
        return status;
    }
    index->position = kept;
    if (index->cache != nullptr) {
        ZKIVCacheGoToPos(index->cache, &kept, false, nullptr, nullptr);
        return ZKSUCCESS;
    }
    // The kept position may have lost its entry. The move to the current entry is tried first,
    // then the next, and last a backward move from the end. That last result is ignored, so the
    // refresh succeeds even if no move does.
    if (ZKIIndexNavigate(session, index, ZKNAV_CURRENT, 0, nullptr, nullptr) == ZKSUCCESS ||
        ZKIIndexNavigate(session, index, ZKNAV_NEXT, 0, nullptr, nullptr) == ZKSUCCESS)
        return ZKSUCCESS;
    ZKIIndexNavigate(session, index, ZKNAV_END, ZKNAVF_BACKWARD, nullptr, nullptr);
    return ZKSUCCESS;
}

// Collects the ids in a table, deletes them in one call and gives back how many the table held.
// The count is written only on success; an index without ids succeeds with 0 and makes no delete
// call.
uint32_t deleteAllEntries(INDEX *index, uint32_t *count) {
    if (!ZKIIndexHasContents(index)) return ZKFAIL_DATA_UNAVAIL;
    VHANDLE table = 0;
    uint32_t status = ZKIIndexGetIDTable(index, &table);
    if (status != ZKSUCCESS) return status;
    const uint32_t found = IDEntries(table);
    if (found != 0) {
        const VSTATUS deleted = VSFDbDeleteDadid(index->database->vantraHandle, table, 0);
        if (deleted != VNOERROR) status = VERR(deleted);
    }
    // The table belongs to this function, so it is destroyed whether or not the deletion worked.
    IDDestroyTable(table);
    if (status == ZKSUCCESS && count != nullptr) *count = found;
    return status;
}

}  // namespace

extern "C" {

ZKSTATUS ZKIndexNavigate(ZKHANDLE handle, uint32_t code, uint32_t flags, NOTEID *noteId,
                         uint16_t *level) {
    return ZKICallBoundary([&]() -> uint32_t {
        // Both results are cleared before the handle is looked up, so a failed call never leaves
        // old values in them.
        if (noteId != nullptr) *noteId = 0;
        if (level != nullptr) *level = 0;
        ZKIIndexCall call(handle);
        INDEX *index = call.find();
        if (index == nullptr) return call.status();
        SESSION *session = call.session();
        // A walk makes this call once per entry: a move that succeeds has nothing to report.
        const uint32_t status = ZKIIndexNavigate(session, index, code, flags, noteId, level);
        return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
    });
}

// Returns 0 both for an index before its first entry and for a handle that cannot be found.
uint32_t ZKIndexGetPosition(ZKHANDLE handle) {
    return ZKIValueBoundary([&]() -> uint32_t {
        ZKIIndexCall call(handle);
        const INDEX *index = call.find();
        return index != nullptr ? index->ordinal : 0;
    });
}

ZKSTATUS ZKIndexSetPosition(ZKHANDLE handle, uint32_t ordinal) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        return ZKError(setPosition(session, index, ordinal));
    });
}

ZKSTATUS ZKIndexGetViewPosition(ZKHANDLE handle, uint32_t length, char *buffer) {
    return ZKIIndexCallBoundary(handle, [&](SESSION * /*session*/, INDEX *index) -> uint32_t {
        if (buffer == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        return ZKError(getViewPosition(index, length, buffer));
    });
}

ZKSTATUS ZKIndexSetViewPosition(ZKHANDLE handle, const char *text) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIIndexCall call(handle);
        INDEX *index = call.find();
        if (index == nullptr) return call.status();
        // A position with nothing there is given back unrecorded, as a move past the end is.
        bool report = true;
        const uint32_t status = setViewPosition(call.session(), index, text, &report);
        return report ? call.report(status) : status;
    });
}

ZKSTATUS ZKIndexRefresh(ZKHANDLE handle) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        return ZKError(refresh(session, index));
    });
}

ZKSTATUS ZKIndexDeleteAllEntries(ZKHANDLE handle, uint32_t *count) {
    return ZKICallBoundary([&]() -> uint32_t {
        // Cleared before the lookup, so a caller reads 0 after any failure.
        if (count != nullptr) *count = 0;
        ZKIIndexCall call(handle);
        INDEX *index = call.find();
        if (index == nullptr) return call.status();
        return call.report(deleteAllEntries(index, count));
    });
}

}  // extern "C"
