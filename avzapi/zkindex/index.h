// The library's record of an open index (INDEX): an empty index, a view or folder (flat or not,
// optionally with a view-entry cache), a formula-search result (a list of note ids) or a
// full-text result over a view or over the database. The routines here are the cores of the
// index calls: they return statuses and report nothing, so that calls of the library can use one
// another without a nested call frame.
#pragma once

#include <cstdint>

#include "vantra/vcollection.h"
#include "vantra/vtypes.h"
#include "zkdbase/database.h"
#include "zkdoc/document.h"
#include "zksess/object_call.h"
#include "zkvcache/vcache.h"

struct VIEWSPEC;
struct BINDFIELD;

// Room of the note-id list: one array of 512 ids, then of 8192, then pages of 8192.
inline constexpr uint32_t ZKI_NOTEIDS_FIRST = 512;
inline constexpr uint32_t ZKI_NOTEIDS_PAGE = 8192;

// The ids a formula search found, in the order found.
struct ZKINOTEIDLIST {
    NOTEID *array;   // page count 0 or 1
    NOTEID **pages;  // page count 2 or more
    int16_t pageCount;
    uint32_t tableRoom;  // page pointers the table has room for
};

// The state of a full-text search result in an index, and what a cancel restores.
struct FTSEARCHSTATE {
    VHANDLE search;
    VHANDLE resultList;   // without a view: u32 count, u32 0, ids, one score byte per hit
    VHANDLE resultTable;  // on a view: the hits as an ID table
    uint32_t scores;      // the search asked for scores
    uint32_t currentScore;
    VCOLLECTIONPOSITION savedPosition;
    uint32_t savedBeforeFirst;
    uint32_t savedCount;
    uint32_t savedOrdinal;
    TIMEDATE savedTime;
};

struct INDEX {
    ZKIOBJLINK link;  // handle and the links of the session's index buckets
    DATABASE *database;
    uint32_t flatView;
    uint16_t noteClass;
    FORMSPEC *boundForm;     // a form of the database, or null
    char *newFormName;       // a form still to be created for stored documents (malloc'd), or null
    VIEWSPEC *viewSpec;      // of the open view or folder
    DATABASE *viewDatabase;  // the record holding the view when it is not `database`
    ZKINOTEIDLIST noteIds;
    VHANDLE collection;
    VCOLLECTIONPOSITION position;
    VHANDLE unreadList;
    VHANDLE collapsedList;
    uint32_t beforeFirst;
    uint32_t entryCount;
    uint32_t ordinal;
    BINDFIELD *bindings;  // newest first
    // The document of the current entry while loaded (its note open); its handle is the index's
    // with bit 31 set.
    DOCUMENT currentDocument;
    VHANDLE entryBuffer;  // the current entry read without the cache, locked; 0 when none
    uint32_t entryMarker;
    uint16_t entryLevel;
    const uint8_t *entrySummary;
    NOTEID entryNoteId;
    FTSEARCHSTATE *ftState;
    uint32_t keyColumnCursor;
    TIMEDATE time;
    VCACHE *cache;
};

// Kinds of an index's state that are cleared together.
inline constexpr uint32_t ZKI_INDEX_STATE_ALL = 24;
inline constexpr uint32_t ZKI_INDEX_STATE_CURRENT = 25;
inline constexpr uint32_t ZKI_INDEX_STATE_FTSEARCH = 26;

// The read mask of the index's entry reads: note id, class, indent and summary values.
inline constexpr uint32_t ZKI_INDEX_READ_MASK =
    VREAD_NOTEID | VREAD_NOTECLASS | VREAD_INDENT | VREAD_SUMMARY_VALUES;

extern "C" {

// ---- Records ----

// The index of the handle, found with the frame's lookups; null when the session has none.
INDEX *ZKIIndexFind(SESSION *session, ZKHANDLE handle);
// Clears one kind of the index's state: everything it holds (24), its current document and entry
// data (25), its full-text search (26).
void ZKIIndexClearState(SESSION *session, INDEX *index, uint32_t kind);
// Clears everything and frees the record, which leaves the session's table.
void ZKIIndexFree(SESSION *session, INDEX *index);

// ---- Contents ----

bool ZKIIndexHasView(const INDEX *index);
bool ZKIIndexHasContents(const INDEX *index);
// The number of ids of the note-id list and the id at a 1-based place.
NOTEID ZKINoteIdListAt(const ZKINOTEIDLIST *list, uint32_t ordinal);
// Appends an id; ZKFAIL_OUT_OF_MEMORY when no room can be had.
uint32_t ZKINoteIdListAppend(ZKINOTEIDLIST *list, uint32_t count, NOTEID id);
// Gives back the room the last array or page does not use.
void ZKINoteIdListTrim(ZKINOTEIDLIST *list, uint32_t count);
void ZKINoteIdListFree(ZKINOTEIDLIST *list);

// The index holds a note-id list: a formula search's result, or the hits of a full-text search
// without a view.
bool ZKIIndexHasNoteIdList(const INDEX *index);
// Inserts into `table` the ids of the note-id list (the hits of a full-text search over it), or
// every document of the view read from its first entry (its hits during a full-text search).
uint32_t ZKIIndexCollectListIds(const INDEX *index, VHANDLE table);
uint32_t ZKIIndexCollectViewIds(const INDEX *index, VHANDLE table);
// A new ID table of the documents the index holds: its note-id list, else its view, else
// ZKFAIL_NO_VIEW. The caller destroys the table; *table is 0 after a failure.
uint32_t ZKIIndexGetIDTable(const INDEX *index, VHANDLE *table);

// The view's entry count as an index counts it, with the index put before its first entry.
uint32_t _ZKIViewGetSize(INDEX *index);
// Opens a view or folder into the index.
uint32_t ZKIIndexOpenView(SESSION *session, INDEX *index, ZKHANDLE viewDatabase, NOTEID viewId,
                          uint32_t flags);
// The number of rows of the cache (index property 13).
uint32_t ZKIIndexSetCacheRows(INDEX *index, uint32_t rows);

// ---- Moves ----

// One move of the index; the outs may be null.
uint32_t ZKIIndexNavigate(SESSION *session, INDEX *index, uint32_t code, uint32_t flags,
                          NOTEID *noteId, uint16_t *level);
// During a full-text search a document row counts as a response when its summary values hold a
// value past the view's own columns.
bool ZKIIndexFtResponse(const INDEX *index, const uint8_t *summary);
// Releases the entry buffer of the current entry.
void ZKIIndexReleaseEntry(INDEX *index);
// Reads the entry at the index's position (the current hit during a full-text search) with the
// read mask into *buffer, which the caller frees; ZKFAIL_DATA_UNAVAIL when there is none.
uint32_t ZKIIndexReadEntryAt(const INDEX *index, uint32_t mask, VHANDLE *buffer);

}  // extern "C"
