/*
 * Creates, reads, updates and drops the tables behind the full-text index: one state row, one row
 * per indexed note, and the FTS5 table with the text. createIndexTables writes the first state,
 * writeIndexProgress moves it forward, and readIndexState reports it. No function here begins a
 * transaction, so grouping their statements is up to the caller.
 */
#include "fulltext/ft_schema.h"

#include "store/stamps.h"
#include "vantra/vstatus.h"

namespace vantra::fulltext {

namespace {

// Asked first because preparing a SELECT on a table that does not exist is an error in SQLite, not
// an empty result.
const char *const kStateExists =
    "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'ft_state'";
const char *const kReadState =
    "SELECT options, stamp_key, indexed, stop_words FROM ft_state WHERE singleton = 1";
const char *const kCreateState =
    "CREATE TABLE ft_state(singleton INTEGER PRIMARY KEY CHECK (singleton = 1), "
    "options INTEGER NOT NULL, stamp_key INTEGER NOT NULL, indexed BLOB NOT NULL, "
    "stop_words TEXT NOT NULL) STRICT";
const char *const kCreateDocs =
    "CREATE TABLE ft_docs(note_id INTEGER PRIMARY KEY, rows INTEGER NOT NULL, "
    "modified_key INTEGER NOT NULL) STRICT";
// The tokenizer is part of the table's definition, so there is one text per choice.
const char *const kCreateText =
    "CREATE VIRTUAL TABLE ft_text USING fts5(field UNINDEXED, body, "
    "tokenize = 'unicode61 remove_diacritics 2')";
const char *const kCreateStemmedText =
    "CREATE VIRTUAL TABLE ft_text USING fts5(field UNINDEXED, body, "
    "tokenize = 'porter unicode61 remove_diacritics 2')";
// The stamp key starts at -1 whatever state.stampKey holds; only writeIndexProgress changes it
// later.
const char *const kInsertState =
    "INSERT INTO ft_state(singleton, options, stamp_key, indexed, stop_words) "
    "VALUES(1, ?1, -1, ?2, ?3)";
// Dropping the FTS5 table also removes the tables it keeps its content and sizes in.
const char *const kDrop =
    "DROP TABLE IF EXISTS ft_text; DROP TABLE IF EXISTS ft_docs; "
    "DROP TABLE IF EXISTS ft_state";
const char *const kProgress =
    "UPDATE ft_state SET stamp_key = ?1, indexed = ?2 WHERE singleton = 1";

}  // namespace

VSTATUS readIndexState(store::Connection &connection, bool &exists, IndexState &state) {
    exists = false;
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kStateExists, &raw);
    if (st != VNOERROR) return st;
    {
        // The block ends this query's life before raw is taken for the next statement.
        store::Statement query(raw);
        int rc = query.step();
        if (rc != SQLITE_ROW) return store::statusOf(rc);
    }
    if ((st = connection.prepare(kReadState, &raw)) != VNOERROR) return st;
    store::Statement query(raw);
    int rc = query.step();
    // A state table without its row counts as damage, not as a missing index. Until the row is
    // read, exists stays false and state is untouched.
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? VERR_DB_DAMAGED : store::statusOf(rc);
    exists = true;
    state.options = static_cast<uint32_t>(query.columnInt(0));
    state.stampKey = query.columnInt(1);
    state.indexed = store::stampFrom(query.columnBlob(2));
    state.stopWords = std::string(query.columnText(3));
    return VNOERROR;
}

VSTATUS createIndexTables(store::Connection &connection, const IndexState &state) {
    VSTATUS st = connection.exec(kCreateState);
    if (st == VNOERROR) st = connection.exec(kCreateDocs);
    // The tokenizer is fixed when the table is created, so a change of kStemOption needs the
    // tables dropped and built again.
    if (st == VNOERROR)
        st = connection.exec((state.options & kStemOption) ? kCreateStemmedText : kCreateText);
    if (st != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    if ((st = connection.prepare(kInsertState, &raw)) != VNOERROR) return st;
    store::Statement insert(raw);
    insert.bindInt(1, state.options);
    insert.bindBlob(2, store::stampBytes(state.indexed));
    insert.bindText(3, state.stopWords);
    return store::statusOf(insert.step());
}

VSTATUS dropIndexTables(store::Connection &connection) {
    return connection.exec(kDrop);
}

// One UPDATE sets the key and the time, so they cannot disagree. Without a state row it changes
// nothing and SQLite still reports SQLITE_DONE, so the tables must exist and be filled first.
VSTATUS writeIndexProgress(store::Connection &connection, int64_t stampKey, const TIMEDATE &at) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kProgress, &raw);
    if (st != VNOERROR) return st;
    store::Statement update(raw);
    update.bindInt(1, stampKey);
    update.bindBlob(2, store::stampBytes(at));
    return store::statusOf(update.step());
}

}  // namespace vantra::fulltext
