// Listing the databases and directories below a directory of a server. The listing is kept in
// the session, so that further steps with the same arguments walk it without asking the platform.
#include <strings.h>
#include <cstdlib>
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vnote.h"
#include "vantra/vsearch.h"
#include "vantra/vstatus.h"
#include "zkdbase/database.h"
#include "zkdbase/database_lists.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/users/users.h"
#include "zktext/kmbcs_split.h"

namespace {

// The platform's file class of each list kind.
constexpr uint16_t kFileClass[] = {4, 5, 1, 2, 7, 6, 8, 9, 0};
// The flags that shape a listing. ZKIDbListStep drops all other bits first, so a stray bit neither
// forces a new search nor gets mixed into the file class given to the platform.
constexpr uint32_t kListFlags = ZKDBLISTF_RECURSIVE | ZKDBLISTF_NO_UPDIRS | ZKDBLISTF_SUBDIRS;

// The source need not be terminated, as summary texts are not. The caller frees the copy; null
// means there was no memory.
char *copyText(const char *text, std::size_t length) {
    auto *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Two nulls are equal and null differs from any text. Case is ignored, so "Sales" and "SALES"
// share one listing.
bool sameText(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) return a == b;
    return strcasecmp(a, b) == 0;
}

// The search's place while it runs: where the next entry goes.
struct ZKIFILESEARCH {
    // Points at the link to fill: the list's head at first, then the next field of the last entry.
    // Appending thus keeps the platform's order without walking the list.
    ZKIDBLISTENTRY **tail;
    // Tells a failed allocation in the callback apart from an error of the platform's own.
    bool outOfMemory;
};

// Called by the platform for each file found. Returning VNOERROR without adding anything skips the
// file; an entry is linked only when it is complete, so an error never leaves a half-filled one in
// the list.
VSTATUS SearchFile(void *context, const VSEARCHMATCH * /*match*/, const void *summary) {
    auto *search = static_cast<ZKIFILESEARCH *>(context);
    uint32_t pathLength = 0, typeLength = 0, infoLength = 0;
    const char *path = ZKISummaryText(summary, VSEARCH_ITEM_PATH, &pathLength);
    if (path == nullptr) return VNOERROR;
    const char *type = ZKISummaryText(summary, VSEARCH_ITEM_TYPE, &typeLength);
    // Anything but a database is listed as a directory, without title.
    const bool database =
        type != nullptr && typeLength == 9 && std::memcmp(type, VSEARCH_TYPE_DATABASE, 9) == 0;
    const char *info = nullptr;
    // A database without an information text is skipped, while a directory needs only its path.
    if (database && (info = ZKISummaryText(summary, VSEARCH_ITEM_INFO, &infoLength)) == nullptr)
        return VNOERROR;
    // The zeroed entry is already a valid directory: kind 0, no title and no next entry.
    auto *entry = static_cast<ZKIDBLISTENTRY *>(std::calloc(1, sizeof(ZKIDBLISTENTRY)));
    if (entry == nullptr || (entry->path = copyText(path, pathLength)) == nullptr) {
        std::free(entry);
        search->outOfMemory = true;
        return VERR_MEMORY;
    }
    if (database) {
        // The title is the first line of the information text: "Sales\nNorth" gives a length of 5.
        // Without a line break the whole text is the title.
        const void *newline = std::memchr(info, '\n', infoLength);
        const std::size_t titleLength =
            newline != nullptr ? static_cast<const char *>(newline) - info : infoLength;
        entry->kind = 1;
        entry->title = copyText(info, titleLength);
        entry->titleLength = static_cast<uint16_t>(titleLength);
        if (entry->title == nullptr) {
            std::free(entry->path);
            std::free(entry);
            search->outOfMemory = true;
            return VERR_MEMORY;
        }
    }
    *search->tail = entry;
    search->tail = &entry->next;
    return VNOERROR;
}

// Step 5: the listing made afresh. The session's list is empty here.
uint32_t buildList(SESSION *session, const char *server, const char *directory, uint32_t kind,
                   uint32_t flags) {
    ZKIDBLIST &list = session->databaseList;
    const char *path = nullptr;
    char buffer[ZKMAXLEN_FILEPATH];
    if (const uint32_t status = ZKIDbPathOnServer(
            session, server, directory != nullptr ? directory : "", buffer, &path);
        status != ZKSUCCESS)
        return status;
    VHANDLE dir = VNULLHANDLE;
    if (const VSTATUS status = VSFDbOpen(path, &dir); status != VNOERROR) return VERR(status);
    // Entries go straight into the session's list, so every failure from here on has to clear it.
    ZKIFILESEARCH search{&list.first, false};
    // The kind was checked against the table's nine entries by ZKIDbListStep.
    const VSTATUS status = VSFSearch(dir, nullptr, nullptr, VSEARCH_FILES | VSEARCH_SUMMARY,
                                     static_cast<uint16_t>(kFileClass[kind] | flags), nullptr,
                                     SearchFile, &search, nullptr);
    VSFDbClose(dir);
    if (status != VNOERROR) {
        ZKIDbListClear(session);
        return search.outOfMemory ? ZKFAIL_OUT_OF_MEMORY : VERR(status);
    }
    // Set only after a successful search. A listing without entries is held too, so further steps
    // on it do not search again.
    list.held = 1;
    list.kind = kind;
    list.flags = flags;
    // Null means that the position is before the first entry.
    list.current = nullptr;
    // The arguments are copied because later calls compare against them, when the caller's own
    // strings may be gone. A null argument stays null.
    if ((server != nullptr && (list.server = copyText(server, std::strlen(server))) == nullptr) ||
        (directory != nullptr &&
         (list.directory = copyText(directory, std::strlen(directory))) == nullptr)) {
        ZKIDbListClear(session);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    return ZKSUCCESS;
}

// Step 6: the current entry moved by the mode.
uint32_t step(ZKIDBLIST &list, uint32_t mode) {
    // The move is made on a local copy and stored only if it lands on an entry. With three
    // entries, NEXT on the third returns end of data and stays there, so PREVIOUS then gives the
    // second.
    ZKIDBLISTENTRY *current = list.current;
    switch (mode) {
        // Both go to the first entry here. The difference is in ZKIDbListStep, where FIRST
        // discards a held listing and REWIND keeps it.
        case ZKLIST_FIRST:
        case ZKLIST_REWIND:
            current = list.first;
            break;
        case ZKLIST_NEXT:
            current = current == nullptr ? list.first : current->next;
            break;
        case ZKLIST_PREVIOUS: {
            if (current == nullptr || current == list.first) return ZKFAIL_END_OF_DATA;
            // Entries link forward only, so the one before is searched from the head. The check
            // above ensures that it exists and that the loop ends.
            ZKIDBLISTENTRY *before = list.first;
            while (before->next != current) before = before->next;
            current = before;
            break;
        }
        case ZKLIST_LAST:
            current = list.first;
            while (current != nullptr && current->next != nullptr) current = current->next;
            break;
        case ZKLIST_CURRENT:
            break;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
    if (current == nullptr) return ZKFAIL_END_OF_DATA;
    list.current = current;
    return ZKSUCCESS;
}

// The room includes the terminator and must be at least 1. A null target is an output the caller
// did not ask for.
void copyCut(char *out, std::size_t room, const char *text) {
    if (out == nullptr) return;
    ZKICopyTextCut(out, text, static_cast<uint32_t>(room - 1));
}

}  // namespace

extern "C" {

// The result points into the summary behind the value's first two bytes and is not terminated, so
// callers must use the length: a value of 11 bytes gives 9. The length is set only on success.
const char *ZKISummaryText(const void *summary, const char *name, uint32_t *length) {
    uint16_t type = 0;
    const void *value = nullptr;
    uint32_t valueLength = 0;
    if (!VSFSummaryFind(summary, name, static_cast<uint16_t>(std::strlen(name)), &type, &value,
                        &valueLength) ||
        type != VTYPE_TEXT || valueLength < 2)
        return nullptr;
    *length = valueLength - 2;
    return static_cast<const char *>(value) + 2;
}

// Resetting the whole structure at the end also drops the held mark and the current entry, which
// would otherwise point to freed memory.
void ZKIDbListClear(SESSION *session) {
    ZKIDBLIST &list = session->databaseList;
    for (ZKIDBLISTENTRY *entry = list.first; entry != nullptr;) {
        ZKIDBLISTENTRY *next = entry->next;
        std::free(entry->path);
        std::free(entry->title);
        std::free(entry);
        entry = next;
    }
    std::free(list.server);
    std::free(list.directory);
    list = ZKIDBLIST{};
}

uint32_t ZKIDbListStep(SESSION *session, const char *server, const char *directory, uint32_t kind,
                       uint32_t flags, uint32_t mode) {
    // Keeps the index into the file class table between 0 and 8.
    if (kind > 8) return ZKFAIL_ILLEGAL_ENUM;
    flags &= kListFlags;
    // Equal requests get one form before the comparison: the local server's name and an empty
    // directory both become null.
    if (ZKIIsLocalServer(session, server)) server = nullptr;
    if (directory != nullptr && directory[0] == '\0') directory = nullptr;
    ZKIDBLIST &list = session->databaseList;
    // A change in any argument discards the listing and its position, so NEXT with another
    // directory starts at that directory's first entry.
    if (list.held != 0 &&
        (mode == ZKLIST_FIRST || !sameText(list.server, server) ||
         !sameText(list.directory, directory) || list.kind != kind || list.flags != flags))
        ZKIDbListClear(session);
    if (list.held == 0) {
        // Asking for the current entry never starts a search.
        if (mode == ZKLIST_CURRENT) return ZKFAIL_DATA_UNAVAIL;
        if (const uint32_t status = buildList(session, server, directory, kind, flags);
            status != ZKSUCCESS)
            return status;
    }
    return step(list, mode);
}

ZKSTATUS ZKDatabaseList(const char *server, const char *directory, uint32_t kind, uint32_t flags,
                        uint32_t mode, uint32_t *entryKind, char *title, char *path) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        // Outputs are blanked before the step, so a failed step leaves them empty and a directory
        // keeps an empty title.
        if (entryKind != nullptr) *entryKind = 0;
        copyCut(title, ZKMAXLEN_DATABASE_INFO, "");
        copyCut(path, ZKMAXLEN_FILEPATH, "");
        if (const uint32_t status = ZKIDbListStep(session, server, directory, kind, flags, mode);
            status != ZKSUCCESS)
            return ZKError(status);
        // A successful step has always set a current entry.
        const ZKIDBLISTENTRY *entry = session->databaseList.current;
        if (entryKind != nullptr) *entryKind = entry->kind;
        if (entry->title != nullptr) copyCut(title, ZKMAXLEN_DATABASE_INFO, entry->title);
        // Below a given directory a flat listing names each entry by its own name.
        const char *shown = entry->path;
        // The stored directory is null when none or an empty one was given, and then the full path
        // is shown.
        if (session->databaseList.directory != nullptr &&
            (session->databaseList.flags & ZKDBLISTF_RECURSIVE) == 0) {
            // The last separator wins: "sales/north/plan.vsf" is shown as "plan.vsf". The stored
            // path stays whole.
            for (const char *c = entry->path; *c != '\0'; ++c)
                if (*c == '/' || *c == '\\' || *c == ':') shown = c + 1;
        }
        copyCut(path, ZKMAXLEN_FILEPATH, shown);
        return ZKSUCCESS;
    });
}

}  // extern "C"
