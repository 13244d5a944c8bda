// The library's record of an open database (DATABASE), the design cache shared by the records of
// one database in a session (DBINFO), and the routines that open, find and close them.
//
// A DATABASE lives from its open or reopen until its close, its hand-over or the end of its
// session; indexes, documents and listings opened through it are closed with it, in the fixed
// order of close_database.cpp. All of this runs on the owning session's thread; the only reader
// from another thread is the reopen, which reads under the session pool's read guard while a
// close unlinks under its write guard.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"
#include "zksess/session.h"
#include "zksess/tlcursor.h"

// Design kinds of the design-name listings (one bit each).
inline constexpr uint32_t ZKIDESIGN_FORM = 0x01;
inline constexpr uint32_t ZKIDESIGN_SUBFORM = 0x02;
inline constexpr uint32_t ZKIDESIGN_VIEW = 0x04;
inline constexpr uint32_t ZKIDESIGN_FOLDER = 0x08;
inline constexpr uint32_t ZKIDESIGN_NAVIGATOR = 0x10;
inline constexpr uint32_t ZKIDESIGN_AGENT = 0x20;
// Marks beside the kind: the database's default note of its class, a private note, and (only in
// the entries of the design-name listings) a hidden one.
inline constexpr uint32_t ZKIDESIGN_DEFAULT = 0x2000;
inline constexpr uint32_t ZKIDESIGN_PRIVATE = 0x4000;
inline constexpr uint32_t ZKIDESIGN_HIDDEN = 0x8000;
// The bits that name the kind.
inline constexpr uint32_t ZKIDESIGN_KIND_MASK = 0x0FFF;

// The six listings a record keeps, in this order.
enum ZKIDESIGNLISTNO : uint32_t {
    ZKI_LIST_FORMS,
    ZKI_LIST_SUBFORMS,
    ZKI_LIST_VIEWS,
    ZKI_LIST_FOLDERS,
    ZKI_LIST_NAVIGATORS,
    ZKI_LIST_AGENTS,
    ZKI_DESIGN_LISTS
};

// One cached design-name listing: filled by the search callback the owner is handed to, walked
// by the text-list cursor.
struct ZKIDESIGNLIST {
    DATABASE *owner;
    TEXTLISTCURSOR names;
    uint32_t kinds;  // ZKIDESIGN_ bits being listed
};

// The options a record copies from its session at open (the session's first eight options, in
// the same order).
struct ZKIDBOPTIONS {
    uint32_t delayCommit;         // database property 2
    uint32_t strictBind;          // 3
    uint32_t strictBindCompute;   // 32: compute strictly bound documents with their form
    uint32_t docOpenDesign;       // 5: design notes may be opened as documents
    uint32_t fetchDesignFormula;  // 4
    uint32_t summaryLimit;        // 1: bytes, at most ZKMAXLEN_SUMMARY_DATA
    uint32_t viewCacheRows;       // 28: never 0
    uint32_t readSubformFields;   // 29
};

struct DATABASE {
    ZKIOBJLINK link;  // handle and the links of the session's database buckets
    VHANDLE vantraHandle;
    DBINFO *dbInfo;
    ZKIDBOPTIONS options;
    uint16_t build;  // the database file's platform build, read at open
    ZKIDESIGNLIST designLists[ZKI_DESIGN_LISTS];
    TEXTLISTCURSOR aclEntries;  // two entries per ACL entry: name, 18-byte level/flags/roles
    VHANDLE acl;                // the ACL read for changes, 0 when none
    uint32_t aclModified;       // stored at close when set
    TEXTLISTCURSOR aclHistory;
    VHANDLE lastFormula;  // the formula compiled last on a document of this database
    VHANDLE lastCompute;  // and its compute context
};

// The head of every design spec kept in a DBINFO. `release` frees the whole spec (with this
// head); `deleted` is set when its note was deleted through the library, so that the kept spec
// no longer serves.
struct ZKIDESIGNSPEC {
    ZKIDESIGNSPEC *next;
    NOTEID noteId;
    uint32_t deleted;
    void (*release)(ZKIDESIGNSPEC *spec);
};

// The kinds of spec a DBINFO keeps.
enum ZKISPECKIND : uint32_t { ZKI_SPEC_FORM, ZKI_SPEC_VIEW, ZKI_SPEC_AGENT, ZKI_SPEC_FIELD };
inline constexpr uint32_t ZKI_SPEC_KINDS = 4;

