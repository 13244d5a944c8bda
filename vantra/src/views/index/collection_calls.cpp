// Opening, updating and closing collections, and the collection handle lookups the other view
// units use.
#include <memory>

#include "runtime/call_boundary.h"
#include "store/database.h"
#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "views/collection.h"
#include "views/index/index_engine.h"
#include "views/index/index_state.h"

namespace vantra::views {

// The shared pointer keeps the collection alive for the caller even if the handle is closed
// meanwhile. On failure `out` is null.
VSTATUS findCollection(VHANDLE handle, std::shared_ptr<Collection> &out) {
    out = store::findHandleAs<Collection>(handle);
    return out ? VNOERROR : VERR_INVALID_HANDLE;
}

// Replaces the earlier hits as a whole; an empty id list clears them.
VSTATUS setSearchHits(VHANDLE collection, std::vector<NOTEID> ids, std::vector<uint16_t> scores) {
    std::shared_ptr<Collection> c;
    VSTATUS st = findCollection(collection, c);
    if (st != VNOERROR) return st;
    // Keeps one score for each id: three ids with the single score 70 give 70, 0, 0, and surplus
    // scores are dropped.
    if (scores.size() != ids.size()) scores.resize(ids.size(), 0);
    std::lock_guard lock(c->mutex);
    // Must be set before the ids are moved away.
    c->hasHits = !ids.empty();
    c->hitIds = std::move(ids);
    c->hitScores = std::move(scores);
    return VNOERROR;
}

// The cast is not checked at run time: `engine` must hold an IndexState, as VIFOpenCollection
// stores it, or be null, which gives null. The other calls here use it with the collection's mutex
// held.
std::shared_ptr<IndexState> indexStateOf(Collection &collection) {
    return std::static_pointer_cast<IndexState>(collection.engine);
}

VSTATUS collectionIndexStats(VHANDLE handle, IndexStats &stats) {
    std::shared_ptr<Collection> c;
    VSTATUS st = findCollection(handle, c);
    if (st != VNOERROR) return st;
    std::lock_guard lock(c->mutex);
    auto state = indexStateOf(*c);
    if (!state) return VERR_INVALID_HANDLE;
    // Copied under the lock, so the figures belong together even while another thread updates the
    // index.
    stats = state->stats;
    return VNOERROR;
}

}  // namespace vantra::views

using namespace vantra;
using namespace vantra::views;

extern "C" VSTATUS VIFOpenCollection(VHANDLE viewDb, VHANDLE dataDb, NOTEID viewNoteId,
                                     uint16_t flags, VHANDLE unreadTable, VHANDLE *collection,
                                     VHANDLE *viewNote, UNID *viewUnid, VHANDLE *collapsedList,
                                     VHANDLE *selectedList) {
    return vantra::callBoundary([&]() -> VSTATUS {
        (void)unreadTable;  // unread marks are the caller's: the index does not keep them
        // The output handles are cleared before anything can fail, so a caller never finds an old
        // value in them after an error. `viewUnid` is written only on success, and the collapsed
        // and selected lists stay null.
        if (collection == nullptr) return VERR_BAD_PARAM;
        *collection = VNULLHANDLE;
        if (viewNote != nullptr) *viewNote = VNULLHANDLE;
        if (collapsedList != nullptr) *collapsedList = VNULLHANDLE;
        if (selectedList != nullptr) *selectedList = VNULLHANDLE;
        if (viewNoteId == 0) return VERR_NOTE_NOT_FOUND;
        store::DbFileRef viewFile, dataFile;
        VSTATUS st = store::findDatabaseFile(viewDb, viewFile);
        if (st == VNOERROR) st = store::findDatabaseFile(dataDb, dataFile);
        if (st != VNOERROR) return st;

        auto c = std::make_shared<Collection>();
        auto state = std::make_shared<IndexState>();
        std::shared_ptr<const RowSet> rows;
        st = openIndex(*viewFile.get(), dataFile, viewNoteId, flags, *state, rows);
        if (st != VNOERROR) return st;
        c->rows = std::move(rows);
        c->viewFile = viewFile;
        c->dataFile = dataFile;
        c->viewNoteId = state->design.noteId;
        // Both values are copied out here because `state` is moved into the collection below and
        // is null afterwards. They come from the design that was read, not from the argument.
        const UNID unid = state->design.unid;
        const NOTEID noteToOpen = state->design.noteId;
        c->engine = std::move(state);

        VHANDLE note = VNULLHANDLE;
        // The note is opened before the collection gets its handle, so a failure here needs no
        // cleanup: the collection goes away with its last pointer.
        if (viewNote != nullptr && (st = VSFNoteOpen(viewDb, noteToOpen, 0, &note)) != VNOERROR)
            return st;
        VHANDLE handle = VNULLHANDLE;
        if ((st = store::addHandle(c, handle)) != VNOERROR) {
            // The note handle has not been handed out yet, so it must be closed here or it would
            // leak.
            if (note != VNULLHANDLE) VSFNoteClose(note);
            return st;
        }
        *collection = handle;
        if (viewNote != nullptr) *viewNote = note;
        if (viewUnid != nullptr) *viewUnid = unid;
        return VNOERROR;
    });
}

// Looking the handle up first rejects a handle that is not a collection instead of removing it. A
// call still running on another thread keeps its own pointer and can finish. The view note handed
// out on opening is not closed here; it stays with the caller.
extern "C" VSTATUS VIFCloseCollection(VHANDLE collection) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<Collection> c;
        VSTATUS st = findCollection(collection, c);
        if (st != VNOERROR) return st;
        store::removeHandle(collection);
        return VNOERROR;
    });
}

extern "C" VSTATUS VIFUpdateCollection(VHANDLE collection) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<Collection> c;
        VSTATUS st = findCollection(collection, c);
        if (st != VNOERROR) return st;
        // Held throughout the update, so two updates of one collection run one after the other and
        // do not change the shared state together.
        std::lock_guard lock(c->mutex);
        auto state = indexStateOf(*c);
        if (!state) return VERR_INVALID_HANDLE;
        std::shared_ptr<const RowSet> rows;
        st = updateIndex(*c->viewFile.get(), c->dataFile, *state, rows);
        // Without a new row set, or after an error, the collection keeps its present rows. The set
        // is replaced, not edited, so whoever still holds the old one can go on reading it.
        if (st == VNOERROR && rows) c->rows = std::move(rows);
        return st;
    });
}
