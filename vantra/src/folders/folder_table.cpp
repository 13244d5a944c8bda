/*
 * Keeps folder membership as pairs of note ids in an SQLite table and reads it back as a sorted
 * list. The writers run one prepared statement each through runWithIds. Adding, removing one
 * document and copying need ensureFolderTable to have run, while loading and removing all look for
 * the table first and take a missing one as empty. No transaction is opened here, so several calls
 * succeed or fail together only inside the caller's.
 */
#include "folders/folder_table.h"

#include "folders/folder_members.h"
#include "vantra/vstatus.h"

namespace vantra::folders {

namespace {

// folder_members: one row per document in a folder.
//   folder_id   the note id of the folder (a view-class note whose "$Flags" hold 'F')
//   note_id     the note id of the document
// Note ids are never given twice in a file, so a stale row can only point at a deletion stub,
// which the readers skip by joining with the live notes.
const char *const kCreate =
    "CREATE TABLE IF NOT EXISTS folder_members("
    "folder_id INTEGER NOT NULL, note_id INTEGER NOT NULL, PRIMARY KEY(folder_id, note_id)"
    ") STRICT, WITHOUT ROWID";
const char *const kExists =
    "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'folder_members'";
// Adding a document that is already in the folder succeeds and leaves the single row as it was.
const char *const kInsert =
    "INSERT OR IGNORE INTO folder_members(folder_id, note_id) VALUES(?1, ?2)";
const char *const kDelete = "DELETE FROM folder_members WHERE folder_id = ?1 AND note_id = ?2";
const char *const kDeleteAll = "DELETE FROM folder_members WHERE folder_id = ?1";
// ?1 is the source and ?2 the target. Rows the target already has are kept, so a copy merges into
// it and does not replace it.
const char *const kCopy =
    "INSERT OR IGNORE INTO folder_members(folder_id, note_id) "
    "SELECT ?2, note_id FROM folder_members WHERE folder_id = ?1";
const char *const kSelectLive =
    "SELECT m.note_id FROM folder_members m JOIN notes n ON n.note_id = m.note_id "
    "WHERE m.folder_id = ?1 AND n.deleted = 0 ORDER BY m.note_id";

// With `second` false, `b` is ignored and only ?1 is bound, as kDeleteAll has no ?2. One step is
// enough because none of these statements returns rows.
VSTATUS runWithIds(store::Connection &connection, const char *sql, NOTEID a, NOTEID b,
                   bool second) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(sql, &raw);
    if (st != VNOERROR) return st;
    store::Statement statement(raw);
    statement.bindInt(1, a);
    if (second) statement.bindInt(2, b);
    return store::statusOf(statement.step());
}

}  // namespace

VSTATUS folderTableExists(store::Connection &connection, bool &exists) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kExists, &raw);
    if (st != VNOERROR) return st;
    store::Statement query(raw);
    int rc = query.step();
    exists = rc == SQLITE_ROW;
    return store::statusOf(rc);
}

VSTATUS ensureFolderTable(store::Connection &connection) {
    return connection.exec(kCreate);
}

VSTATUS addFolderMember(store::Connection &connection, NOTEID folder, NOTEID document) {
    return runWithIds(connection, kInsert, folder, document, true);
}

VSTATUS removeFolderMember(store::Connection &connection, NOTEID folder, NOTEID document) {
    return runWithIds(connection, kDelete, folder, document, true);
}

VSTATUS removeAllFolderMembers(store::Connection &connection, NOTEID folder) {
    bool exists = false;
    VSTATUS st = folderTableExists(connection, exists);
    // Preparing kDeleteAll fails when the table does not exist, so a missing table ends here with
    // success.
    if (st != VNOERROR || !exists) return st;
    return runWithIds(connection, kDeleteAll, folder, 0, false);
}

VSTATUS copyFolderMembers(store::Connection &connection, NOTEID from, NOTEID to) {
    return runWithIds(connection, kCopy, from, to, true);
}

VSTATUS loadFolderMembers(store::Connection &connection, NOTEID folderNoteId,
                          std::vector<NOTEID> &members) {
    // Cleared first, so a missing table or an early error never leaves the caller's old ids in the
    // list.
    members.clear();
    bool exists = false;
    VSTATUS st = folderTableExists(connection, exists);
    if (st != VNOERROR || !exists) return st;
    sqlite3_stmt *raw = nullptr;
    if ((st = connection.prepare(kSelectLive, &raw)) != VNOERROR) return st;
    store::Statement query(raw);
    query.bindInt(1, folderNoteId);
    int rc;
    while ((rc = query.step()) == SQLITE_ROW)
        members.push_back(static_cast<NOTEID>(query.columnInt(0)));
    // The loop also ends on an error, and `members` then holds the ids read so far; only the
    // status tells a partial list from a full one.
    return store::statusOf(rc);
}

// Exact match on upper-case 'F' at any position within `length`; no terminator is needed.
bool isFolderFlags(const char *flags, uint16_t length) {
    if (flags == nullptr) return false;
    for (uint16_t i = 0; i < length; ++i)
        if (flags[i] == 'F') return true;
    return false;
}

}  // namespace vantra::folders
