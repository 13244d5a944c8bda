// The index record: finding it, clearing what it holds one kind at a time, freeing it, and the
// hooks through which closing a database or a session closes its indexes.
#include <cstdlib>

#include "vantra/vcollection.h"
#include "vantra/vfulltext.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "zkform/formspec.h"
#include "zkindex/index.h"
#include "zkindex/index_bindings.h"
#include "zksess/callframe.h"
#include "zkview/viewspec.h"

namespace {

// Frees the handles the search state owns before the state itself, since they can be reached only
// through it. Without a search it does nothing, so it may be called at any time.
void clearFtSearch(INDEX *index) {
    FTSEARCHSTATE *state = index->ftState;
    if (state == nullptr) return;
    if (state->resultTable != 0) IDDestroyTable(state->resultTable);
    if (state->resultList != 0) OSMemFree(state->resultList);
    if (state->search != 0) FTCloseSearch(state->search);
    std::free(state);
    index->ftState = nullptr;
}

void closeCollection(INDEX *index) {
    // The cache was created on this collection, so it is closed while the collection is still
    // open.
    ZKIVCacheClose(&index->cache);
    if (index->collection != 0) VIFCloseCollection(index->collection);
    if (index->unreadList != 0) IDDestroyTable(index->unreadList);
    if (index->collapsedList != 0) IDDestroyTable(index->collapsedList);
    // ZKIIndexHasView tests this handle, so zeroing it is what makes the index count as having no
    // view. It also makes a second call harmless.
    index->collection = 0;
    index->unreadList = 0;
    index->collapsedList = 0;
}

void dropView(INDEX *index) {
    // Another index may have taken over the spec's link since, so it is cleared only if it still
    // names this one. The spec itself is not freed here; the index only refers to it.
    if (index->viewSpec != nullptr && index->viewSpec->showingIndex == index)
        index->viewSpec->showingIndex = nullptr;
    index->viewSpec = nullptr;
    index->viewDatabase = nullptr;
    index->flatView = 0;
}

// Closes every index of the session that the test picks.
template <typename Test>
void closeIndexesWhere(SESSION *session, Test picks) {
    for (ZKIOBJLINK *&head : session->indexes.buckets) {
        ZKIOBJLINK *link = head;
        while (link != nullptr) {
            // Read before the test, because ZKIIndexFree unlinks and frees the record that holds
            // this link.
            ZKIOBJLINK *next = link->next;
            // The cast relies on link being the first member of INDEX, so that both share one
            // address.
            auto *index = reinterpret_cast<INDEX *>(link);
            if (picks(index)) ZKIIndexFree(session, index);
            link = next;
        }
    }
}

}  // namespace

