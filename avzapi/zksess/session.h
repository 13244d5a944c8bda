// The per-thread SESSION, the process-wide SESSPOOL that holds them, and the functions every
// exported call uses to find its session and its objects.
//
// Each thread that uses the library owns one SESSION, made by its _ZKInit and ended by its
// last ZKTerm. Objects a thread opens are named by ZKHANDLEs that carry the owning session's
// number, and only that thread may use them. The pool is guarded by a reader/writer guard:
// lookups read, adding and removing thread sessions write. A session itself is never locked,
// because only its own thread touches it.
#pragma once

#include <cstdint>

#include "avzapi.h"
#include "vantra/vformat.h"
#include "vantra/vintl.h"
#include "vantra/vtypes.h"
#include "zkmt/zkmt.h"
#include "zksess/objects.h"
#include "zksess/tlcursor.h"

// Records of the units built on the session; each begins with its ZKIOBJLINK where it is kept
// in a session table.
struct DATABASE;
struct INDEX;
struct DOCUMENT;
struct COMPOSITE;
struct DBINFO;
struct ZKITIMER;

// This library's interface version, and the versions it accepts from callers.
inline constexpr uint32_t ZKI_INTERFACE_VERSION = ZKAPI_LIBRARY_VERSION;
inline constexpr uint32_t ZKI_OLDEST_CALLER_VERSION = 0x20000;
inline constexpr uint32_t ZKI_NEWEST_CALLER_VERSION = 0x45100;
// Callers below this version exchange the older layouts of the public records.
inline constexpr uint32_t ZKI_VERSION_NEW_LAYOUTS = 0x40000;
// Callers below this version (the oldest) have the short name fields: 66, 33 and 33 bytes.
inline constexpr uint32_t ZKI_VERSION_LONG_NAMES = 0x20306;

// Thread sessions have the numbers 1..511 (their slot + 1); the number fills bits 22-30 of
// every handle, and a 512th would reach bit 31.
inline constexpr uint32_t ZKI_MAX_THREAD_SESSIONS = 511;
inline constexpr uint32_t ZKI_POOL_GROWTH = 16;

// Session options, copied into each database record at its open.
struct ZKISESSIONOPTIONS {
    uint32_t delayCommit;         // session property 6
    uint32_t strictBind;          // 7
    uint32_t strictBindCompute;   // 21: compute with the bound form
    uint32_t docOpenDesign;       // 9: open design documents
    uint32_t fetchDesignFormula;  // 8
    uint32_t summaryLimit;        // 5: in bytes
    uint32_t viewCacheRows;       // 17
    uint32_t readSubformFields;   // 18
    uint32_t maxDbSize;           // 19: in gigabytes
};

// The session's value format in the platform's packed form.
struct ZKIVALUEFORMAT {
    VNUMFMT number;
    VTIMEFMT time;
    uint16_t listSeparators;  // display separator in bits 12-15, accepted separators in 0-11
    uint16_t itemFlags = 0;   // item flags added when a value is written as an item; 0 here
};

struct ZKICATALOG {
    char *server;
    VHANDLE database;
    VHANDLE collection;
    uint8_t position[132];        // where the catalog listing stands
    uint8_t locatePosition[132];  // where the last lookup by title stood
};

// One database or directory found by a database listing.
struct ZKIDBLISTENTRY {
    uint32_t kind;  // 0 directory, 1 database
    char *path;
    char *title;  // null for a directory
    uint16_t titleLength;
    ZKIDBLISTENTRY *next;
};

// The database listing a session keeps between its steps, with the arguments it was made for.
struct ZKIDBLIST {
    uint32_t held;     // 1 while a listing is kept (it may have no entries)
    char *server;      // null for this machine (malloc'd)
    char *directory;   // null for the top data directory (malloc'd)
    uint32_t kind;     // 0 to 8
    uint32_t flags;    // ZKDBLISTF_ bits
    ZKIDBLISTENTRY *first;
    ZKIDBLISTENTRY *current;  // null before the first step
};

