/*
 * Keeps the ids of removed notes in a SQLite table and lists those whose stamp key lies above a
 * given one. Writing and reading both start by asking the schema whether the table exists: a write
 * then creates it, a read only reports its absence. No state is held outside the database.
 */
#include "store/removed_notes.h"

#include "vantra/vstatus.h"

namespace vantra::store {
namespace {

const char *const kLogSchema =
    "CREATE TABLE IF NOT EXISTS removed_notes(note_id INTEGER PRIMARY KEY, "
    "stamp_key INTEGER NOT NULL) STRICT;"
    "CREATE INDEX IF NOT EXISTS removed_notes_by_stamp ON removed_notes(stamp_key);";
const char *const kHasLog =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'removed_notes'";
// Logging an id again replaces its stamp key instead of failing on the primary key.
const char *const kLog = "INSERT OR REPLACE INTO removed_notes(note_id, stamp_key) VALUES(?1, ?2)";
// The bound is exclusive: for entries at 10, 20 and 30, a key of 20 yields only the one at 30.
const char *const kSince =
    "SELECT note_id FROM removed_notes WHERE stamp_key > ?1 ORDER BY stamp_key, note_id";

VSTATUS hasLog(Connection &connection, bool &exists) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kHasLog, &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    const int rc = query.step();
    exists = rc == SQLITE_ROW;
    // No row is a valid answer, not an error.
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
}

}  // namespace

VSTATUS ensureRemovedNotesLog(Connection &connection) {
    bool exists = false;
    VSTATUS st = hasLog(connection, exists);
    // Skips the schema statements once the table is there.
    return st != VNOERROR || exists ? st : connection.exec(kLogSchema);
}

VSTATUS logRemovedNote(Connection &connection, NOTEID id, int64_t stampKey) {
    VSTATUS st = ensureRemovedNotesLog(connection);
    if (st != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    if ((st = connection.prepare(kLog, &raw)) != VNOERROR) return st;
    Statement insert(raw);
    insert.bindInt(1, id);
    insert.bindInt(2, stampKey);
    const int rc = insert.step();
    return rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
}

VSTATUS removedNotesSince(Connection &connection, int64_t sinceKey, bool &logged,
                          std::vector<NOTEID> &ids) {
    ids.clear();
    VSTATUS st = hasLog(connection, logged);
    // An empty list with `logged` false means unknown, not that nothing was removed.
    if (st != VNOERROR || !logged) return st;
    sqlite3_stmt *raw = nullptr;
    if ((st = connection.prepare(kSince, &raw)) != VNOERROR) return st;
    Statement query(raw);
    query.bindInt(1, sinceKey);
    int rc;
    while ((rc = query.step()) == SQLITE_ROW)
        ids.push_back(static_cast<NOTEID>(query.columnInt(0)));
    // After a failed step `ids` may hold part of the result.
    return rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
}

}  // namespace vantra::store
