#include "views/index/index_tables.h"

#include "formula/item_value.h"
#include "store/stamps.h"
#include "vantra/vstatus.h"
#include "views/collection.h"

namespace vantra::views {
namespace {

// view_indexes: one row per stored view index.
//   view_id     the index's number, naming its rows in view_rows
//   view_unid   the view or folder note's universal id (the design collection: all zero)
//   version     the design's version the rows were computed with (its modified time)
//   stamp_key   the rows hold every save and deletion of the database up to this stamp key
// view_rows: one row per entry of a document, in collation order by (view_id, collation).
//   collation   memcmp-orderable key (views/index/collation_key.h)
//   parent_unid the parent's universal id for a response shown below it, else NULL
//   summary     the entry's values (packValues)
// view_passes: one row per write to a view's stored rows (views/index/view_log.h), numbered in
// the order they were made (never reused, so a number names one state of the rows).
//   stamp_from  the stamp key the rows held before the write; -1 for a build, which follows no
//               earlier state
//   stamp_to    the stamp key the write left them at
//   logged      the rows and passes logged for the view up to this one (what pruning measures)
// view_rows_before: the rows a pass replaced, as they were before it: for every note whose rows
// it changed, one row with an empty collation (the note was touched) and a copy of each row it
// had.
const char *const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS view_indexes(
  view_id INTEGER PRIMARY KEY,
  view_unid BLOB NOT NULL UNIQUE,
  version BLOB NOT NULL,
  stamp_key INTEGER NOT NULL
) STRICT;
CREATE TABLE IF NOT EXISTS view_rows(
  view_id INTEGER NOT NULL,
  collation BLOB NOT NULL,
  note_id INTEGER NOT NULL,
  unid BLOB NOT NULL,
  note_class INTEGER NOT NULL,
  parent_unid BLOB,
  summary BLOB NOT NULL,
  PRIMARY KEY(view_id, collation)
) STRICT, WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS view_rows_by_note ON view_rows(view_id, note_id);
CREATE INDEX IF NOT EXISTS view_rows_responses ON view_rows(view_id, collation)
  WHERE parent_unid IS NOT NULL;
CREATE INDEX IF NOT EXISTS view_rows_by_parent ON view_rows(view_id, parent_unid, collation)
  WHERE parent_unid IS NOT NULL;
CREATE TABLE IF NOT EXISTS view_passes(
  pass INTEGER PRIMARY KEY AUTOINCREMENT,
  view_id INTEGER NOT NULL,
  stamp_from INTEGER NOT NULL,
  stamp_to INTEGER NOT NULL,
  logged INTEGER NOT NULL
) STRICT;
CREATE INDEX IF NOT EXISTS view_passes_by_view ON view_passes(view_id, pass);
CREATE TABLE IF NOT EXISTS view_rows_before(
  view_id INTEGER NOT NULL,
  pass INTEGER NOT NULL,
  note_id INTEGER NOT NULL,
  collation BLOB NOT NULL,
  unid BLOB,
  note_class INTEGER,
  parent_unid BLOB,
  summary BLOB,
  PRIMARY KEY(view_id, pass, note_id, collation)
) STRICT, WITHOUT ROWID;
)sql";

VSTATUS done(store::Statement &s) {
    const int rc = s.step();
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? VNOERROR : store::statusOf(rc);
}

// True in `exist` when the query (a constant of this unit) gives a row.
VSTATUS anyRow(store::Connection &connection, const char *sql, bool &exist) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(sql, &raw);
    if (st != VNOERROR) return st;
    store::Statement q(raw);
    const int rc = q.step();
    exist = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

VSTATUS tablesExist(store::Connection &connection, bool &exist) {
    return anyRow(connection,
                  "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'view_rows'", exist);
}

// The schema as this version makes it (a file indexed by an older one lacks the index of
// responses or the log of passes, which the next write adds).
VSTATUS schemaWhole(store::Connection &connection, bool &whole) {
    return anyRow(connection,
                  "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                  "'view_rows_before'",
                  whole);
}

// The newest pass logged for the view (0: none).
VSTATUS newestPassOf(store::Connection &connection, int64_t viewId, int64_t &pass) {
    pass = 0;
    bool exist = false;
    VSTATUS st = schemaWhole(connection, exist);
    if (st != VNOERROR || !exist) return st;
    sqlite3_stmt *raw = nullptr;
    if ((st = connection.prepare("SELECT max(pass) FROM view_passes WHERE view_id = ?1", &raw)) !=
        VNOERROR)
        return st;
    store::Statement q(raw);
    q.bindInt(1, viewId);
    const int rc = q.step();
    if (rc == SQLITE_ROW && !q.columnIsNull(0)) pass = q.columnInt(0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

// Runs a statement of this unit with two integer parameters.
VSTATUS runWith(store::Connection &connection, const char *sql, int64_t first, int64_t second) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(sql, &raw);
    if (st != VNOERROR) return st;
    store::Statement statement(raw);
    statement.bindInt(1, first);
    statement.bindInt(2, second);
    return done(statement);
}

std::span<const unsigned char> asBytes(const std::string &s) {
    return {reinterpret_cast<const unsigned char *>(s.data()), s.size()};
}

}  // namespace

std::string packValues(const std::vector<Value> &values) {
    std::size_t total = 2 + 2 * values.size();
    for (const Value &v : values) total += v.size();
    std::string out(total, '\0');
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    itemvalue::writeU16(p, static_cast<uint16_t>(values.size()));
    std::size_t at = 2 + 2 * values.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        itemvalue::writeU16(p + 2 + 2 * i, static_cast<uint16_t>(values[i].size()));
        std::copy(values[i].begin(), values[i].end(), p + at);
        at += values[i].size();
    }
    return out;
}