struct SESSION {
    uint32_t truncateText = ZKDEFAULT_TRUNCATE_TEXT;        // property 2
    uint32_t keepMailDbOpen = ZKDEFAULT_KEEP_MAILDB_OPEN;   // property 3
    uint32_t abbreviateNames = ZKDEFAULT_ABBREVIATE_NAMES;  // property 4
    char newlineDelimiter[8] = "\r\n";                      // property 14: 5 characters + NUL
    uint32_t newlineDelimiterLength = 2;
    // Lengths of the date separator, time separator, AM text and PM text of `intl`.
    uint16_t separatorLengths[4] = {};
    ZKIVALUEFORMAT format = {{2, 0, 0, 0}, {0, 0, 0, 2}, 0x200E};
    VINTL intl = {};
    char addinTaskName[256] = {};  // property 16
    ZKISESSIONOPTIONS options = {
        ZKDEFAULT_DELAY_COMMIT,    ZKDEFAULT_STRICT_BIND,          ZKDEFAULT_STRICT_BIND_COMPUTE,
        ZKDEFAULT_DOCOPEN_DESIGN,  ZKDEFAULT_FETCH_DESIGN_FORMULA, ZKDEFAULT_SUMMARY_LIMIT,
        ZKDEFAULT_VIEW_CACHE_ROWS, ZKDEFAULT_READ_SUBFORM_FIELDS,  ZKDEFAULT_MAX_DB_SIZE};

    // The error of the current or last call (0 = none) and the receivers the caller registered.
    uint32_t lastError = 0;
    uint32_t lastSeverity = 0;
    char lastErrorText[ZKMAXLEN_ERROR] = {};
    char *registeredText = nullptr;
    ZKSTATUS *registeredCode = nullptr;
    uint32_t *registeredSeverity = nullptr;
    ZKERRORPROC registeredProcedure = nullptr;
    uint32_t registeredUserData = 0;
    // Whose string resources give the text of a platform status; 0 = the platform's own.
    VHMODULE messageModule = 0;

    DBINFO *dbInfoList = nullptr;
    // The next handle number, shared by all kinds of object.
    uint32_t handleCounter = 1;
    ZKIOBJTABLE<10> databases = {};
    ZKIOBJTABLE<10> indexes = {};
    ZKIOBJTABLE<20> documents = {};
    ZKIOBJTABLE<10> composites = {};

    // State of listings and of single-purpose calls, each owned by the unit named.
    uint32_t importExportState[4] = {};  // rich-text import and export listings
    TEXTLISTCURSOR serverList = {};      // server listing
    char *localServerName = nullptr;     // property 1, at most 127 characters (malloc'd)
    VHANDLE consoleReplyHandle = 0;      // last server console reply
    char *consoleReplyText = nullptr;    // its copy (malloc'd)
    VHANDLE statusLine = 0;              // add-in status line
    ZKITIMER *intervalTimers = nullptr;  // add-in interval timers
    VHANDLE certifierContext = 0;
    ZKIDBLIST databaseList = {};         // database listing
    ZKICATALOG catalog = {};
    uint32_t catalogListCache[4] = {};
    VHANDLE keptMailFile = 0;  // kept open under property 3
    VHANDLE keptMailDatabase = 0;
    char scratch[1028] = {};  // names and paths of single calls
    // Block records of an item deletion; points at its own inline area until that overflows.
    void *itemDeletionList = nullptr;
    uint8_t itemDeletionArea[128] = {};
    uint8_t collectionPosition[132] = {};  // work position of the index calls

    uint32_t interfaceVersion = 0;  // the caller's, from _ZKInit
    uint16_t platformBuild = 0;     // property 20
    char *releaseText = nullptr;    // property 15 (malloc'd)
    uint32_t initCount = 1;         // _ZKInit calls not yet ended by ZKTerm
    uint32_t owningThread = 0;
    uint16_t sessionNumber = 0;  // 0 for the main session, slot + 1 for a thread session
    uint32_t termFlags = 0;      // flags of the ZKTerm that ends the session
};