struct DBINFO {
    TIMEDATE dbId;  // the key of the session's list
    char *server;   // as given to the first open; null for an empty server (malloc'd)
    char *path;     // as given to the first open (malloc'd)
    char *title;    // the title when the session first opened the database (malloc'd)
    ZKIDESIGNSPEC *specs[ZKI_SPEC_KINDS];  // forms, views, agents, shared fields
    uint32_t refCount;                     // DATABASE records that point here
    DBINFO *next;
};

// Flags of ZKDatabaseGetVantraHandle.
inline constexpr uint32_t ZKI_VANTRA_HANDLE_LEND = 0x40000000u;
inline constexpr uint32_t ZKI_VANTRA_HANDLE_HAND_OVER = 0x80000000u;
inline constexpr uint32_t ZKI_DBOPEN_FLAGS = 0x3BAu;

extern "C" {

// ---- The design cache ----

// Makes a DBINFO (reference count 0) for the platform database: its id, copies of the server
// (none when null or empty) and path, and its title. ZKFAIL_OUT_OF_MEMORY, or the platform's
// error number when the id cannot be read.
uint32_t ZKIDbInfoCreate(VHANDLE vantraHandle, const char *server, const char *path,
                         DBINFO **dbInfo);
// The session's DBINFO of the platform database's id, or null.
DBINFO *_ZKISessionGetDbInfo(SESSION *session, VHANDLE vantraHandle);
// Kind 15 of the closing: a DBINFO whose count is 0 leaves the session's list and is freed with
// every spec it keeps; ZKFAIL_PROGRAM while records still point to it.
uint32_t ZKIDbInfoRelease(SESSION *session, DBINFO *dbInfo);
// The spec of that kind and note id kept in the DBINFO (deleted or not), or null.
ZKIDESIGNSPEC *ZKIDbInfoFindSpec(DBINFO *dbInfo, ZKISPECKIND kind, NOTEID noteId);
// Keeps a spec (at the head of its kind's chain).
void ZKIDbInfoAddSpec(DBINFO *dbInfo, ZKISPECKIND kind, ZKIDESIGNSPEC *spec);
// Marks the kept spec of that note deleted, so that it no longer serves; nothing when none.
void ZKIDbInfoMarkDeleted(DBINFO *dbInfo, ZKISPECKIND kind, NOTEID noteId);
// True when an open index of the session on any record sharing the DBINFO uses the view.
bool _ZKISessionIsViewFolderActive(SESSION *session, const DATABASE *database, NOTEID viewId);

// ---- Opening ----

// The path the platform is asked to open for `path` on `server`: the path itself on this machine
// (no server, or the session's local server), else the network path written into `buffer`
// (ZKMAXLEN_FILEPATH bytes). 0, ZKFAIL_OVERFLOW or the platform's error number.
uint32_t ZKIDbPathOnServer(SESSION *session, const char *server, const char *path, char *buffer,
                           const char **chosen);

// The record over an opened platform database, registered in the session; the DBINFO is found
// or made from `server` and `path`, the options come from `options`, the build from the
// database unless `build` is given. On failure the platform database stays the caller's.
uint32_t ZKIDbRegister(SESSION *session, VHANDLE vantraHandle, const char *server, const char *path,
                       const ZKIDBOPTIONS &options, const uint16_t *build, ZKHANDLE *handle);
// The session's options as a record copies them.
ZKIDBOPTIONS ZKIDbOptionsOf(const SESSION *session);

// ---- Closing ----

// Clears one kind of a record's state (6-20, 29); kinds 18 and 20 need the close flags
// (ZKFAIL_PROGRAM without them), kind 15 a reference count of 0. Reports its failure.
uint32_t _ClearDatabaseState(SESSION *session, DATABASE *database, uint32_t kind,
                             const uint32_t *flags);
// Closes the record with everything opened through it, in the fixed order; with `handOver` the
// platform database is not closed but stored there (0 first). Reports its failures.
uint32_t _CloseDATABASE(SESSION *session, ZKHANDLE handle, uint32_t flags, VHANDLE *handOver);
// Closes every database the session still holds (the session's end).
void ZKIDbCloseAll(SESSION *session);

// ---- The icon note ----

// Writes the information text as "$TITLE" of the icon note and stores it.
uint32_t ZKIDbRefreshIconInfo(VHANDLE vantraHandle, const char *info);
// Direction 1 reads whether stored forms are allowed into *value; 2 writes it from *value.
// ZKFAIL_PROGRAM when the icon note cannot be opened; a failed write gives its platform status.
uint32_t ZKIDbTranslateStoredForm(uint32_t direction, uint32_t *value, VHANDLE vantraHandle);

}  // extern "C"
