// Moving the current entry of an index: through the view-entry cache, entry by entry from the
// view (also while a full-text result is shown on it), or by counting through a list of note ids.
#include <cstring>

#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkindex/index.h"
#include "zkview/viewspec.h"

namespace {

// Copies the bytes instead of casting the pointer, because the fields read from these buffers need
// not be aligned for their type.
template <typename T>
T read(const uint8_t *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Tests the top two bits alone; the six below them carry the category's level, which giveOut
// extracts. A top byte of 0x83 gives level 0x83 & 0x3F = 3.
bool isCategory(NOTEID id) {
    return (id & 0xC0000000u) == VROW_CATEGORY;
}
bool isTotal(NOTEID id) {
    return (id >> 24) == (VROW_TOTAL >> 24);
}

// The outs of a move: special ids for rows that are not documents, and their levels.
void giveOut(NOTEID id, uint16_t indent, NOTEID *noteId, uint16_t *level) {
    if (isCategory(id)) {
        if (noteId != nullptr) *noteId = ZKINDEXDOCID_CATEGORY;
        if (level != nullptr) *level = static_cast<uint16_t>((id >> 24) & 0x3F);
    } else if (isTotal(id)) {
        if (noteId != nullptr) *noteId = ZKINDEXDOCID_TOTAL;
        if (level != nullptr) *level = 0;
    } else {
        if (noteId != nullptr) *noteId = id;
        if (level != nullptr) *level = indent;
    }
}

// The summary pointer is borrowed: it points into index->entryBuffer after a read from the view
// and is null after a move through the cache.
void takeEntry(INDEX *index, NOTEID id, uint16_t indent, const uint8_t *summary) {
    index->entryNoteId = id;
    index->entryMarker = id & 0xFF000000u;
    index->entryLevel = indent;
    index->entrySummary = summary;
}

// An index without a view specification counts as showing no totals.
bool showsTotals(const INDEX *index) {
    const VIEWSPEC *spec = index->viewSpec;
    for (uint32_t column = 0; spec != nullptr && column < spec->columnCount; ++column)
        if (spec->columns[column].totals != 0) return true;
    return false;
}

// Declared ahead because throughCache falls back on it when the cache has no block and the current
// entry is asked for.
uint32_t fromView(SESSION *session, INDEX *index, uint32_t code, uint32_t flags, NOTEID *noteId,
                  uint16_t *level);

// ---- Through the cache ----

uint32_t throughCache(SESSION *session, INDEX *index, uint32_t code, uint32_t flags, NOTEID *noteId,
                      uint16_t *level) {
    VCACHE *cache = index->cache;
    if (cache->currentEntry == nullptr) {
        // Without a block (a stub, or a key search that left it), the entry at the position is
        // read alone; a move reads a block at the position first, in the move's direction.
        if (code == ZKNAV_CURRENT) return fromView(session, index, code, flags, noteId, level);
        if (cache->collection == 0)
            ZKIVCacheInitStub(cache, index->collection, flags & ZKNAVF_BACKWARD,
                              ZKI_INDEX_READ_MASK);
        else
            cache->direction = (flags & ZKNAVF_BACKWARD) != 0 ? 1 : 0;
        // The cache needs a current entry before it can navigate, so the block is read at the
        // index's position first. If that fails, the entry fields still describe the former entry.
        if (const uint32_t status = ZKIVCacheRefresh(cache, &index->position); status != ZKSUCCESS)
            return status;
    }
    const bool peek = (flags & ZKNAVF_PEEK) != 0;
    VCOLLECTIONPOSITION saved = index->position;
    // A main-topic move never stops on a category, so the flag is added here, as readFromView does
    // for its own moves.
    if (code == ZKNAV_MAIN) flags |= ZKNAVF_NO_CATEGORY;
    // Before the first entry every move but "end" reaches the entry at the position (or the next
    // one the flags allow), as a move read from the view does.
    if (index->beforeFirst != 0) {
        const bool backward = (flags & ZKNAVF_BACKWARD) != 0;
        // These refusals give the same statuses as mapMove gives before the first entry, so that
        // an index answers alike with and without a cache.
        if (code > ZKNAV_CURRENT) return ZKFAIL_ILLEGAL_ENUM;
        if (code == ZKNAV_CURRENT) return ZKFAIL_DATA_UNAVAIL;
        if (code == ZKNAV_CHILD && backward) return ZKFAIL_NO_ACTION;
        if (code == ZKNAV_PARENT && backward) return ZKFAIL_END_OF_DATA;
        // When the flags allow the entry at the position, the move becomes "current" and returns
        // it rather than stepping past it. Otherwise the requested move starts from it and looks
        // for the next one allowed.
        if (code != ZKNAV_END && ZKIVCacheCurrentAllowed(cache, flags)) code = ZKNAV_CURRENT;
    }
    ZKIVCACHEENTRY entry{};
    uint32_t status = ZKIVCacheNavigate(cache, code, flags, &index->position, &entry);
    if (status == ZKI_VCACHE_NO_MORE) status = ZKFAIL_END_OF_DATA;
    // A failed move leaves the index where it stood, before its first entry too.
    if (status != ZKSUCCESS) return status;
    // A peek gives the position back and touches neither beforeFirst nor the ordinal, yet the
    // entry fields set below describe the entry that was peeked at.
    if (peek) {
        index->position = saved;
    } else {
        index->beforeFirst = 0;
        index->ordinal = index->position.tumbler[0];
    }
    (void)session;
    // An earlier read from the view may still own a buffer that entrySummary points into, so it is
    // released before the entry fields are replaced.
    ZKIIndexReleaseEntry(index);
    // The summary stays in the cache, which gives it for its current entry when asked.
    takeEntry(index, entry.noteId, entry.indent, nullptr);
    giveOut(entry.noteId, entry.indent, noteId, level);
    return ZKSUCCESS;
}

// ---- Entry by entry ----

struct Move {
    // Used for the entries returned, and for the skips too, except on the first read before the
    // first entry.
    uint16_t navigator;
    bool backward;
    // Set for ZKNAV_CURRENT alone. A backward parent move also uses VNAV_CURRENT, but it reaches
    // another entry, so a flat view must still recount its ordinal.
    bool current;  // the move re-reads the entry at the position
};

// The platform navigator of a move, with what the move does to the position first.
uint32_t mapMove(INDEX *index, uint32_t code, uint32_t flags, Move *move,
                 VCOLLECTIONPOSITION *walkFrom, bool *walkBeforeFirst) {
    // Two moves change index->position before anything is read: a backward "end" and a backward
    // "parent". fromView puts the old position back if the read then fails.
    const bool backward = (flags & ZKNAVF_BACKWARD) != 0;
    move->backward = backward;
    move->current = false;
    switch (code) {
        case ZKNAV_NEXT:
            move->navigator = backward ? VNAV_PREV : VNAV_NEXT;
            return ZKSUCCESS;
        case ZKNAV_END:
            if (backward) {
                // "End" backward means the first entry: the position is set to 1 with beforeFirst
                // on, so the read that follows skips nothing and returns the entry at 1 itself.
                index->position = VCOLLECTIONPOSITION{};
                index->position.tumbler[0] = 1;
                index->beforeFirst = 1;
                move->navigator = VNAV_NEXT;
                move->backward = false;
                *walkFrom = index->position;
                *walkBeforeFirst = true;
                return ZKSUCCESS;
            }
            return ZKFAIL_PROGRAM;  // handled by moveToLast
        case ZKNAV_PEER:
            move->navigator = backward ? VNAV_PREV_PEER : VNAV_NEXT_PEER;
            return ZKSUCCESS;
        case ZKNAV_CHILD:
            if (backward) return ZKFAIL_NO_ACTION;
            move->navigator = VNAV_CHILD;
            return ZKSUCCESS;
        case ZKNAV_PARENT:
            if (!backward) {
                move->navigator = VNAV_NEXT_PARENT;
                return ZKSUCCESS;
            }
            // Level 0 is a top-level entry, which has no parent. Deeper down, dropping the last
            // level names the parent: 2.2.1 becomes 2.2, which is then read as the current entry.
            if (index->beforeFirst != 0 || index->position.level == 0) return ZKFAIL_END_OF_DATA;
            --index->position.level;
            move->navigator = VNAV_CURRENT;
            return ZKSUCCESS;
        case ZKNAV_MAIN:
            move->navigator = backward ? VNAV_PREV_MAIN : VNAV_NEXT_MAIN;
            return ZKSUCCESS;
        default:
            // Before the first entry there is no current one, although the position already names
            // entry 1.
            if (index->beforeFirst != 0) return ZKFAIL_DATA_UNAVAIL;
            move->navigator = VNAV_CURRENT;
            move->current = true;
            return ZKSUCCESS;
    }
}

// Moves the position onto the view's last entry (or last hit).
uint32_t moveToLast(INDEX *index, uint32_t flags, Move *move) {
    const bool ft = index->ftState != nullptr;
    // A full-text result's hits are not numbered by top-level place, so only a plain view may
    // jump ahead to its last top-level entry.
    if (index->flatView == 0 && !ft && index->entryCount != 0 &&
        (index->position.level != 0 || index->position.tumbler[0] < index->entryCount)) {
        // The jump is made only forward. With 4 top-level entries, a position of 2.1 moves to 4,
        // and the loop below walks on from there into whatever lies beneath.
        index->position = VCOLLECTIONPOSITION{};
        index->position.tumbler[0] = index->entryCount;
    }
    const uint16_t navigator = ft ? VNAV_NEXT_HIT : VNAV_NEXT;
    uint16_t signal = VSIGNAL_MORE;
    // The mask is 0 because only the position matters here: each call carries it as far as the
    // platform gets, and the loop goes on while more entries are signalled.
    while ((signal & VSIGNAL_MORE) != 0) {
        VHANDLE buffer = 0;
        signal = 0;
        const VSTATUS status =
            VIFReadEntries(index->collection, &index->position, navigator, 1, navigator,
                           0xFFFFFFFFu, 0, &buffer, nullptr, nullptr, nullptr, &signal);
        if (buffer != 0) OSMemFree(buffer);
        if (status != VNOERROR) return VERR(status);
    }
    index->beforeFirst = 0;
    // A last row that may be a total is stepped back from when the flags exclude totals; otherwise
    // the read returns the very entry the position now stands on.
    move->navigator =
        (flags & ZKNAVF_NO_TOTAL) != 0 && showsTotals(index) ? VNAV_PREV : VNAV_CURRENT;
    move->backward = true;
    move->current = false;
    return ZKSUCCESS;
}

// Main-topic moves share the navigator of plain ones, since hits are walked in one sequence and
// the flags leave out categories. 0 marks a navigator with no counterpart among hits, such as peer
// or child, which the caller reports as ZKFAIL_NO_HIERARCHY.
uint16_t hitNavigator(uint16_t navigator) {
    switch (navigator) {
        case VNAV_NEXT:
        case VNAV_NEXT_MAIN:
            return VNAV_NEXT_HIT;
        case VNAV_PREV:
        case VNAV_PREV_MAIN:
            return VNAV_PREV_HIT;
        case VNAV_CURRENT:
            return VNAV_CURRENT_HIT;
        default:
            return 0;
    }
}

// The summary values of an entry read with the index's mask (and the score when asked).
const uint8_t *summaryOf(const uint8_t *entry, bool score) {
    // The note id, the class and the indent take 8 bytes, so the summary starts at offset 8, or at
    // 10 when a score precedes it.
    return entry + 4 + 2 + 2 + (score ? 2 : 0);
}

// Recounts the ordinal of a flat view by walking from where the move started to the entry reached.
uint32_t recountFlat(INDEX *index, VCOLLECTIONPOSITION from, bool fromBeforeFirst,
                     bool startsOnTarget, bool backward, uint32_t start) {
    // A flat view's position does not give the ordinal, so entries are read one at a time until
    // the id matches index->entryNoteId; takeEntry must have run first. The cost grows with the
    // distance moved.
    uint32_t ordinal = start;
    const uint16_t navigator = backward ? VNAV_PREV : VNAV_NEXT;
    for (bool first = true;; first = false) {
        // The first read includes the starting entry when the walk begins before the first entry
        // or already on the last one; otherwise it steps off the start.
        const uint32_t skip = first && (fromBeforeFirst || startsOnTarget) ? 0 : 1;
        VHANDLE buffer = 0;
        uint32_t returned = 0;
        const VSTATUS status =
            VIFReadEntries(index->collection, &from, navigator, skip, navigator, 1, VREAD_NOTEID,
                           &buffer, nullptr, nullptr, &returned, nullptr);
        if (status != VNOERROR) return VERR(status);
        if (buffer == 0 || returned == 0) {
            if (buffer != 0) OSMemFree(buffer);
            return ZKFAIL_PROGRAM;
        }
        NOTEID id = 0;
        std::memcpy(&id, OSLockObject(buffer), sizeof id);
        OSUnlockObject(buffer);
        OSMemFree(buffer);
        // From before the first entry with start 0, the first entry read makes the ordinal 1. From
        // the last of 10 entries, start is already 10, so that entry is not counted, and one step
        // back gives 9.
        if (skip == 1 || fromBeforeFirst) ordinal += backward ? -1u : 1u;
        if (id == index->entryNoteId) break;
    }
    index->ordinal = ordinal;
    return ZKSUCCESS;
}

uint32_t readFromView(SESSION *session, INDEX *index, uint32_t code, uint32_t flags, NOTEID *noteId,
                      uint16_t *level) {
    if (code > ZKNAV_CURRENT) return ZKFAIL_ILLEGAL_ENUM;
    const bool peek = (flags & ZKNAVF_PEEK) != 0;
    const bool ft = index->ftState != nullptr;
    const bool flatCount = index->flatView != 0 && !ft;
    const VCOLLECTIONPOSITION saved = index->position;
    const uint32_t savedBeforeFirst = index->beforeFirst;
    // The position the move starts from is copied to the session before mapMove or moveToLast can
    // change it.
    std::memcpy(session->collectionPosition, &saved, sizeof saved);

    Move move{};
    VCOLLECTIONPOSITION walkFrom = saved;
    bool walkBeforeFirst = savedBeforeFirst != 0;
    bool startsOnTarget = false;
    uint32_t walkStart = index->ordinal;
    uint32_t status = ZKSUCCESS;
    // The forward "end" has already moved the position when it returns, so the recount starts from
    // the last entry with the entry count as its ordinal.
    if (code == ZKNAV_END && (flags & ZKNAVF_BACKWARD) == 0) {
        status = moveToLast(index, flags, &move);
        walkFrom = index->position;
        walkBeforeFirst = false;
        startsOnTarget = true;
        walkStart = index->entryCount;
    } else {
        status = mapMove(index, code, flags, &move, &walkFrom, &walkBeforeFirst);
        if (code == ZKNAV_END) walkStart = 0;
    }
    if (status != ZKSUCCESS) return status;
    if (code == ZKNAV_MAIN) flags |= ZKNAVF_NO_CATEGORY;
    if (ft) {
        move.navigator = hitNavigator(move.navigator);
        if (move.navigator == 0) return ZKFAIL_NO_HIERARCHY;
    }
    const bool scores = ft && index->ftState->scores != 0;
    const uint32_t mask = ZKI_INDEX_READ_MASK | (scores ? VREAD_SCORE : 0);
    const bool currentNavigator =
        move.navigator == VNAV_CURRENT || move.navigator == VNAV_CURRENT_HIT;

    // The first read may skip differently from the rest: current moves skip nothing, and neither
    // does a move from before the first entry, so that the entry at the position is not lost.
    // Later rounds step one entry in the move's own direction.
    uint16_t skipNavigator = move.navigator;
    uint32_t skip = currentNavigator ? 0 : 1;
    if (index->beforeFirst != 0) {
        skipNavigator = VNAV_NEXT;
        skip = 0;
        index->beforeFirst = 0;
    }
    // One entry is read per round until one passes the flags. Running out of entries ends the
    // data, and fromView then restores the position.
    for (;;) {
        VHANDLE buffer = 0;
        uint32_t returned = 0;
        const VSTATUS got =
            VIFReadEntries(index->collection, &index->position, skipNavigator, skip, move.navigator,
                           1, mask, &buffer, nullptr, nullptr, &returned, nullptr);
        skipNavigator = move.navigator;
        skip = 1;
        if (got != VNOERROR) return VERR(got);
        if (buffer == 0 || returned != 1) {
            if (buffer != 0) OSMemFree(buffer);
            return ZKFAIL_END_OF_DATA;
        }
        ZKIIndexReleaseEntry(index);
        // The buffer is not freed here, because entrySummary will point into it; the index owns it
        // until ZKIIndexReleaseEntry.
        index->entryBuffer = buffer;
        const auto *entry = static_cast<const uint8_t *>(OSLockObject(buffer));
        const NOTEID id = read<NOTEID>(entry);
        const uint16_t noteClass = read<uint16_t>(entry + 4);
        uint16_t indent = read<uint16_t>(entry + 6);
        // Besides the rows the flags exclude, an entry that is neither category nor total is
        // passed over when its class is not VNOTE_CLASS_DOCUMENT.
        const bool skipIt = (isCategory(id) && (flags & ZKNAVF_NO_CATEGORY) != 0) ||
                            (isTotal(id) && (flags & ZKNAVF_NO_TOTAL) != 0) ||
                            (!isCategory(id) && !isTotal(id) && noteClass != VNOTE_CLASS_DOCUMENT);
        if (skipIt) {
            ZKIIndexReleaseEntry(index);
            // Reading the current entry again would give the same excluded row without end, so the
            // move fails instead of looping.
            if (currentNavigator) return ZKFAIL_DATA_UNAVAIL;
            continue;
        }
        const uint8_t *summary = summaryOf(entry, scores);
        if (scores) index->ftState->currentScore = read<uint16_t>(entry + 8);
        // Among full-text hits, a document recognised as a response by its summary is given level
        // 1 whatever indent the view reports.
        if (ft && !isCategory(id) && !isTotal(id) && ZKIIndexFtResponse(index, summary)) indent = 1;
        takeEntry(index, id, indent, summary);
        giveOut(id, indent, noteId, level);
        break;
    }

    if (peek) {
        index->position = saved;
        index->beforeFirst = savedBeforeFirst;
        return ZKSUCCESS;
    }
    if (!flatCount) {
        index->ordinal = index->position.tumbler[0];
        return ZKSUCCESS;
    }
    // Re-reading the current entry of a flat view leaves its ordinal as it was, which spares the
    // recount.
    if (move.current) return ZKSUCCESS;
    return recountFlat(index, walkFrom, walkBeforeFirst, startsOnTarget, move.backward, walkStart);
}

// A failed move leaves the index where it stood, as a move through the cache does.
uint32_t fromView(SESSION *session, INDEX *index, uint32_t code, uint32_t flags, NOTEID *noteId,
                  uint16_t *level) {
    const VCOLLECTIONPOSITION position = index->position;
    const uint32_t beforeFirst = index->beforeFirst;
    const uint32_t status = readFromView(session, index, code, flags, noteId, level);
    if (status != ZKSUCCESS) {
        index->position = position;
        index->beforeFirst = beforeFirst;
    }
    return status;
}

// ---- By ordinal ----

uint32_t byOrdinal(INDEX *index, uint32_t code, uint32_t flags, NOTEID *noteId) {
    // The ordinal runs from 0, before the first entry, to entryCount + 1, after the last, and the
    // entries themselves are 1 to entryCount.
    const bool backward = (flags & ZKNAVF_BACKWARD) != 0;
    const uint32_t saved = index->ordinal;
    uint32_t ordinal = index->ordinal;
    switch (code) {
        case ZKNAV_NEXT:
        case ZKNAV_MAIN:
            if (backward) {
                if (ordinal == 0) return ZKFAIL_END_OF_DATA;
                --ordinal;
            } else {
                ++ordinal;
            }
            break;
        case ZKNAV_END:
            ordinal = backward ? 1 : index->entryCount;
            break;
        case ZKNAV_PEER:
        case ZKNAV_CHILD:
        case ZKNAV_PARENT:
            return ZKFAIL_NO_HIERARCHY;
        case ZKNAV_CURRENT:
            if (ordinal == 0 || ordinal > index->entryCount) return ZKFAIL_DATA_UNAVAIL;
            break;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
    index->ordinal = ordinal;
    if (ordinal == 0) return ZKFAIL_END_OF_DATA;
    if (ordinal > index->entryCount) {
        // Parking just past the end lets one backward move return the last entry, however often a
        // forward move has failed before.
        index->ordinal = index->entryCount + 1;
        return ZKFAIL_END_OF_DATA;
    }
    NOTEID id = 0;
    if (FTSEARCHSTATE *state = index->ftState; state != nullptr && state->resultList != 0) {
        const auto *list = static_cast<const uint8_t *>(OSLockObject(state->resultList));
        id = read<NOTEID>(list + 8 + 4 * (ordinal - 1));
        // One score byte per hit follows the ids. With 10 hits, entry 3 has its id at offset 8 + 8
        // = 16 and its score at 48 + 2 = 50.
        if (state->scores != 0) state->currentScore = list[8 + 4 * index->entryCount + ordinal - 1];
        OSUnlockObject(state->resultList);
    } else {
        id = ZKINoteIdListAt(&index->noteIds, ordinal);
    }
    index->entryNoteId = id;
    if (noteId != nullptr) *noteId = id;
    if ((flags & ZKNAVF_PEEK) != 0) index->ordinal = saved;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// Looks at the summary item of index own + 1 and takes the document for a response when that item
// is longer than 2 bytes. With 3 own columns, the summary must count at least 5 items, and the
// length is read at offset 4 + 2 * 4 = 12.
bool ZKIIndexFtResponse(const INDEX *index, const uint8_t *summary) {
    const uint32_t own = index->viewSpec != nullptr ? index->viewSpec->columnsWithoutConstant : 0;
    const uint16_t count = read<uint16_t>(summary + 2);
    if (count <= own + 1) return false;
    return read<uint16_t>(summary + 4 + 2 * (own + 1)) > 2;
}

// The order of the tests matters: a full-text result bypasses the cache even if there is one, a
// view comes before a list, and an index with none of them has no data. The outs are zeroed first,
// so a failed move gives 0 for both.
uint32_t ZKIIndexNavigate(SESSION *session, INDEX *index, uint32_t code, uint32_t flags,
                          NOTEID *noteId, uint16_t *level) {
    if (noteId != nullptr) *noteId = 0;
    if (level != nullptr) *level = 0;
    if ((flags & ZKNAVF_PEEK) == 0) ZKIIndexClearState(session, index, ZKI_INDEX_STATE_CURRENT);
    if (index->cache != nullptr && index->ftState == nullptr)
        return throughCache(session, index, code, flags, noteId, level);
    if (ZKIIndexHasView(index)) return fromView(session, index, code, flags, noteId, level);
    if (ZKIIndexHasContents(index)) return byOrdinal(index, code, flags, noteId);
    return ZKFAIL_DATA_UNAVAIL;
}

}  // extern "C"