struct SESSPOOL {
    SESSION *mainSession;
    SESSION **threadSessions;  // slot i holds the session numbered i + 1, or null
    uint32_t capacity;
    uint32_t count;
    uint32_t lowestFree;     // the lowest empty slot; equal to the capacity when full
    ZKIEVENT noThreadEvent;  // signalled while no thread session exists
    RWGUARD guard;
};

extern "C" {

// The process's pool; null while the library is not initialised.
extern SESSPOOL *pgSessPool;

// ---- Pool ----
uint32_t ZKISessPoolInit(SESSPOOL *pool);
uint32_t ZKISessPoolSetMain(SESSPOOL *pool, SESSION *session);
// Gives the calling thread's session the lowest free slot. A 512th concurrent thread session
// is refused with ZKFAIL_OUT_OF_MEMORY.
uint32_t ZKISessPoolAddSession(SESSPOOL *pool, SESSION *session);
// Closes what the session holds, empties its slot and frees it.
uint32_t ZKISessPoolRemoveSession(SESSPOOL *pool, SESSION *session);
uint32_t ZKISessPoolGetCurrentSess(SESSPOOL *pool, SESSION **session);
uint32_t ZKISessPoolGetSessByHandle(SESSPOOL *pool, ZKHANDLE handle, uint32_t checkThread,
                                    SESSION **session);
// The session the handle's bits 22-30 name, whoever owns it, or null. The caller holds the
// pool's read guard, which keeps the session, and the records it unlinks under the write guard,
// from going.
SESSION *ZKISessPoolSessionOfHandle(const SESSPOOL *pool, ZKHANDLE handle);
uint32_t ZKISessPoolWaitForThreads(SESSPOOL *pool, uint32_t timeout);
uint32_t ZKISessPoolSignalNoThread(SESSPOOL *pool);
uint32_t ZKISessPoolClose(SESSPOOL *pool);

// ---- Sessions ----
uint32_t ZKISessionCreate(SESSION **session, uint32_t interfaceVersion);
// Closes what the session holds, frees it and nulls the caller's pointer.
uint32_t ZKISessionDestroy(SESSION **session);
// The first half of ZKISessionDestroy: everything the session holds is closed while the
// session can still be found by its thread.
void ZKISessionCloseAll(SESSION *session);
// The second half: the record itself.
void ZKISessionFree(SESSION **session);

// ---- Objects ----
// A fresh handle of the session: the counter wraps within 22 bits and skips 0 and every value
// an open object of the session still holds. 0 when every value is taken.
ZKHANDLE ZKISessionNewHandle(SESSION *session);
// True when an open database, index, document or composite of the session has this handle.
bool ZKISessionHandleInUse(const SESSION *session, ZKHANDLE handle);

DATABASE *_GetDatabase(SESSION *session, ZKHANDLE handle);
INDEX *_GetIndex(SESSION *session, ZKHANDLE handle);
// With bit 31 set, the current document of the index named by the other bits.
DOCUMENT *_GetDocument(SESSION *session, ZKHANDLE handle);
COMPOSITE *_GetComposite(SESSION *session, ZKHANDLE handle);

}  // extern "C"

// Gives a new record a fresh handle and links it into its table (it becomes the cache).
// Returns the handle, or ZKNULLHANDLE when the session has none left.
template <uint32_t Buckets>
ZKHANDLE ZKISessionAddObject(SESSION *session, ZKIOBJTABLE<Buckets> &table, ZKIOBJLINK *record) {
    const ZKHANDLE handle = ZKISessionNewHandle(session);
    if (handle == ZKNULLHANDLE) return ZKNULLHANDLE;
    record->handle = handle;
    table.add(record);
    return handle;
}
