// Finding databases without opening them: the entries of a server's catalog, a database by its
// title (catalog first, then the files) and by its replica id (likewise).
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkdbase/database.h"
#include "zkdbase/database_lists.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/lists/listiter.h"
#include "zksupp/users/users.h"
#include "zktext/kmbcs_split.h"

namespace {

// Answers three exported calls: stepping through a server's catalog, and finding a database by
// title or by replica id. Both lookups ask the catalog first and go on to the files only when it
// gives ZKFAIL_NOT_FOUND; another catalog failure ends the lookup. They share the session's open
// catalog, kept listing and scratch text with the listing calls, so the title lookup puts aside
// what it cannot use and puts it back before it returns. Helpers return plain statuses, and the
// exported calls pass failures to ZKError. A null server means this machine throughout.
constexpr uint32_t kBothSearches = ZKDBSEARCHF_NO_CATALOG | ZKDBSEARCHF_NO_FILE;

// Turns "" into null, so that later code has one form of "not given" to test.
const char *locateNoneIfEmpty(const char *text) {
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

void clearText(char *out) {
    if (out != nullptr) out[0] = '\0';
}

// `room` is the size of the whole buffer and must be at least 1, since room - 1 would wrap around
// at 0. A null `out` means the caller does not want this result.
void putText(char *out, const char *text, uint32_t room) {
    if (out != nullptr) ZKICopyTextCut(out, text, room - 1);
}

// A summary text (after its type word) copied with at most `maximum` bytes; "" when missing.
bool summaryText(const void *summary, const char *name, char *out, uint32_t maximum) {
    // `out` needs maximum + 1 bytes, because the closing zero goes to out[length] and length can
    // reach `maximum`.
    uint32_t length = 0;
    const char *text = ZKISummaryText(summary, name, &length);
    out[0] = '\0';
    if (text == nullptr) return false;
    if (length > maximum) length = maximum;
    std::memcpy(out, text, length);
    // A text cut at `maximum` may end inside a multibyte character, so the length can be revised
    // before the closing zero is placed. A text that fits exactly takes this path too.
    if (length == maximum) ReviseSplitCharacter(&length, out, 0);
    out[length] = '\0';
    return true;
}

// Null equals only null, so this machine does not match a named server. The listing's directories
// are compared with this as well, also without regard to case.
bool sameServer(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) return a == b;
    return strcasecmp(a, b) == 0;
}

// Taking the array by reference keeps its size; with a plain pointer, sizeof would clear only a
// pointer's worth of bytes.
void startPosition(uint8_t (&position)[ZKI_COLLPOS_SIZE]) {
    // Before the first entry: the first step forward reaches it.
    std::memset(position, 0, sizeof position);
}

// One catalog entry read at the session's catalog position.
uint32_t readCatalogEntry(SESSION *session, uint32_t mode, VHANDLE *buffer) {
    ZKICATALOG &catalog = session->catalog;
    VCOLLECTIONPOSITION position{};
    // Works on a copy, so a failed step leaves the session's position where it was. The copy is
    // written back only after one entry has been read.
    std::memcpy(&position, catalog.position, sizeof position);
    uint16_t navigator = VNAV_CATALOG_NEXT;
    uint32_t skip = 1;
    switch (mode) {
        case ZKLIST_FIRST:
        case ZKLIST_REWIND:
            // From the cleared position the common skip of 1 reaches the first entry.
            position = VCOLLECTIONPOSITION{};
            break;
        case ZKLIST_CURRENT:
            // Skipping nothing reads the entry at the kept position again.
            skip = 0;
            break;
        case ZKLIST_PREVIOUS:
            navigator = VNAV_CATALOG_PREV;
            break;
        case ZKLIST_NEXT:
            break;
        case ZKLIST_LAST: {
            uint16_t signal = VSIGNAL_MORE;
            // Moves forward by the largest possible skip while asking for no entries, and repeats
            // as long as the call signals that more remain. The position then rests on the last
            // entry, which the read below fetches with a skip of 0.
            while ((signal & VSIGNAL_MORE) != 0) {
                VHANDLE rest = VNULLHANDLE;
                signal = 0;
                if (const VSTATUS status = VIFReadEntries(
                        catalog.collection, &position, VNAV_CATALOG_NEXT, 0, VNAV_CATALOG_NEXT,
                        0xFFFFFFFFu, 0, &rest, nullptr, nullptr, nullptr, &signal);
                    status != VNOERROR)
                    return VERR(status);
                if (rest != VNULLHANDLE) OSMemFree(rest);
            }
            skip = 0;
            break;
        }
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
    uint32_t returned = 0;
    const VSTATUS status =
        VIFReadEntries(catalog.collection, &position, navigator, skip, navigator, 1, VREAD_SUMMARY,
                       buffer, nullptr, nullptr, &returned, nullptr);
    if (status != VNOERROR) return VERR(status);
    // A read can succeed and still bring no entry; that is the end of the catalog. The buffer is
    // freed here, so the caller has one to free only after ZKSUCCESS.
    if (*buffer == VNULLHANDLE || returned != 1) {
        if (*buffer != VNULLHANDLE) OSMemFree(*buffer);
        *buffer = VNULLHANDLE;
        return ZKFAIL_END_OF_DATA;
    }
    std::memcpy(catalog.position, &position, sizeof position);
    return ZKSUCCESS;
}

// The server of a catalog entry, given out as the session shows names; "" when it names none.
void catalogServer(SESSION *session, const void *summary, char *out, const char *fallback) {
    char server[ZKMAXLEN_FILEPATH] = {};
    if (out == nullptr) return;
    if (GetCatalogServer(summary, server) == ZKSUCCESS) {
        // The scratch text belongs to the session and is reused by other steps, so the formatted
        // name is copied out at once.
        _FormatUsername(session, server, session->scratch);
        putText(out, session->scratch, ZKMAXLEN_FILEPATH);
    } else {
        putText(out, fallback != nullptr ? fallback : "", ZKMAXLEN_FILEPATH);
    }
}

// The session's catalog put aside while a lookup uses another server's.
struct SavedCatalog {
    ZKICATALOG catalog;
    // True while `catalog` holds the session's own open catalog, which then has to be put back on
    // each way out.
    bool saved = false;
};

// Step 2 of the lookup by title: the catalog's entry of that title.
uint32_t titleInCatalog(SESSION *session, const char *server, const char *title, char *serverOut,
                        char *path) {
    ZKICATALOG &catalog = session->catalog;
    SavedCatalog aside{};
    bool openedHere = false;
    // An open catalog of the same server is used as it stands. For another server, say A is open
    // and B is asked for, A is put aside, B is opened, searched and closed, and A returns with its
    // listing position.
    if (catalog.database != VNULLHANDLE && !sameServer(catalog.server, server)) {
        aside.catalog = catalog;
        aside.saved = true;
        // Only the fields are reset. ZKICatalogClear would close the handles that `aside` now
        // holds.
        catalog = ZKICATALOG{};
    }
    if (catalog.database == VNULLHANDLE) {
        if (ZKIOpenCatalog(session, server) != ZKSUCCESS) {
            if (aside.saved) catalog = aside.catalog;
            // A catalog that cannot be opened, for whatever reason, counts as not found, so the
            // caller can still search the files.
            return ZKFAIL_NOT_FOUND;
        }
        openedHere = true;
    }
    VCOLLECTIONPOSITION position{};
    uint32_t matches = 0;
    VSTATUS status =
        VIFFindByName(catalog.collection, title, VFIND_CASE_BLIND, &position, &matches);
    uint32_t result = ZKFAIL_NOT_FOUND;
    if (status == VNOERROR) {
        VHANDLE buffer = VNULLHANDLE;
        uint32_t returned = 0;
        // VNAV_CURRENT with a skip of 0 reads the very entry that the name search found, not the
        // one after it.
        status = VIFReadEntries(catalog.collection, &position, VNAV_CURRENT, 0, VNAV_CATALOG_NEXT,
                                1, VREAD_SUMMARY, &buffer, nullptr, nullptr, &returned, nullptr);
        // Kept apart from catalog.position, so a lookup does not move the place of
        // ZKDatabaseListCatalog.
        std::memcpy(catalog.locatePosition, &position, sizeof position);
        if (status == VNOERROR && buffer != VNULLHANDLE) {
            const void *summary = OSLockObject(buffer);
            char found[ZKMAXLEN_FILEPATH];
            // An entry without a path is of no use to the caller and leaves the result at
            // ZKFAIL_NOT_FOUND.
            if (summaryText(summary, "Pathname", found, ZKMAXLEN_FILEPATH - 1) &&
                found[0] != '\0') {
                putText(path, found, ZKMAXLEN_FILEPATH);
                catalogServer(session, summary, serverOut, server);
                result = ZKSUCCESS;
            }
            OSUnlockObject(buffer);
        }
        if (buffer != VNULLHANDLE) OSMemFree(buffer);
    }
    // A missing title is the normal case and keeps ZKFAIL_NOT_FOUND; other platform errors replace
    // it, and they stop the caller from trying the files.
    if (status != VNOERROR && VERR(status) != VERR_NOT_FOUND) result = VERR(status);
    // Has to come before the restore: it closes whatever catalog the session holds at this moment,
    // which must be the one opened here.
    if (openedHere) ZKICatalogClear(session);
    if (aside.saved) catalog = aside.catalog;
    return result;
}

// Steps 3 and 4 of the lookup by title: the first database of the directory's files so titled.
uint32_t titleInFiles(SESSION *session, const char *server, const char *directory,
                      const char *title, char *path) {
    ZKIDBLIST &list = session->databaseList;
    // The kept listing serves only if it covers the same files with all subdirectories and kind 0.
    // It is not read afresh, so a database made since then is not found through it.
    const bool usable = list.held != 0 && sameServer(list.server, server) &&
                        sameServer(list.directory, directory) && list.kind == 0 &&
                        (list.flags & ZKDBLISTF_RECURSIVE) != 0;
    ZKIDBLIST aside{};
    if (!usable) {
        // Moves the listing's entries to `aside` without freeing them; ZKIDbListStep then builds a
        // temporary one in the emptied session field.
        aside = list;
        list = ZKIDBLIST{};
        const uint32_t status =
            ZKIDbListStep(session, server, directory, 0, ZKDBLISTF_RECURSIVE | ZKDBLISTF_NO_UPDIRS,
                          ZKLIST_REWIND);
        // ZKFAIL_END_OF_DATA means a listing without entries, which the loop below turns into
        // ZKFAIL_NOT_FOUND.
        if (status != ZKSUCCESS && status != ZKFAIL_END_OF_DATA) {
            ZKIDbListClear(session);
            list = aside;
            return status;
        }
    }
    const std::size_t length = std::strlen(title);
    uint32_t result = ZKFAIL_NOT_FOUND;
    // Follows the entries directly instead of using ZKIDbListStep, so a kept listing's current
    // entry does not move. The first match in listing order wins.
    for (const ZKIDBLISTENTRY *entry = list.first; entry != nullptr; entry = entry->next) {
        // Kind 1 is a database; directories are passed over. The length test rules out most
        // entries before the texts are compared.
        if (entry->kind == 1 && entry->titleLength == length &&
            strcasecmp(entry->title, title) == 0) {
            putText(path, entry->path, ZKMAXLEN_FILEPATH);
            result = ZKSUCCESS;
            break;
        }
    }
    if (!usable) {
        // Frees the temporary listing first; after the restore this call would free the caller's
        // own.
        ZKIDbListClear(session);
        list = aside;
    }
    return result;
}

// Step 2 of the lookup by replica id: the catalog's documents of that replica id.
uint32_t replicaInCatalog(SESSION *session, const char *server, const TIMEDATE *replicaId,
                          char *serverOut, char *path) {
    ZKICATALOG &catalog = session->catalog;
    VHANDLE db = VNULLHANDLE;
    bool openedHere = false;
    // Borrows the session's open catalog if it is the right server's. Otherwise the database is
    // opened for this search alone and the session's catalog stays untouched, as the search needs
    // no view.
    if (catalog.database != VNULLHANDLE && sameServer(catalog.server, server)) {
        db = catalog.database;
    } else {
        char buffer[ZKMAXLEN_FILEPATH];
        const char *chosen = nullptr;
        if (ZKIDbPathOnServer(session, server, "CATALOG.VSF", buffer, &chosen) != ZKSUCCESS ||
            VSFDbOpen(chosen, &db) != VNOERROR)
            return ZKFAIL_NOT_FOUND;
        openedHere = true;
    }
    char text[64];
    // The id is written high word first, eight hex digits each: w[1] = 0x1234ABCD and w[0] = 0x2F
    // give "1234ABCD:0000002F". The whole formula has 47 characters whatever the id, so it fits in
    // `text`.
    std::snprintf(text, sizeof text, "select @Text(ReplicaID;\"*\")=\"%08X:%08X\"",
                  static_cast<unsigned>(replicaId->w[1]), static_cast<unsigned>(replicaId->w[0]));
    VHANDLE formula = VNULLHANDLE;
    VSTATUS status =
        VSFFormulaCompile(nullptr, 0, text, static_cast<uint16_t>(std::strlen(text)), &formula,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status != VNOERROR) {
        if (openedHere) VSFDbClose(db);
        // Only hex digits vary in the formula, so a failure to compile is not put down to the
        // caller's input.
        return ZKFAIL_PROGRAM;
    }
    ZKIREPLICAMATCH match{};
    const void *compiled = OSLockObject(formula);
    status = VSFSearch(db, compiled, nullptr, VSEARCH_SUMMARY, VNOTE_CLASS_DOCUMENT, nullptr,
                       SearchReplicaID, &match, nullptr);
    OSUnlockObject(formula);
    OSMemFree(formula);
    // Closed before the status is looked at, so that the failure path does not leave it open. A
    // borrowed handle stays open for the session.
    if (openedHere) VSFDbClose(db);
    if (status != VNOERROR) return VERR(status);
    // The search itself succeeds without any match; only the callback sets `found`.
    if (!match.found) return ZKFAIL_NOT_FOUND;
    if (serverOut != nullptr) {
        _FormatUsername(session, match.server, session->scratch);
        putText(serverOut, session->scratch, ZKMAXLEN_FILEPATH);
    }
    putText(path, match.path, ZKMAXLEN_FILEPATH);
    return ZKSUCCESS;
}

// Step 3 of the lookup by replica id: the files of the server's data directory.
uint32_t replicaInFiles(SESSION *session, const char *server, const char *directory,
                        const TIMEDATE *replicaId, char *path) {
    char buffer[ZKMAXLEN_FILEPATH];
    const char *chosen = nullptr;
    if (const uint32_t status =
            ZKIDbPathOnServer(session, server, server != nullptr ? "" : directory, buffer, &chosen);
        status != ZKSUCCESS)
        return status;
    VHANDLE dir = VNULLHANDLE;
    if (const VSTATUS status = VSFDbOpen(chosen, &dir); status != VNOERROR) return VERR(status);
    char found[ZKMAXLEN_FILEPATH] = {};
    // `dir` is a handle opened on a directory rather than on one database, and the platform looks
    // for the id among its files.
    const VSTATUS status = VSFDbLocateByReplicaID(dir, replicaId, found, sizeof found);
    VSFDbClose(dir);
    if (status != VNOERROR) return VERR(status);
    putText(path, found, ZKMAXLEN_FILEPATH);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// The name is copied before anything is opened, so running out of memory leaves no catalog half
// set up. The session owns the copy afterwards; it stays null for this machine.
uint32_t ZKIOpenCatalog(SESSION *session, const char *server) {
    char *copy = nullptr;
    if (server != nullptr) {
        const std::size_t length = std::strlen(server);
        if ((copy = static_cast<char *>(std::malloc(length + 1))) == nullptr)
            return ZKFAIL_OUT_OF_MEMORY;
        std::memcpy(copy, server, length + 1);
    }
    if (const uint32_t status = _GetCatalogView(session, server); status != ZKSUCCESS) {
        std::free(copy);
        return status;
    }
    // Replaces the name left from an earlier catalog; freeing null does nothing.
    std::free(session->catalog.server);
    session->catalog.server = copy;
    startPosition(session->catalog.position);
    return ZKSUCCESS;
}

// A "Server" item wins even when its text is empty. Otherwise the items are tried in summary order
// until VSFSummaryEntry reports that there is none at index i.
uint32_t GetCatalogServer(const void *summary, char *server) {
    if (summaryText(summary, "Server", server, ZKMAXLEN_FILEPATH - 1)) return ZKSUCCESS;
    for (uint16_t i = 0;; ++i) {
        const char *name = nullptr;
        uint16_t nameLength = 0, type = 0;
        const void *value = nullptr;
        uint32_t length = 0;
        if (!VSFSummaryEntry(summary, i, &name, &nameLength, &type, &value, &length))
            return ZKFAIL_DATA_UNAVAIL;
        // The length includes the two-byte type word, so anything shorter than 2 holds no text.
        if (type != VTYPE_TEXT || length < 2) continue;
        const auto is = [&](const char *other) {
            // The name comes with a length and need not end in a zero, so the lengths are compared
            // first.
            return std::strlen(other) == nameLength && strncasecmp(name, other, nameLength) == 0;
        };
        if (is("Pathname") || is("Title") || is("Managers")) continue;
        // Takes the type word off and stops at 128 bytes: a length of 12 copies 10, and a length
        // of 2 gives an empty name that still counts as found.
        uint32_t copied = length - 2 < 128 ? length - 2 : 128;
        std::memcpy(server, static_cast<const char *>(value) + 2, copied);
        server[copied] = '\0';
        return ZKSUCCESS;
    }
}

// Returning VNOERROR lets the search go on after a match, so each later one overwrites both texts.
// The sizes less 1 leave room for the closing zero.
VSTATUS SearchReplicaID(void *context, const VSEARCHMATCH * /*match*/, const void *summary) {
    auto *found = static_cast<ZKIREPLICAMATCH *>(context);
    // The last matching document wins.
    summaryText(summary, "Server", found->server, sizeof found->server - 1);
    summaryText(summary, "Pathname", found->path, sizeof found->path - 1);
    found->found = true;
    return VNOERROR;
}

ZKSTATUS ZKDatabaseListCatalog(const char *server, uint32_t mode, char *serverOut, char *title,
                               char *path) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        clearText(serverOut);
        clearText(title);
        clearText(path);
        // Brings the names of this machine down to null, the form in which the session keeps its
        // catalog's server.
        if (ZKIIsLocalServer(session, server)) server = nullptr;
        ZKICATALOG &catalog = session->catalog;
        // ZKLIST_FIRST closes and reopens the catalog to see it afresh, whereas ZKLIST_REWIND only
        // resets the position. Another server's catalog is closed here in any mode.
        if (catalog.database != VNULLHANDLE &&
            (mode == ZKLIST_FIRST || !sameServer(catalog.server, server)))
            ZKICatalogClear(session);
        if (catalog.database == VNULLHANDLE) {
            // Nothing has been read yet, so there is no current entry. ZKLIST_NEXT instead opens
            // the catalog and gets its first one.
            if (mode == ZKLIST_CURRENT) return ZKError(ZKFAIL_DATA_UNAVAIL);
            if (const uint32_t status = ZKIOpenCatalog(session, server); status != ZKSUCCESS)
                return ZKError(status);
        }
        VHANDLE buffer = VNULLHANDLE;
        if (const uint32_t status = readCatalogEntry(session, mode, &buffer); status != ZKSUCCESS)
            return ZKError(status);
        const void *summary = OSLockObject(buffer);
        char text[ZKMAXLEN_FILEPATH];
        summaryText(summary, "Title", text, ZKMAXLEN_DATABASE_INFO - 1);
        putText(title, text, ZKMAXLEN_DATABASE_INFO);
        summaryText(summary, "Pathname", text, ZKMAXLEN_FILEPATH - 1);
        putText(path, text, ZKMAXLEN_FILEPATH);
        // Must run before the unlock, since it still reads the summary inside the buffer.
        catalogServer(session, summary, serverOut, "");
        OSUnlockObject(buffer);
        OSMemFree(buffer);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKDatabaseLocateByTitle(const char *server, const char *directory, const char *title,
                                 uint32_t flags, char *serverOut, char *path) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        // Checked before the outputs are cleared, so a refused call leaves them unchanged.
        // `serverOut` may be null, `path` may not.
        if (locateNoneIfEmpty(title) == nullptr || path == nullptr)
            return ZKError(ZKFAIL_NULL_PARAMETER);
        clearText(serverOut);
        clearText(path);
        // Tests for both bits together; one flag alone still leaves a search to make.
        if ((flags & kBothSearches) == kBothSearches) return ZKError(ZKFAIL_NO_ACTION);
        if (ZKIIsLocalServer(session, server)) server = nullptr;
        directory = locateNoneIfEmpty(directory);
        if ((flags & ZKDBSEARCHF_NO_CATALOG) == 0) {
            const uint32_t status = titleInCatalog(session, server, title, serverOut, path);
            if (status == ZKSUCCESS) return ZKSUCCESS;
            if (status != ZKFAIL_NOT_FOUND) return ZKError(status);
        }
        if ((flags & ZKDBSEARCHF_NO_FILE) != 0) return ZKError(ZKFAIL_NOT_FOUND);
        if (const uint32_t status = titleInFiles(session, server, directory, title, path);
            status != ZKSUCCESS)
            return ZKError(status);
        // A hit among the files has no catalog entry to name its server, so the server asked for
        // is given, or "" for this machine.
        putText(serverOut, server != nullptr ? server : "", ZKMAXLEN_FILEPATH);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKDatabaseLocateByReplicaid(const char *server, const char *directory,
                                     const ZKDATETIME *replicaId, uint32_t flags, char *serverOut,
                                     char *path) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        if (replicaId == nullptr || path == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        clearText(serverOut);
        clearText(path);
        if ((flags & kBothSearches) == kBothSearches) return ZKError(ZKFAIL_NO_ACTION);
        if (directory == nullptr) directory = "";
        if (ZKIIsLocalServer(session, server)) server = nullptr;
        TIMEDATE id{};
        // The caller's id and the platform's are different types, so the bytes are copied instead
        // of casting the pointer.
        std::memcpy(&id, replicaId, sizeof id);
        if ((flags & ZKDBSEARCHF_NO_CATALOG) == 0) {
            const uint32_t status = replicaInCatalog(session, server, &id, serverOut, path);
            if (status == ZKSUCCESS) return ZKSUCCESS;
            if (status != ZKFAIL_NOT_FOUND) return ZKError(status);
        }
        if ((flags & ZKDBSEARCHF_NO_FILE) == 0) {
            const uint32_t status = replicaInFiles(session, server, directory, &id, path);
            if (status == ZKSUCCESS) {
                putText(serverOut, server != nullptr ? server : "", ZKMAXLEN_FILEPATH);
                return ZKSUCCESS;
            }
            // Only an overflow is passed on from the file search. Its other failures, such as a
            // directory that cannot be opened, end as ZKFAIL_NOT_FOUND, unlike in the lookup by
            // title.
            if (status == ZKFAIL_OVERFLOW) return ZKError(status);
        }
        clearText(path);
        return ZKError(ZKFAIL_NOT_FOUND);
    });
}

}  // extern "C"
