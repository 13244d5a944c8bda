#include "views/index/stored_rows.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <span>
#include <type_traits>

#include "store/stamps.h"
#include "vantra/vstatus.h"
#include "views/index/index_tables.h"

namespace vantra::views {
namespace {

// The columns every row statement of this unit selects, in this order.
#define ROW_COLUMNS "collation, note_id, unid, note_class, parent_unid, summary"

// A scan reads some rows beyond the keys it still looks for (one in eight more): rows the reader
// may not see (or responses) lie between those of a block.
int64_t scanLimit(std::size_t keys) {
    const auto n = static_cast<int64_t>(keys);
    return n + n / 8 + 1;
}

StoredRowRef rowOf(const store::Statement &q) {
    StoredRowRef row;
    const auto key = q.columnBlob(0);
    row.key = std::string_view(reinterpret_cast<const char *>(key.data()), key.size());
    row.noteId = static_cast<NOTEID>(q.columnInt(1));
    row.unid = store::unidFrom(q.columnBlob(2));
    row.noteClass = static_cast<uint16_t>(q.columnInt(3));
    if (!q.columnIsNull(4)) {
        row.response = true;
        row.parent = store::unidFrom(q.columnBlob(4));
    }
    row.packed = q.columnBlob(5);
    return row;
}

// Runs a row statement of this unit with its integer parameters.
VSTATUS forEachRow(store::Connection &connection, const char *sql,
                   std::initializer_list<int64_t> parameters,
                   const std::function<VSTATUS(const StoredRowRef &)> &each) {
    return forEachResult(connection, sql, parameters,
                         [&](const store::Statement &q) { return each(rowOf(q)); });
}

std::string_view keyIn(const store::Statement &q) {
    const auto key = q.columnBlob(0);
    return std::string_view(reinterpret_cast<const char *>(key.data()), key.size());
}

}  // namespace

namespace {

// The entries of the rows `sql` gives with the view id and `second` bound.
template <class Second>
VSTATUS readEntryRows(store::Connection &connection, const char *sql, int64_t viewId,
                      const Second &second, std::vector<IndexEntry> &out) {
    out.clear();
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(sql, &raw);
    if (st != VNOERROR) return st;
    store::Statement q(raw);
    q.bindInt(1, viewId);
    if constexpr (std::is_integral_v<Second>)
        q.bindInt(2, second);
    else
        q.bindBlob(2, second);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        IndexEntry entry;
        if (!entryFrom(rowOf(q), entry)) return VERR_DB_DAMAGED;
        out.push_back(std::move(entry));
    }
    return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

}  // namespace

VSTATUS readNoteRows(store::Connection &connection, int64_t viewId, NOTEID noteId,
                     std::vector<IndexEntry> &out) {
    // The keys come from the covering index on note ids: without statistics SQLite would rather
    // scan the view's rows by their primary key.
    VSTATUS st = readEntryRows(connection,
                               "SELECT " ROW_COLUMNS
                               " FROM view_rows WHERE view_id = ?1 AND collation IN "
                               "(SELECT collation FROM view_rows WHERE view_id = ?1 AND "
                               "note_id = ?2)",
                               viewId, int64_t{noteId}, out);
    if (st != VNOERROR) return st;
    // The index on note ids gives them in no particular order of keys.
    std::sort(out.begin(), out.end(),
              [](const IndexEntry &a, const IndexEntry &b) { return a.key < b.key; });
    return VNOERROR;
}

VSTATUS readResponseRows(store::Connection &connection, int64_t viewId, const UNID &parent,
                         std::vector<IndexEntry> &out) {
    const store::UnidBytes unid = store::unidBytes(parent);
    return readEntryRows(connection,
                         "SELECT " ROW_COLUMNS
                         " FROM view_rows WHERE view_id = ?1 AND collation IN "
                         "(SELECT collation FROM view_rows WHERE view_id = ?1 AND "
                         "parent_unid = ?2) ORDER BY collation",
                         viewId, std::span<const unsigned char>(unid), out);
}

bool entryFrom(const StoredRowRef &row, IndexEntry &entry) {
    entry.key.assign(row.key);
    entry.noteId = row.noteId;
    entry.unid = row.unid;
    entry.noteClass = row.noteClass;
    entry.response = row.response;
    entry.parent = row.parent;
    RowValues values;
    if (!unpackValues(row.packed, values)) return false;
    entry.values = std::move(values);
    return true;
}

VSTATUS forEachStoredRow(store::Connection &connection, int64_t viewId, int64_t limit,
                         const std::function<VSTATUS(const StoredRowRef &)> &each) {
    return forEachRow(connection,
                      "SELECT " ROW_COLUMNS
                      " FROM view_rows WHERE view_id = ?1 ORDER BY collation LIMIT ?2",
                      {viewId, limit}, each);
}

VSTATUS forEachStoredResponse(store::Connection &connection, int64_t viewId,
                              const std::function<VSTATUS(const StoredRowRef &)> &each) {
    // The keys come from the index on parent universal ids, which holds only responses: asked
    // for the rows directly, SQLite would rather scan the whole view by its primary key (which
    // holds every column) than look each response up from an index.
    return forEachRow(connection,
                      "SELECT " ROW_COLUMNS
                      " FROM view_rows WHERE view_id = ?1 AND collation IN "
                      "(SELECT collation FROM view_rows WHERE view_id = ?1 AND "
                      "parent_unid IS NOT NULL) ORDER BY collation",
                      {viewId}, each);
}

VSTATUS storedNoteIds(store::Connection &connection, int64_t viewId, std::vector<NOTEID> &out) {
    out.clear();
    return forEachResult(
        connection, "SELECT DISTINCT note_id FROM view_rows WHERE view_id = ?1 ORDER BY note_id",
        {viewId}, [&](const store::Statement &q) {
            out.push_back(static_cast<NOTEID>(q.columnInt(0)));
            return VSTATUS{VNOERROR};
        });
}

VSTATUS readStoredValues(store::Connection &connection, int64_t viewId,
                         std::span<const std::string_view> keys, bool unids,
                         const std::function<void(std::size_t, const StoredValues &)> &found) {
    // The statement selects only what the caller reads: the summary is the last column.
    const char *sql = unids ? "SELECT collation, summary, unid FROM view_rows "
                              "WHERE view_id = ?1 AND collation >= ?2 ORDER BY collation LIMIT ?3"
                            : "SELECT collation, summary FROM view_rows "
                              "WHERE view_id = ?1 AND collation >= ?2 ORDER BY collation LIMIT ?3";
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A walk forward gives its keys in order already.
    auto byKey = [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; };
    if (!std::is_sorted(order.begin(), order.end(), byKey))
        std::sort(order.begin(), order.end(), byKey);
    std::size_t next = 0;  // the first key of `order` not decided yet
    while (next < order.size()) {
        sqlite3_stmt *raw = nullptr;
        VSTATUS st = connection.prepare(sql, &raw);
        if (st != VNOERROR) return st;
        store::Statement q(raw);
        const std::string_view from = keys[order[next]];
        const int64_t limit = scanLimit(order.size() - next);
        q.bindInt(1, viewId);
        q.bindBlob(2, from.data(), from.size());
        q.bindInt(3, limit);
        int64_t read = 0;
        int rc = SQLITE_DONE;
        while (next < order.size() && (rc = q.step()) == SQLITE_ROW) {
            ++read;
            const std::string_view key = keyIn(q);
            // Keys the scan passed without meeting them are not stored; equal keys (one row asked
            // for twice) all take the row. One comparison decides each step.
            for (; next < order.size(); ++next) {
                const int compared = keys[order[next]].compare(key);
                if (compared > 0) break;
                if (compared == 0)
                    found(order[next],
                          StoredValues{unids ? store::unidFrom(q.columnBlob(2)) : UNID{},
                                       q.columnBlob(1)});
            }
        }
        if (next >= order.size()) break;
        if (rc != SQLITE_DONE) return store::statusOf(rc);
        // A scan that ended before its limit met the end of the view: nothing after it is stored.
        if (read < limit) break;
    }
    return VNOERROR;
}

VSTATUS readStoredValuesInOrder(store::Connection &connection, int64_t viewId,
                                std::string_view from, std::size_t count,
                                std::span<const NOTEID> noteIds, bool unids,
                                const std::function<void(std::size_t, const StoredValues &)> &found,
                                std::size_t &matched) {
    matched = 0;
    if (count == 0) return VNOERROR;
    // The summary is column 0 and the UNID column 1; the note id, when matched, comes last.
    const bool byNote = !noteIds.empty();
    static const char *const kSql[2][2] = {
        {"SELECT summary FROM view_rows "
         "WHERE view_id = ?1 AND collation >= ?2 ORDER BY collation LIMIT ?3",
         "SELECT summary, unid FROM view_rows "
         "WHERE view_id = ?1 AND collation >= ?2 ORDER BY collation LIMIT ?3"},
        {"SELECT summary, NULL, note_id FROM view_rows "
         "WHERE view_id = ?1 AND collation >= ?2 ORDER BY collation LIMIT ?3",
         "SELECT summary, unid, note_id FROM view_rows "
         "WHERE view_id = ?1 AND collation >= ?2 ORDER BY collation LIMIT ?3"}};
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kSql[byNote][unids], &raw);
    if (st != VNOERROR) return st;
    store::Statement q(raw);
    q.bindInt(1, viewId);
    q.bindBlob(2, from.data(), from.size());
    q.bindInt(3, byNote ? scanLimit(count) : static_cast<int64_t>(count));
    int rc = SQLITE_DONE;
    while (matched < count && (rc = q.step()) == SQLITE_ROW) {
        // A row of another note is one the reader does not see.
        if (byNote && static_cast<NOTEID>(q.columnInt(2)) != noteIds[matched]) continue;
        found(matched,
              StoredValues{unids ? store::unidFrom(q.columnBlob(1)) : UNID{}, q.columnBlob(0)});
        ++matched;
    }
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

}  // namespace vantra::views
