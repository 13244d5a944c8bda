// Full-text searches of an index: over the whole database, over the documents the index holds, or
// over its view, whose moves then go from hit to hit. Refinements search the last result again;
// a cancel gives the index back what it held before its first full-text search.
#include <cstdlib>
#include <cstring>

#include "vantra/vfulltext.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"
#include "zkindex/index.h"
#include "zkindex/index_search.h"
#include "zksess/call_boundary.h"

namespace {

// The highest sort code accepted; codes run from 0 to 4.
constexpr uint32_t kSortCodes = 4;

// The position reads as entry 1, so the flag is what tells "before the first entry" from "on the
// first entry".
void putBeforeFirst(INDEX *index) {
    index->position = VCOLLECTIONPOSITION{};
    index->position.tumbler[0] = 1;
    index->beforeFirst = 1;
}

// Puts back what the first search saved and then drops the search state. The state must be cleared
// last, since the saved values are read from it. Without a search there is nothing to restore,
// which is reported as unavailable data.
uint32_t cancel(SESSION *session, INDEX *index) {
    const FTSEARCHSTATE *state = index->ftState;
    if (state == nullptr) return ZKFAIL_DATA_UNAVAIL;
    // A position was saved only for an index with a view.
    if (ZKIIndexHasView(index)) {
        index->position = state->savedPosition;
        index->beforeFirst = state->savedBeforeFirst;
    }
    index->entryCount = state->savedCount;
    index->ordinal = state->savedOrdinal;
    index->time = state->savedTime;
    ZKIIndexClearState(session, index, ZKI_INDEX_STATE_FTSEARCH);
    return ZKSUCCESS;
}

// A new ID table of `count` ids read by `idAt`.
template <typename IdAt>
uint32_t tableOf(uint32_t count, IdAt idAt, VHANDLE *table) {
    // On failure no table is left behind: a half-filled one is destroyed and the handle set to 0,
    // so callers have nothing to free.
    if (const VSTATUS status = IDCreateTable(4, table); status != VNOERROR) return VERR(status);
    for (uint32_t ordinal = 1; ordinal <= count; ++ordinal) {
        if (const VSTATUS status = IDInsert(*table, idAt(ordinal), nullptr); status != VNOERROR) {
            IDDestroyTable(*table);
            *table = 0;
            return VERR(status);
        }
    }
    return ZKSUCCESS;
}

// Turns the packed result of an earlier search without a view into an ID table, the form a
// refinement needs. The caller owns the new table. The list stays locked while the table is built,
// because the lambda reads from it.
uint32_t resultListTable(const FTSEARCHSTATE *state, VHANDLE *table) {
    if (state->resultList == 0) return ZKFAIL_PROGRAM;
    const auto *list = static_cast<const uint8_t *>(OSLockObject(state->resultList));
    uint32_t count = 0;
    std::memcpy(&count, list, sizeof count);
    const uint32_t status = tableOf(
        count,
        [list](uint32_t ordinal) {
            NOTEID id = 0;
            // The count fills the first 4 bytes and the ids start at byte 8, 4 bytes apiece.
            // Ordinal 3 is therefore read at 8 + 4 * 2 = 16.
            std::memcpy(&id, list + 8 + 4 * (ordinal - 1), sizeof id);
            return id;
        },
        table);
    OSUnlockObject(state->resultList);
    return status;
}

// The platform's search options for the library's flags and sort code.
uint32_t searchOptions(uint32_t flags, uint32_t sort, uint32_t *options) {
    const bool scores = (flags & ZKFTSEARCHF_SCORE) != 0;
    // Sort codes 1 and 2 order by score and need the score flag, code 0 must come without it, and
    // codes 3 and 4 work either way.
    if ((sort == 0 && scores) || ((sort == 1 || sort == 2) && !scores)) return ZKFAIL_NO_ACTION;
    // The bits are added to what the caller has already set. Code 4 gives date and ascending, 3
    // date alone, 2 ascending alone, and 1 neither.
    if (sort == 3 || sort == 4) *options |= VFT_SEARCH_SORT_DATE;
    if (sort == 2 || sort == 4) *options |= VFT_SEARCH_SORT_ASCEND;
    if (scores) *options |= VFT_SEARCH_SCORES;
    if ((flags & ZKFTSEARCHF_STEM_WORDS) != 0) *options |= VFT_SEARCH_STEM_WORDS;
    return ZKSUCCESS;
}

// Runs the search first and changes the index only once it has succeeded, so a failed search
// leaves the earlier result and position in place. The saved fields are filled by the first search
// alone; later ones replace just the result.
uint32_t search(SESSION *session, INDEX *index, const char *query, uint32_t flags, uint32_t sort,
                uint32_t maximum) {
    // The platform takes the limit as 16 bits; 65536 would be cut to 0, which means no limit here.
    if (maximum > 0xFFFF) return ZKFAIL_OVERFLOW;
    if (sort > kSortCodes) return ZKFAIL_ILLEGAL_ENUM;
    if (query == nullptr || query[0] == '\0') return ZKFAIL_NULL_PARAMETER;
    const bool view = ZKIIndexHasView(index);
    FTSEARCHSTATE *state = index->ftState;
    uint32_t options = 0;
    VHANDLE restriction = 0;  // a table made here
    // The table passed to the search. It may be the state's own result table, which must survive a
    // failure, so only the one in `restriction` is ever destroyed here.
    VHANDLE restrictWith = 0;
    if ((flags & ZKFTSEARCHF_REFINE) != 0) {
        if (state == nullptr) return ZKFAIL_DATA_UNAVAIL;
        options |= VFT_SEARCH_REFINE;
        // A search over a view left an ID table that can be used as it is; otherwise the packed
        // list has to be converted first.
        if (view) {
            restrictWith = state->resultTable;
        } else {
            if (const uint32_t status = resultListTable(state, &restriction); status != ZKSUCCESS)
                return status;
            restrictWith = restriction;
        }
    }
    auto dropRestriction = [&restriction] {
        if (restriction != 0) IDDestroyTable(restriction);
        restriction = 0;
    };
    // A refinement may already have made its table, so this failure must release it too.
    if (const uint32_t status = searchOptions(flags, sort, &options); status != ZKSUCCESS) {
        dropRestriction();
        return status;
    }
    VHANDLE handle = 0;
    if (const VSTATUS status = FTOpenSearch(&handle); status != VNOERROR) {
        dropRestriction();
        return VERR(status);
    }
    // With a view, the hits are also set on the collection, so that moves follow them, and the
    // result comes back as an ID table instead of a packed list.
    if (view) options |= VFT_SEARCH_SET_COLL | VFT_SEARCH_RET_IDTABLE;
    const bool listed = index->noteIds.array != nullptr || index->noteIds.pages != nullptr;
    // An index that holds its own list of ids searches only among those. A refinement is left out
    // because the last result already restricts it.
    if (listed && (flags & ZKFTSEARCHF_REFINE) == 0) {
        const uint32_t status = tableOf(
            index->entryCount,
            [index](uint32_t ordinal) { return ZKINoteIdListAt(&index->noteIds, ordinal); },
            &restriction);
        // The failed build left no table, so only the search handle needs closing.
        if (status != ZKSUCCESS) {
            FTCloseSearch(handle);
            return status;
        }
        restrictWith = restriction;
        options |= VFT_SEARCH_REFINE;
    }
    // A maximum of 0 leaves the number of hits unlimited.
    if (maximum != 0) options |= VFT_SEARCH_TOP_SCORES;

    uint32_t hits = 0;
    VHANDLE results = 0;
    const VSTATUS searched =
        FTSearch(index->database->vantraHandle, handle, view ? index->collection : 0, query,
                 options, static_cast<uint16_t>(maximum), restrictWith, &hits, nullptr, &results);
    // The restriction is needed only during the call, so it goes before the status is looked at,
    // on success and failure alike.
    dropRestriction();
    if (searched != VNOERROR) {
        FTCloseSearch(handle);
        if (results != 0) OSMemFree(results);
        // No match is reported as not found, apart from real search errors.
        return VERR(searched) == VERR_FT_NO_MATCH ? ZKFAIL_NOT_FOUND : VERR(searched);
    }

    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    // Replaces the earlier result but keeps the saved fields. If 50 entries became 12 hits and a
    // refinement leaves 3, a cancel still returns to 50.
    if (state != nullptr) {
        if (state->resultTable != 0) IDDestroyTable(state->resultTable);
        if (state->resultList != 0) OSMemFree(state->resultList);
        if (state->search != 0) FTCloseSearch(state->search);
    } else {
        state = static_cast<FTSEARCHSTATE *>(std::calloc(1, sizeof(FTSEARCHSTATE)));
        if (state == nullptr) {
            FTCloseSearch(handle);
            // The result's kind decides how it is freed: an ID table for a view, plain memory for
            // a list.
            if (results != 0) view ? IDDestroyTable(results) : OSMemFree(results);
            return ZKFAIL_OUT_OF_MEMORY;
        }
        // Must happen before the position and counts are overwritten below.
        if (view) {
            state->savedPosition = index->position;
            state->savedBeforeFirst = index->beforeFirst;
        }
        state->savedCount = index->entryCount;
        state->savedOrdinal = index->ordinal;
        state->savedTime = index->time;
        index->ftState = state;
    }
    (void)session;
    // The state now owns the open search and its result, until the next search or a cancel.
    state->search = handle;
    state->resultTable = view ? results : 0;
    state->resultList = view ? 0 : results;
    state->scores = (flags & ZKFTSEARCHF_SCORE) != 0 ? 1 : 0;
    state->currentScore = 0;
    // The next forward move then arrives at the first hit.
    if (view) putBeforeFirst(index);
    index->entryCount = hits;
    index->ordinal = 0;
    index->time = now;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

ZKSTATUS ZKIndexFTSearch(ZKHANDLE handle, const char *query, uint32_t flags, uint32_t sort,
                         uint32_t maximum) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        // A cancel takes precedence: the query, sort code and maximum are not examined, so they
        // may be anything.
        if ((flags & ZKFTSEARCHF_CANCEL) != 0) return ZKError(cancel(session, index));
        return ZKError(search(session, index, query, flags, sort, maximum));
    });
}

ZKSTATUS ZKIndexSearch(ZKHANDLE handle, const char *formula, uint32_t formId,
                       const ZKDATETIME *since) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        TIMEDATE from{};
        if (since != nullptr) std::memcpy(&from, since, sizeof from);
        // A missing time is passed on as null, not as a zero time, so the search can tell the two
        // apart.
        return ZKError(
            ZKIIndexSearch(session, index, formula, formId, since != nullptr ? &from : nullptr));
    });
}

}  // extern "C"
