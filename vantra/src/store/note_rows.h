// The notes table: reading, storing and deleting one note's row, and the header's stamps. The
// callers hold the file's connection and, for the writes, an open write transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "store/sqlite_conn.h"
#include "vantra/vdb.h"

namespace vantra::store {

struct NoteRow {
    NOTEID id = 0;
    OID oid{};
    uint16_t noteClass = 0;
    uint16_t flags = 0;
    TIMEDATE modified{};
    TIMEDATE added{};
    bool deleted = false;
    std::vector<unsigned char> items;  // the item table; empty for a stub
};

// Reads a note's row (stubs included: `deleted` tells). VERR_NOTE_NOT_FOUND when there is none.
VSTATUS loadNoteRow(Connection &connection, NOTEID id, NoteRow &row, bool withItems = true);

// Reads a note's row and hands it to `use(const NoteRow &, std::span<const unsigned char> items)`
// with its item table where SQLite holds it (valid during the call only; `row.items` stays
// empty), and returns what `use` returns. The row's statement holds its read transaction while
// `use` runs, so whatever `use` reads on the connection sees the same state of the file, inside an
// explicit transaction or not. VERR_NOTE_NOT_FOUND when there is none.
using RowUse = VSTATUS (*)(void *context, const NoteRow &row, std::span<const unsigned char> items);
VSTATUS readNoteRow(Connection &connection, NOTEID id, RowUse use, void *context);

template <class Use>
VSTATUS withNoteRow(Connection &connection, NOTEID id, Use &&use) {
    return readNoteRow(
        connection, id,
        [](void *context, const NoteRow &row, std::span<const unsigned char> items) -> VSTATUS {
            return (*static_cast<std::remove_reference_t<Use> *>(context))(row, items);
        },
        &use);
}

// The row id of a universal id; VERR_NOTE_NOT_FOUND when there is none.
VSTATUS findNoteByUnid(Connection &connection, const UNID &unid, NOTEID &id, bool &deleted);

// The note of a special class index (VNOTE_CLASS_DEFAULT | one class bit); VERR_BAD_PARAM for
// another index, VERR_NOTE_NOT_FOUND when the database has none.
VSTATUS findSpecialNote(Connection &connection, uint16_t classIndex, NOTEID &id);

// A note id as stored: special ids (VNOTEID_SPECIAL | class) are looked up.
VSTATUS resolveNoteId(Connection &connection, NOTEID id, NOTEID &resolved);

struct StoreRequest {
    NOTEID id = 0;  // 0: a new note (or the note with its universal id, when there is one)
    OID oid{};
    uint16_t noteClass = 0;
    uint16_t flags = 0;
    std::span<const unsigned char> items;
    // The sequence the caller's copy was read at; a different stored sequence is a conflict.
    std::optional<uint32_t> expectedSequence;
    // Store the originator id as given (copies and replication); otherwise the sequence advances
    // and its time becomes the save's stamp.
    bool keepOid = false;
    // The row of `id` as the caller read it in this transaction (the access check reads it), so
    // the store need not read it again; null when the caller has none.
    const NoteRow *loaded = nullptr;
    // For an id of 0: the caller found in this transaction that no row has the universal id, so
    // the store need not look it up again.
    bool unidUnused = false;
};

struct StoreOutcome {
    NOTEID id = 0;
    bool inserted = false;        // stored in a new row
    bool readersChanged = false;  // its readers' row written or removed
    OID oid{};
    TIMEDATE modified{};
    TIMEDATE added{};
};

// Stores a note inside the caller's write transaction.
VSTATUS storeNoteRow(Connection &connection, const StoreRequest &request, StoreOutcome &outcome);

// Deletes a live note inside the caller's write transaction, leaving a stub when `stub`.
// VERR_NOTE_NOT_FOUND for an unknown or already deleted note.
VSTATUS deleteNoteRow(Connection &connection, NOTEID id, bool stub);

// The newest stamp handed out (as its key) and its stamp.
VSTATUS readLastStamp(Connection &connection, int64_t &key);

// For writers of rows other than storeNoteRow (replication's deletion stubs), inside the caller's
// write transaction: the next stamp of the database, recorded in the header, and the header's
// data or design modified time moved to it.
VSTATUS takeNoteStamp(Connection &connection, TIMEDATE &stamp);
VSTATUS recordNoteModified(Connection &connection, uint16_t noteClass, const TIMEDATE &stamp);

}  // namespace vantra::store
