/*
 * Keeps one row per source in a table of the destination database, holding the stamp key its
 * changes were taken up to. Reading does not create the table, and a missing table or row gives 0;
 * writing creates the table on demand, then inserts or overwrites the row. Both work on the
 * connection they are given and begin no transaction themselves.
 */
#include "replication/history.h"

#include "store/stamps.h"
#include "vantra/vstatus.h"

namespace vantra::replication {

namespace {

// The key is the pair, so one database reached by two paths has two independent rows.
const char *const kCreate =
    "CREATE TABLE IF NOT EXISTS replication_history("
    "source_db_id BLOB NOT NULL, source_path TEXT NOT NULL, until_key INTEGER NOT NULL, "
    "PRIMARY KEY(source_db_id, source_path)) STRICT";
const char *const kExists =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'replication_history'";
const char *const kSelect =
    "SELECT until_key FROM replication_history WHERE source_db_id = ?1 AND source_path = ?2";
// The new value replaces the old even when it is lower: 400 written over 900 leaves 400. A source
// read again from its start can thus move its mark back.
const char *const kUpsert =
    "INSERT INTO replication_history(source_db_id, source_path, until_key) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(source_db_id, source_path) DO UPDATE SET until_key = excluded.until_key";

// Asked before the select is prepared, because SQLite cannot prepare a statement that names a
// missing table.
VSTATUS tableExists(store::Connection &connection, bool &exists) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kExists, &raw);
    if (st != VNOERROR) return st;
    store::Statement query(raw);
    int rc = query.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return store::statusOf(rc);
    exists = rc == SQLITE_ROW;
    return VNOERROR;
}

}  // namespace

VSTATUS readHistory(store::Connection &destination, const SourceKey &source, int64_t &untilKey) {
    untilKey = 0;
    bool exists = false;
    VSTATUS st = tableExists(destination, exists);
    if (st != VNOERROR || !exists) return st;
    sqlite3_stmt *raw = nullptr;
    if ((st = destination.prepare(kSelect, &raw)) != VNOERROR) return st;
    store::Statement query(raw);
    query.bindBlob(1, store::stampBytes(source.dbId));
    query.bindText(2, source.path);
    int rc = query.step();
    if (rc == SQLITE_ROW) untilKey = query.columnInt(0);
    // Finding no row is a success that leaves `untilKey` at 0.
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

VSTATUS writeHistory(store::Connection &destination, const SourceKey &source, int64_t untilKey) {
    VSTATUS st = destination.exec(kCreate);
    if (st != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    if ((st = destination.prepare(kUpsert, &raw)) != VNOERROR) return st;
    store::Statement upsert(raw);
    upsert.bindBlob(1, store::stampBytes(source.dbId));
    upsert.bindText(2, source.path);
    upsert.bindInt(3, untilKey);
    int rc = upsert.step();
    return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

}  // namespace vantra::replication
