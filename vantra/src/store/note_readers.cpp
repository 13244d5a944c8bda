/*
 * Works out from a note's items who may read it, and keeps the answer as one note_readers row per
 * restricted note. recordNoteReaders and forgetNoteReaders update the row when a note changes, and
 * the load functions decode it again. Where the table does not exist, the load functions work the
 * names out from the notes' items instead. addReadersTable ends that state by filling a new table
 * from the live notes.
 */
#include "store/note_readers.h"

#include "note/text_list.h"
#include "store/item_table.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::store {

const char *const kReadersTableSchema =
    "CREATE TABLE IF NOT EXISTS note_readers(note_id INTEGER PRIMARY KEY, names BLOB NOT NULL) "
    "STRICT";

namespace {

const char *const kHasTable =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'note_readers'";
const char *const kUpsert =
    "INSERT INTO note_readers(note_id, names) VALUES(?1, ?2) "
    "ON CONFLICT(note_id) DO UPDATE SET names = excluded.names";
const char *const kDelete = "DELETE FROM note_readers WHERE note_id = ?1";
const char *const kAll = "SELECT note_id, names FROM note_readers ORDER BY note_id";
const char *const kOne = "SELECT names FROM note_readers WHERE note_id = ?1";
const char *const kLiveNotes =
    "SELECT note_id, items FROM notes WHERE deleted = 0 ORDER BY note_id";

// Each name is its length, low byte first, then its bytes: "Ann" becomes 03 00 41 6E 6E. An empty
// list gives no bytes.
std::vector<unsigned char> encodeNames(const std::vector<std::string> &names) {
    std::vector<unsigned char> bytes;
    for (const std::string &name : names) {
        bytes.push_back(static_cast<unsigned char>(name.size()));
        bytes.push_back(static_cast<unsigned char>(name.size() >> 8));
        bytes.insert(bytes.end(), name.begin(), name.end());
    }
    return bytes;
}

std::vector<std::string> decodeNames(std::span<const unsigned char> bytes) {
    std::vector<std::string> names;
    std::size_t at = 0;
    // `at` never passes the end, so the subtraction cannot wrap. A single byte left over is too
    // short for a length and ends the loop.
    while (bytes.size() - at >= 2) {
        std::size_t length = bytes[at] | (std::size_t{bytes[at + 1]} << 8);
        at += 2;
        if (length > bytes.size() - at) break;  // a damaged row names no further reader
        names.emplace_back(reinterpret_cast<const char *>(bytes.data() + at), length);
        at += length;
    }
    return names;
}

// Asks the schema first because preparing a statement on a table that does not exist is an error
// in SQLite. `exists` is set only on success.
VSTATUS hasReadersTable(Connection &connection, bool &exists) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kHasTable, &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    int rc = query.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return statusOf(rc);
    exists = rc == SQLITE_ROW;
    return VNOERROR;
}

// Each live note with readers, found by reading every note's items.
template <class Each>
VSTATUS scanNotes(Connection &connection, Each &&each) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kLiveNotes, &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
        RestrictedNote note;
        note.id = static_cast<NOTEID>(query.columnInt(0));
        note.names = readerNames(query.columnBlob(1));
        // A damaged note counts as restricted here, since its list holds one empty name and so is
        // not empty. Any status but VNOERROR from `each` ends the scan and is returned.
        if (!note.names.empty() && (st = each(std::move(note))) != VNOERROR) return st;
    }
    return rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
}

// An empty list removes the row, so a row exists only for a restricted note. The delete statement
// has no second parameter, which is why the blob is bound for the upsert alone.
VSTATUS writeReaders(Connection &connection, NOTEID id, const std::vector<std::string> &names) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(names.empty() ? kDelete : kUpsert, &raw);
    if (st != VNOERROR) return st;
    Statement write(raw);
    write.bindInt(1, id);
    std::vector<unsigned char> bytes = encodeNames(names);
    if (!names.empty()) write.bindBlob(2, bytes);
    return statusOf(write.step());
}

}  // namespace

std::vector<std::string> readerNames(std::span<const unsigned char> itemTable) {
    std::vector<std::string> readers, authors;
    std::vector<StoredItem> items;
    // A damaged note's readers cannot be known: it names nobody (only the server acting as
    // itself sees it, to check and repair the database).
    if (readItemTable(itemTable, items) != VNOERROR) return {std::string()};
    std::vector<std::string_view> entries;
    for (const StoredItem &item : items) {
        if ((item.flags & (VITEM_READERS | VITEM_READWRITERS)) == 0) continue;
        // An item whose value cannot be read as text entries adds no names, and the other items
        // still count.
        if (!note::textEntries(item.value, entries)) continue;
        // An item with both flags counts as a Readers item.
        auto &into = (item.flags & VITEM_READERS) != 0 ? readers : authors;
        for (std::string_view entry : entries)
            if (!entry.empty()) into.emplace_back(entry);
    }
    // Authors widen a restriction but never create one. Readers "Ann" with Authors "Bob" gives Ann
    // and Bob, while Authors "Bob" alone gives an empty list and leaves the note open.
    if (readers.empty()) return {};
    readers.insert(readers.end(), authors.begin(), authors.end());
    return readers;
}