bool unpackValues(std::span<const unsigned char> packed, std::vector<Value> &values) {
    values.clear();
    std::vector<std::span<const unsigned char>> views;
    if (!splitPackedValues(packed, views)) return false;
    values.reserve(views.size());
    for (const auto &view : views) values.emplace_back(view.begin(), view.end());
    return true;
}

VSTATUS ensureIndexTables(store::Connection &connection) {
    bool exist = false;
    VSTATUS st = schemaWhole(connection, exist);
    if (st != VNOERROR || exist) return st;
    return connection.exec(kSchema);
}

VSTATUS findStoredIndex(store::Connection &connection, const UNID &viewUnid, StoredIndex &out) {
    out = StoredIndex{};
    bool exist = false;
    VSTATUS st = tablesExist(connection, exist);
    if (st != VNOERROR || !exist) return st;
    sqlite3_stmt *raw = nullptr;
    st = connection.prepare(
        "SELECT view_id, version, stamp_key FROM view_indexes WHERE view_unid = ?1", &raw);
    if (st != VNOERROR) return st;
    {
        store::Statement q(raw);
        q.bindBlob(1, store::unidBytes(viewUnid));
        const int rc = q.step();
        if (rc == SQLITE_DONE) return VNOERROR;
        if (rc != SQLITE_ROW) return store::statusOf(rc);
        out.exists = true;
        out.viewId = q.columnInt(0);
        auto version = q.columnBlob(1);
        out.version.assign(reinterpret_cast<const char *>(version.data()), version.size());
        out.stampKey = q.columnInt(2);
    }
    return newestPassOf(connection, out.viewId, out.pass);
}

VSTATUS markStoredBuild(store::Connection &connection, const UNID &viewUnid,
                        const std::string &version, int64_t mark, StoredIndex &out) {
    StoredIndex old;
    VSTATUS st = findStoredIndex(connection, viewUnid, old);
    if (st != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    if (old.exists) {
        if ((st = connection.prepare(
                 "UPDATE view_indexes SET version = ?2, stamp_key = ?3 WHERE view_id = ?1",
                 &raw)) != VNOERROR)
            return st;
        store::Statement update(raw);
        update.bindInt(1, old.viewId);
        update.bindBlob(2, asBytes(version));
        update.bindInt(3, mark);
        if ((st = done(update)) != VNOERROR) return st;
        out = old;
    } else {
        if ((st = connection.prepare(
                 "INSERT INTO view_indexes(view_unid, version, stamp_key) VALUES(?1, ?2, ?3)",
                 &raw)) != VNOERROR)
            return st;
        store::Statement insert(raw);
        insert.bindBlob(1, store::unidBytes(viewUnid));
        insert.bindBlob(2, asBytes(version));
        insert.bindInt(3, mark);
        if ((st = done(insert)) != VNOERROR) return st;
        out.exists = true;
        out.viewId = sqlite3_last_insert_rowid(connection.handle());
    }
    out.version = version;
    out.stampKey = mark;
    return VNOERROR;
}

VSTATUS dropStoredRows(store::Connection &connection, int64_t viewId, int64_t limit,
                       int64_t &dropped) {
    VSTATUS st =
        runWith(connection,
                "DELETE FROM view_rows WHERE view_id = ?1 AND collation IN "
                "(SELECT collation FROM view_rows WHERE view_id = ?1 ORDER BY collation LIMIT ?2)",
                viewId, limit);
    dropped = st == VNOERROR ? sqlite3_changes(connection.handle()) : 0;
    return st;
}

VSTATUS setStoredStamp(store::Connection &connection, int64_t viewId, int64_t stampKey) {
    return runWith(connection, "UPDATE view_indexes SET stamp_key = ?2 WHERE view_id = ?1", viewId,
                   stampKey);
}

VSTATUS storedStampOf(store::Connection &connection, int64_t viewId, int64_t &stampKey) {
    stampKey = 0;
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare("SELECT stamp_key FROM view_indexes WHERE view_id = ?1", &raw);
    if (st != VNOERROR) return st;
    store::Statement q(raw);
    q.bindInt(1, viewId);
    const int rc = q.step();
    if (rc == SQLITE_ROW) stampKey = q.columnInt(0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

VSTATUS deleteStoredNote(store::Connection &connection, int64_t viewId, NOTEID id) {
    return runWith(connection, "DELETE FROM view_rows WHERE view_id = ?1 AND note_id = ?2", viewId,
                   id);
}

VSTATUS insertStoredRow(store::Connection &connection, int64_t viewId, const EntryFacts &row,
                        std::span<const unsigned char> packed) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(
        "INSERT OR REPLACE INTO view_rows(view_id, collation, note_id, unid, note_class, "
        "parent_unid, summary) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        &raw);
    if (st != VNOERROR) return st;
    store::Statement insert(raw);
    insert.bindInt(1, viewId);
    insert.bindBlob(2, row.key.data(), row.key.size());
    insert.bindInt(3, row.noteId);
    insert.bindBlob(4, store::unidBytes(row.unid));
    insert.bindInt(5, row.noteClass);
    if (row.response)
        insert.bindBlob(6, store::unidBytes(row.parent));
    else
        insert.bindNull(6);
    insert.bindBlob(7, packed);
    return done(insert);
}

VSTATUS insertStoredEntry(store::Connection &connection, int64_t viewId, const IndexEntry &entry) {
    const std::string packed = packValues(entry.values);
    return insertStoredRow(connection, viewId,
                           EntryFacts{entry.key, entry.noteId, entry.unid, entry.noteClass,
                                      entry.response, entry.parent},
                           asBytes(packed));
}

}  // namespace vantra::views
