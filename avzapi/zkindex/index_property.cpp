// Index properties: what the index holds and shows, its bound or new form, its note class and the
// rows of its view-entry cache.
#include <cstdlib>
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "zkform/formspec.h"
#include "zkindex/index.h"
#include "zkindex/index_bindings.h"
#include "zkmeta/design.h"
#include "zkprox/proxy.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksys/strings.h"
#include "zkview/viewspec.h"

namespace {

// Callers built before this version have 66-byte form-name buffers.
constexpr uint32_t kLongNamesVersion = 0x20306;

// Number properties are written through here with a size of 4, so the caller's value must have
// room for four bytes.
void putNumber(void *value, uint32_t number) {
    _ZKI_AssignAs(value, number, 4);
}

// The number is copied out byte by byte, so the caller's pointer need not be aligned for a
// uint32_t.
uint32_t readNumber(const void *value) {
    uint32_t number = 0;
    std::memcpy(&number, _ZKI_DerefPtrAs(value, 4), sizeof number);
    return number;
}

// Fills six 32-bit words, 24 bytes in all. Without a cache they are all 0, the handle in the first
// word included, so a zero there tells the caller that there is no cache.
void putCacheStats(const INDEX *index, ZKHANDLE handle, void *value) {
    uint32_t words[6] = {};
    if (const VCACHE *cache = index->cache) {
        words[0] = handle;
        words[1] = cache->entries;
        words[2] = cache->blockSize;
        words[3] = cache->navigations;
        words[4] = cache->blockReads;
        words[5] = cache->failedNavigations;
    }
    std::memcpy(value, words, sizeof words);
}

// What value must point to depends on the code: four bytes for a number, six words for the cache
// figures, a text buffer for a title or new form name. Things the index does not have read as 0 or
// an empty string, not as an error.
uint32_t getProperty(SESSION *session, INDEX *index, ZKHANDLE handle, uint32_t code, void *value) {
    switch (code) {
        case ZKINDEX_FORM:
            putNumber(value, index->boundForm != nullptr ? index->boundForm->head.noteId : 0);
            return ZKSUCCESS;
        case ZKINDEX_VIEW:
            putNumber(value, index->viewSpec != nullptr ? index->viewSpec->head.noteId : 0);
            return ZKSUCCESS;
        case ZKINDEX_IS_VIEW:
            putNumber(value, ZKIIndexHasView(index) ? 1 : 0);
            return ZKSUCCESS;
        case ZKINDEX_IS_FTSEARCH:
            putNumber(value, index->ftState != nullptr ? 1 : 0);
            return ZKSUCCESS;
        case ZKINDEX_LEVEL:
            // Levels count from 0, so a top-level entry and an index without a view both give 0.
            putNumber(value, ZKIIndexHasView(index) ? index->position.level : 0);
            return ZKSUCCESS;
        case ZKINDEX_FTSCORE:
            // The score is given only when the search holds a score block; a search without scores
            // reads as 0.
            putNumber(value, index->ftState != nullptr && index->ftState->scores != 0
                                 ? index->ftState->currentScore
                                 : 0);
            return ZKSUCCESS;
        case ZKINDEX_TITLE_LENGTH:
        case ZKINDEX_TITLE:
            // Both codes share one call, and the flag tells it whether the text itself or only its
            // length is wanted.
            return ZKIIndexGetTitle(session, index, code == ZKINDEX_TITLE, value);
        case ZKINDEX_DATABASE:
            putNumber(value, index->database->link.handle);
            return ZKSUCCESS;
        case ZKINDEX_NOTE_CLASS:
            putNumber(value, index->noteClass);
            return ZKSUCCESS;
        case ZKINDEX_NEW_FORM: {
            auto *text = static_cast<char *>(value);
            // The limit follows the interface version the session was started with: 65 for
            // versions below 0x20306, 129 from there on.
            const uint32_t room = session->interfaceVersion < kLongNamesVersion ? 65 : 129;
            if (index->newFormName != nullptr)
                ZKIstrnncpy(text, index->newFormName, room);
            else
                text[0] = '\0';
            return ZKSUCCESS;
        }
        case ZKINDEX_TIME:
            std::memcpy(value, &index->time, sizeof index->time);
            return ZKSUCCESS;
        case ZKINDEX_CACHE_ROWS:
            // No cache reads as 1 row, matching ZKIIndexSetCacheRows, where setting 1 closes the
            // cache.
            putNumber(value, index->cache != nullptr ? index->cache->rows : 1);
            return ZKSUCCESS;
        case ZKINDEX_CACHE_STATS:
            putCacheStats(index, handle, value);
            return ZKSUCCESS;
        default:
            return ZKFAIL_INVALID_PROPERTY;
    }
}

// Binds a form to the index, or with id 0 only takes away what was bound. The old state is cleared
// before the new form is looked up, so a failed lookup does not bring the earlier form back.
uint32_t setForm(SESSION *session, INDEX *index, NOTEID formId) {
    // A view or a search alone does not cause clearing, so a form can be bound while a view stays
    // open. A note-id list, an earlier form, a new form's name or bindings make the whole index
    // start over, its view included.
    if (index->noteIds.array != nullptr || index->noteIds.pages != nullptr ||
        index->boundForm != nullptr || index->newFormName != nullptr || ZKIIndexHasBindings(index))
        ZKIIndexClearState(session, index, ZKI_INDEX_STATE_ALL);
    if (formId == 0) return ZKSUCCESS;
    FORMSPEC *form = nullptr;
    if (const uint32_t status = _ZKIFormGetSpec(session, index->database, formId, nullptr, &form);
        status != ZKSUCCESS)
        return status;
    index->boundForm = form;
    return ZKSUCCESS;
}

// Keeps the name of a form that does not exist yet. The index is cleared first, so a refused name
// leaves it empty and not in its old state.
uint32_t setNewForm(SESSION *session, INDEX *index, const char *name) {
    ZKIIndexClearState(session, index, ZKI_INDEX_STATE_ALL);
    if (name == nullptr || name[0] == '\0') return ZKFAIL_INVALID_FORM;
    NOTEID existing = 0;
    // A form of that name already in the index's database cannot be new and gives
    // ZKFAIL_DUPLICATE.
    if (VIFFindDesignNote(index->database->vantraHandle, name, VNOTE_CLASS_FORM, &existing) ==
        VNOERROR)
        return ZKFAIL_DUPLICATE;
    // Called without a note, so that the name goes through the title code before it is accepted.
    // Every failure there becomes ZKFAIL_INVALID_FORM.
    if (_ZKIDesignNoteSetTitle(session, 0, name, nullptr, nullptr, 1) != ZKSUCCESS)
        return ZKFAIL_INVALID_FORM;
    // The index keeps its own copy, so the caller's string may go away. ZKIIndexClearState frees
    // the copy.
    index->newFormName = strdup(name);
    return index->newFormName != nullptr ? ZKSUCCESS : ZKFAIL_OUT_OF_MEMORY;
}

uint32_t setProperty(SESSION *session, INDEX *index, uint32_t code, const void *value) {
    switch (code) {
        case ZKINDEX_FORM:
            return setForm(session, index, readNumber(value));
        case ZKINDEX_NOTE_CLASS:
            // Only the low 16 bits are kept, and the class is not checked here. It survives
            // ZKIIndexClearState, which does not reset it.
            index->noteClass = static_cast<uint16_t>(readNumber(value));
            return ZKSUCCESS;
        case ZKINDEX_NEW_FORM:
            return setNewForm(session, index, static_cast<const char *>(value));
        case ZKINDEX_CACHE_ROWS:
            return ZKIIndexSetCacheRows(index, readNumber(value));
        default:
            // The codes that can be set were handled above, so a known code that gets here can
            // only be read.
            return code >= ZKINDEX_VIEW && code <= ZKINDEX_CACHE_STATS ? ZKFAIL_READONLY_PROPERTY
                                                                       : ZKFAIL_INVALID_PROPERTY;
    }
}

// Tests the pointer before the code, so a null value with a bad code gives ZKFAIL_NULL_PARAMETER.
// Codes inside the range that no case handles are caught by the default branches.
uint32_t checkCall(uint32_t code, const void *value) {
    if (value == nullptr) return ZKFAIL_NULL_PARAMETER;
    return code < ZKINDEX_FORM || code > ZKINDEX_CACHE_STATS ? ZKFAIL_INVALID_PROPERTY : ZKSUCCESS;
}

}  // namespace