VSTATUS recordNoteReaders(Connection &connection, NOTEID id,
                          std::span<const unsigned char> itemTable, bool replacing, bool &changed) {
    changed = false;
    const std::vector<std::string> names = readerNames(itemTable);
    if (names.empty() && !replacing) return VNOERROR;
    const VSTATUS st = writeReaders(connection, id, names);
    // SQLite's change count is that of the latest insert, update or delete, so it must be read
    // before another write. It is 0 when there was no row to delete. A failed write reports a
    // change too, so a caller never takes the old readers for current.
    changed = st != VNOERROR || sqlite3_changes(connection.handle()) != 0;
    return st;
}

VSTATUS forgetNoteReaders(Connection &connection, NOTEID id) {
    return writeReaders(connection, id, {});
}

VSTATUS loadRestrictedNotes(Connection &connection, std::vector<RestrictedNote> &notes) {
    notes.clear();
    bool exists = false;
    VSTATUS st = hasReadersTable(connection, exists);
    if (st != VNOERROR) return st;
    if (!exists) {
        return scanNotes(connection, [&](RestrictedNote &&note) {
            notes.push_back(std::move(note));
            return VSTATUS{VNOERROR};
        });
    }
    sqlite3_stmt *raw = nullptr;
    if ((st = connection.prepare(kAll, &raw)) != VNOERROR) return st;
    Statement query(raw);
    int rc;
    // Ordered by note id like the scan above, so callers get the same order from either source. On
    // an error `notes` may hold the rows read so far.
    while ((rc = query.step()) == SQLITE_ROW)
        notes.push_back(
            {static_cast<NOTEID>(query.columnInt(0)), decodeNames(query.columnBlob(1))});
    return rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
}

VSTATUS hasRestrictedNotes(Connection &connection, bool &any) {
    any = false;
    bool exists = false;
    VSTATUS st = hasReadersTable(connection, exists);
    if (st != VNOERROR) return st;
    if (!exists) {
        // A read-only file of the first layout: assume there may be some.
        any = true;
        return VNOERROR;
    }
    sqlite3_stmt *raw = nullptr;
    if ((st = connection.prepare("SELECT 1 FROM note_readers LIMIT 1", &raw)) != VNOERROR)
        return st;
    Statement query(raw);
    int rc = query.step();
    // One row is enough for the answer, so the cost does not grow with the number of restricted
    // notes.
    any = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
}

VSTATUS loadNoteReaders(Connection &connection, NOTEID id, std::vector<std::string> &names) {
    names.clear();
    bool exists = false;
    VSTATUS st = hasReadersTable(connection, exists);
    if (st != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    if (!exists) {
        if ((st = connection.prepare("SELECT items FROM notes WHERE note_id = ?1", &raw)) !=
            VNOERROR)
            return st;
        Statement query(raw);
        query.bindInt(1, id);
        int rc = query.step();
        // A note id without a row leaves `names` empty and is no error, the same answer as for an
        // unrestricted note.
        if (rc == SQLITE_ROW) names = readerNames(query.columnBlob(0));
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
    }
    if ((st = connection.prepare(kOne, &raw)) != VNOERROR) return st;
    Statement query(raw);
    query.bindInt(1, id);
    int rc = query.step();
    if (rc == SQLITE_ROW) names = decodeNames(query.columnBlob(0));
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
}

VSTATUS addReadersTable(Connection &connection) {
    bool exists = false;
    VSTATUS st = hasReadersTable(connection, exists);
    // This look needs no write lock, so a file that already has the table costs one query.
    if (st != VNOERROR || exists) return st;
    Transaction txn(connection, Transaction::Write);
    if ((st = txn.begun()) != VNOERROR) return st;
    // Another process may have added it between the look and the write lock.
    if ((st = connection.exec(kReadersTableSchema)) != VNOERROR) return st;
    // Rows another process put there are dropped and built again from the notes as they stand
    // under this lock.
    if ((st = connection.exec("DELETE FROM note_readers")) != VNOERROR) return st;
    std::vector<RestrictedNote> found;
    // The notes are collected first and written after the scan has ended, so no insert runs while
    // its statement is still stepping.
    st = scanNotes(connection, [&](RestrictedNote &&note) {
        found.push_back(std::move(note));
        return VSTATUS{VNOERROR};
    });
    if (st != VNOERROR) return st;
    for (const RestrictedNote &note : found)
        if ((st = writeReaders(connection, note.id, note.names)) != VNOERROR) return st;
    // Table and rows reach other connections together. Otherwise one could find the table still
    // empty and take restricted notes for open ones.
    return txn.commit();
}

}  // namespace vantra::store
