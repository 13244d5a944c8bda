// Where the session frame hands work to the units built on it: closing the objects a session
// holds, an index's current document and (on big-endian hosts) the canonical-data proxy cache.
// The frame only declares the hooks; their bodies are in the units above it (zkhooks/ at the top
// of the unit order, the index unit for those of indexes), so the frame includes none of them.
#pragma once

#include "zksess/session.h"

extern "C" {

// Closes every database the session still holds, each with the indexes and documents opened
// on it, with ZKDBCLOSEF_SAVE_DOCS exactly when the session's termFlags hold ZKTERMF_SAVE_DOCS;
// afterwards the database, index and document tables are empty. Runs on the owning thread while
// the session can still be found, so the close may use the call frame's lookups.
void ZKIHookCloseDatabases(SESSION *session);

// Closes the indexes of the session opened on the database record (kind 16), and the indexes that
// view specs of its design cache hold on it (kind 17). Each close reports its own failure.
void ZKIHookCloseIndexesOf(SESSION *session, DATABASE *database);
void ZKIHookCloseViewSpecIndexes(SESSION *session, DATABASE *database);

// Closes the documents of the session opened on the database record (kind 18), each with the
// document close flags given; returns the first failure, each reported by its close.
uint32_t ZKIHookCloseDocumentsOf(SESSION *session, DATABASE *database, uint32_t documentFlags);

// True when an open index of the session, on any record sharing the design cache, shows the
// view or folder.
bool ZKIHookIndexUsesView(SESSION *session, const DBINFO *dbInfo, NOTEID viewId);

// True when an open index of the session, opened through this database record, is bound to the
// form with that note id.
bool ZKIHookIndexBoundToForm(SESSION *session, const DATABASE *database, NOTEID formId);

// Clears the session's cached listings (server list, catalog, database-list and catalog-list
// caches) and its add-in interval timers.
void ZKIHookClearSessionStates(SESSION *session);

// Releases what the single-purpose units keep in the session: cached import and export filter
// entries, the add-in status line, the kept mail file and outgoing mail database, and the
// certifier context.
void ZKIHookReleaseUnitResources(SESSION *session);

// The index's current document, or null when it has no open note.
DOCUMENT *ZKIHookIndexCurrentDocument(INDEX *index);

// Fills in the special codes of `length` bytes of text for the current entry of the index's view
// into `output` (at most `room` - 1 bytes and a NUL; *produced its length). *expanded stays false
// when the index shows no view, or when `document` is given and the current entry is not its
// note: the caller then drops the codes. Returns 0, the platform's status of the entry read or
// of the expansion, or ZKFAIL_PROGRAM when there is no entry at the index's position.
uint32_t ZKIHookIndexTranslate(SESSION *session, INDEX *index, DOCUMENT *document, const char *text,
                               uint16_t length, char *output, uint16_t room, uint16_t *produced,
                               bool *expanded);

// The canonical-data proxy cache of a session (big-endian hosts only): made with the session,
// closed with it, and the thread's outstanding copies collected at each ZKTerm.
uint32_t ZKIHookOpenProxyCache(SESSION *session);
void ZKIHookCloseProxyCache(SESSION *session);
void ZKIHookCollectProxies(void);

}  // extern "C"
