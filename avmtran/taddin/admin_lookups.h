// What the administration transactions (replicas, file cabinets, server profiles, navigation
// documents) share: library handles that close themselves on every path, finding a database of
// this server by replica id, bounded reads of text lists, and key look-ups in a view.
#ifndef AVMTRAN_TADDIN_ADMIN_LOOKUPS_H
#define AVMTRAN_TADDIN_ADMIN_LOOKUPS_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "zkbase.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdesign.h"
#include "zkdocument.h"
#include "zkindex.h"

// A database handle closed (without saving its open documents) unless closed or released before.
struct ScopedDatabase {
    ZKHANDLE handle = 0;
    ScopedDatabase() = default;
    ScopedDatabase(const ScopedDatabase &) = delete;
    ScopedDatabase &operator=(const ScopedDatabase &) = delete;
    ~ScopedDatabase() { Close(0); }
    // Closes the handle now; the close's status (0 when there was none).
    ZKSTATUS Close(uint32_t flags) {
        if (handle == 0) return 0;
        const ZKHANDLE closing = handle;
        handle = 0;
        return ZKDatabaseClose(closing, flags);
    }
};

struct ScopedIndex {
    ZKHANDLE handle = 0;
    ScopedIndex() = default;
    ScopedIndex(const ScopedIndex &) = delete;
    ScopedIndex &operator=(const ScopedIndex &) = delete;
    ~ScopedIndex() { Close(); }
    void Close() {
        if (handle != 0) ZKIndexClose(handle);
        handle = 0;
    }
};

// A document handle whose changes are dropped unless it is closed with other flags before: a
// failure never stores a half-changed document.
struct ScopedDocument {
    ZKHANDLE handle = 0;
    ScopedDocument() = default;
    ScopedDocument(const ScopedDocument &) = delete;
    ScopedDocument &operator=(const ScopedDocument &) = delete;
    ~ScopedDocument() { Close(ZKDOCWRITEF_DISCARD_CHANGES); }
    ZKSTATUS Close(uint32_t flags) {
        if (handle == 0) return 0;
        const ZKHANDLE closing = handle;
        handle = 0;
        return ZKDocumentClose(closing, flags);
    }
};

// The characters of a replica id's text and the buffer that holds one with its NUL.
inline constexpr uint32_t kReplicaIdTextSize = 17;

// Finds the database of this server (below its data directory, without the catalog) whose replica
// id the text names. `server` receives the server the library reports (ZKMAXLEN_SERVER_NAME
// bytes), `path` its path (ZKMAXLEN_FILEPATH bytes). A text that is not exactly 16 hexadecimal
// digits names nothing: ZKFAIL_NOT_FOUND.
ZKSTATUS LocateReplicaHere(const char *replicaIdText, char *server, char *path);

// The item of the document as a text list of at most `bound` bytes into `list`. A missing item,
// or one longer than the bound, raises message `messageId` with the item's name.
void FetchTextListOrRaise(ZKHANDLE document, const char *name, uint32_t bound,
                          std::vector<char> &list, int32_t messageId);

// Entry `entry` (from 1) of the list into `text`: false when there is no such entry or it does not
// fit `size` bytes with its NUL (an identifier is never cut).
bool TextListEntry(const std::vector<char> &list, uint32_t entry, char *text, uint32_t size);

// Entry `entry` as a replica id's text: raises message `messageId` with `itemName` unless the
// entry exists and holds 16 characters.
void ReplicaIdEntryOrRaise(const std::vector<char> &list, uint32_t entry, char *text,
                           const char *itemName, int32_t messageId);

// Puts the index on the first entry whose leading sorted columns equal the texts (column 1 the
// first text, and so on) and gives its note id; the failing call's status otherwise.
// `searched` (may be null) tells whether the key search itself succeeded.
ZKSTATUS FindByTextKeys(ZKHANDLE index, std::initializer_list<const char *> keys, uint32_t *noteId,
                        bool *searched = nullptr);

#endif