extern "C" {

INDEX *ZKIIndexFind(SESSION *session, ZKHANDLE handle) {
    return ZKIFindIndex(session, handle);
}

// The buffer is held locked while it belongs to the index, so it is unlocked before it is freed.
// Both fields are then reset, which makes repeated calls harmless.
void ZKIIndexReleaseEntry(INDEX *index) {
    if (index->entryBuffer != 0) {
        OSUnlockObject(index->entryBuffer);
        OSMemFree(index->entryBuffer);
    }
    index->entryBuffer = 0;
    index->entrySummary = nullptr;
}

uint32_t ZKIIndexReadEntryAt(const INDEX *index, uint32_t mask, VHANDLE *buffer) {
    *buffer = 0;
    // A copy is read from, so looking at the entry does not move the index.
    VCOLLECTIONPOSITION position = index->position;
    // With a full-text search on the index the read has to use the navigator for hits; otherwise
    // it takes the entry at the position.
    const uint16_t navigator = index->ftState != nullptr ? VNAV_CURRENT_HIT : VNAV_CURRENT;
    uint32_t returned = 0;
    const VSTATUS status = VIFReadEntries(index->collection, &position, navigator, 0, navigator, 1,
                                          mask, buffer, nullptr, nullptr, &returned, nullptr);
    if (status != VNOERROR) return VERR(status);
    // Success needs both a buffer and an entry. The buffer then belongs to the caller, who must
    // free it; an empty one is freed here and reported as ZKFAIL_DATA_UNAVAIL.
    if (*buffer != 0 && returned != 0) return ZKSUCCESS;
    if (*buffer != 0) OSMemFree(*buffer);
    *buffer = 0;
    return ZKFAIL_DATA_UNAVAIL;
}

// The two named kinds clear only their own part. Any other value, ZKI_INDEX_STATE_ALL among them,
// empties the index but keeps its database, note class and handle, so it can be loaded again.
void ZKIIndexClearState(SESSION *session, INDEX *index, uint32_t kind) {
    switch (kind) {
        case ZKI_INDEX_STATE_CURRENT:
            ZKIIndexCloseCurrentDocument(session, index);
            ZKIIndexReleaseEntry(index);
            return;
        case ZKI_INDEX_STATE_FTSEARCH:
            clearFtSearch(index);
            return;
        default:
            break;
    }
    // The current document and entry go first, while the view and search they were reached through
    // are still there.
    ZKIIndexClearState(session, index, ZKI_INDEX_STATE_CURRENT);
    clearFtSearch(index);
    ZKIIndexFreeBindings(index);
    std::free(index->newFormName);
    index->newFormName = nullptr;
    // Only the reference is dropped; the form spec is not freed here.
    index->boundForm = nullptr;
    dropView(index);
    closeCollection(index);
    ZKINoteIdListFree(&index->noteIds);
    index->position = VCOLLECTIONPOSITION{};
    index->beforeFirst = 0;
    index->entryCount = 0;
    index->ordinal = 0;
    index->entryMarker = 0;
    index->entryLevel = 0;
    index->entryNoteId = 0;
    index->keyColumnCursor = 0;
}

// Empties the record, takes it out of the session's table and frees it. The pointer and its handle
// must not be used afterwards, which is why closeIndexesWhere reads the next link beforehand.
void ZKIIndexFree(SESSION *session, INDEX *index) {
    ZKIIndexClearState(session, index, ZKI_INDEX_STATE_ALL);
    session->indexes.remove(&index->link);
    std::free(index);
}

bool ZKIIndexHasView(const INDEX *index) {
    return index->collection != 0;
}

// True for an open view, a note-id list or a search, even when it has no entries.
bool ZKIIndexHasContents(const INDEX *index) {
    return index->collection != 0 || index->noteIds.array != nullptr ||
           index->noteIds.pages != nullptr || index->ftState != nullptr;
}

// ---- Closing with a database or a session ----

void ZKIHookCloseIndexesOf(SESSION *session, DATABASE *database) {
    closeIndexesWhere(session,
                      [database](const INDEX *index) { return index->database == database; });
}

void ZKIHookCloseViewSpecIndexes(SESSION *session, DATABASE *database) {
    // Finds indexes that belong to one database but show a view kept in another. When both are the
    // same database viewDatabase is null, and ZKIHookCloseIndexesOf is the one that finds them.
    closeIndexesWhere(session,
                      [database](const INDEX *index) { return index->viewDatabase == database; });
}

bool ZKIHookIndexUsesView(SESSION *session, const DBINFO *dbInfo, NOTEID viewId) {
    for (ZKIOBJLINK *head : session->indexes.buckets) {
        for (ZKIOBJLINK *link = head; link != nullptr; link = link->next) {
            const auto *index = reinterpret_cast<const INDEX *>(link);
            if (index->viewSpec == nullptr || index->viewSpec->head.noteId != viewId) continue;
            // A null viewDatabase means that the view lies in the index's own database.
            const DATABASE *holder =
                index->viewDatabase != nullptr ? index->viewDatabase : index->database;
            // Compares dbInfo and not the DATABASE record, because several open records can share
            // one dbInfo. Note ids repeat between databases, so the id alone would not be enough.
            if (holder->dbInfo == dbInfo) return true;
        }
    }
    return false;
}

bool ZKIHookIndexBoundToForm(SESSION *session, const DATABASE *database, NOTEID formId) {
    for (ZKIOBJLINK *head : session->indexes.buckets) {
        for (ZKIOBJLINK *link = head; link != nullptr; link = link->next) {
            const auto *index = reinterpret_cast<const INDEX *>(link);
            // Here the DATABASE record itself must match, so a form bound through another handle
            // to the same database does not count.
            if (index->database == database && index->boundForm != nullptr &&
                index->boundForm->head.noteId == formId)
                return true;
        }
    }
    return false;
}

}  // extern "C"