extern "C" {

// Makes, resizes or closes the cache of a hierarchical view. Rows 0 and 1 both mean no cache, and
// 2 or more keeps or makes one. Other indexes get ZKFAIL_NO_HIERARCHY, which ZKIIndexOpenView
// ignores for flat views.
uint32_t ZKIIndexSetCacheRows(INDEX *index, uint32_t rows) {
    if (!ZKIIndexHasView(index) || index->flatView != 0) return ZKFAIL_NO_HIERARCHY;
    if (rows == 0) rows = 1;
    if (rows == 1) return ZKIVCacheClose(&index->cache);
    if (index->cache != nullptr) return ZKIVCacheResetMaxRows(index->cache, rows, false);
    // With a search on the index, the cache starts from the position saved in the search state and
    // not from the index's current one.
    const VCOLLECTIONPOSITION *start =
        index->ftState != nullptr ? &index->ftState->savedPosition : &index->position;
    // Without a cache the index reads its entries one by one.
    ZKIVCacheCreate(&index->cache, index->collection, start, 0, ZKI_INDEX_READ_MASK, rows);
    // Success is returned even when no cache could be made. A caller that needs to know can read
    // ZKINDEX_CACHE_ROWS, which then gives 1.
    return ZKSUCCESS;
}

ZKSTATUS ZKIndexGetProperty(ZKHANDLE handle, uint32_t code, void *value) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        if (const uint32_t status = checkCall(code, value); status != ZKSUCCESS)
            return ZKError(status);
        return ZKError(getProperty(session, index, handle, code, value));
    });
}

ZKSTATUS ZKIndexSetProperty(ZKHANDLE handle, uint32_t code, const void *value) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        if (const uint32_t status = checkCall(code, value); status != ZKSUCCESS)
            return ZKError(status);
        return ZKError(setProperty(session, index, code, value));
    });
}

}  // extern "C"
