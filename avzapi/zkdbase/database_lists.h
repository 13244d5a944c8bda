// Finding databases without opening them (the database listing kept in the session, the catalog,
// the lookups by title and replica id) and making new ones (the design collection of a new
// database). None of this is exported; statuses are returned, not reported.
#pragma once

#include <cstdint>

#include "vantra/vformula.h"
#include "vantra/vtypes.h"
#include "zksess/session.h"

// What the catalog search by replica id found: the last matching document's server and path.
struct ZKIREPLICAMATCH {
    bool found;
    char server[128];
    char path[256];
};

extern "C" {

// A summary item's text (after its type word) and its length; null when missing or not text.
const char *ZKISummaryText(const void *summary, const char *name, uint32_t *length);

// ---- The session's database listing ----

// Frees the listing (session state kind 4).
void ZKIDbListClear(SESSION *session);
// Moves the listing by `mode` (ZKLIST_), making it first when none is kept for these arguments
// (kind 0-8, ZKDBLISTF_ flags) or the mode is ZKLIST_FIRST; the entry reached is the current one.
// ZKFAIL_ILLEGAL_ENUM, ZKFAIL_DATA_UNAVAIL, ZKFAIL_END_OF_DATA, ZKFAIL_OUT_OF_MEMORY or the
// platform's error number.
uint32_t ZKIDbListStep(SESSION *session, const char *server, const char *directory, uint32_t kind,
                       uint32_t flags, uint32_t mode);

// ---- The catalog ----

// Opens a server's catalog (null: this machine's) and its default view into the session's
// catalog fields. ZKFAIL_INVALID_DATABASE (not reported) when the catalog cannot be opened; a
// failure to open its view is reported and returned.
uint32_t _GetCatalogView(SESSION *session, const char *server);
// Closes the session's catalog (session state kind 3).
void ZKICatalogClear(SESSION *session);

// Opens the server's catalog (null: this machine's) into the session, before its first entry.
uint32_t ZKIOpenCatalog(SESSION *session, const char *server);
// The server a catalog entry names into `server` (ZKMAXLEN_FILEPATH bytes): its "Server", else
// its first other text item that is not "Pathname", "Title" or "Managers". ZKFAIL_DATA_UNAVAIL
// when it names none.
uint32_t GetCatalogServer(const void *summary, char *server);
// The VSFSearch callback of the catalog search by replica id (a ZKIREPLICAMATCH is the context).
VSTATUS SearchReplicaID(void *context, const VSEARCHMATCH *match, const void *summary);

// ---- A new database's design ----

// Stores the default view of a new database: an empty title, every document, one column of the
// document number. Returns 0 or the platform's status; nothing is stored after a failure.
uint32_t ZKIDbCreateDefaultView(VHANDLE vantraHandle);

// ---- The design collection ----

// Makes sure the database has its design collection: the note, and its index built once.
VSTATUS ZKIVantraDesignCollCreate(VHANDLE db);
// The design collection note; `noteId` may be null.
VSTATUS _ZK_DesignNoteCreate(VHANDLE db, NOTEID *noteId);
// Appends "$Collation": every design note by "$TITLE", ascending.
VSTATUS _ZK_SetDesignCollation(VHANDLE note);
// A new, empty compiled formula (0 after a failure).
VSTATUS _ZK_VSFFormulaCreate(VHANDLE *formula);

}  // extern "C"
