/*
 * Keeps a log per view of its update passes and of the rows the changed notes had before each one,
 * so that an older snapshot can be corrected. A writer begins a pass, logs each note while its old
 * rows are still stored, then ends the pass, which adds up the count and trims old passes. A
 * reader asks which notes changed between two passes and gets an answer only when the stamps of
 * the passes between them form an unbroken chain.
 */
#include "views/index/view_log.h"

#include <unordered_map>

#include "store/stamps.h"
#include "vantra/vstatus.h"
#include "views/index/stored_rows.h"

namespace vantra::views {
namespace {

// Runs a statement of this unit with its integer parameters bound in order, to its end.
VSTATUS runLogStatement(store::Connection &connection, const char *sql,
                        std::initializer_list<int64_t> parameters) {
    return forEachResult(connection, sql, parameters,
                         [](const store::Statement &) { return VSTATUS{VNOERROR}; });
}

// The first integer column of the statement's first row (`none` when it gives none).
VSTATUS firstLogNumber(store::Connection &connection, const char *sql,
                       std::initializer_list<int64_t> parameters, int64_t none, int64_t &out) {
    // `none` also stands when the first row holds NULL; later rows are stepped through and
    // ignored.
    out = none;
    bool first = true;
    return forEachResult(connection, sql, parameters, [&](const store::Statement &q) {
        if (first && !q.columnIsNull(0)) out = q.columnInt(0);
        first = false;
        return VSTATUS{VNOERROR};
    });
}

}  // namespace

// `logged` is a running total over the view's passes, not a count per pass. Each pass starts one
// above the latest total, so totals rise even when no rows are logged, and an emptied log starts
// again at 1.
VSTATUS beginLoggedPass(store::Connection &connection, int64_t viewId, int64_t stampFrom,
                        int64_t stampTo, int64_t &pass) {
    int64_t before = 0;
    VSTATUS st = firstLogNumber(
        connection, "SELECT logged FROM view_passes WHERE view_id = ?1 ORDER BY pass DESC LIMIT 1",
        {viewId}, 0, before);
    if (st != VNOERROR) return st;
    st = runLogStatement(connection,
                         "INSERT INTO view_passes(view_id, stamp_from, stamp_to, logged) "
                         "VALUES(?1, ?2, ?3, ?4)",
                         {viewId, stampFrom, stampTo, before + 1});
    // The pass number is the rowid, read before another insert on this connection replaces it. A
    // failure gives 0, which notesChangedSince takes as no pass.
    pass = st == VNOERROR ? sqlite3_last_insert_rowid(connection.handle()) : 0;
    return st;
}

VSTATUS logNoteBefore(store::Connection &connection, int64_t viewId, int64_t pass, NOTEID id,
                      int64_t &logged) {
    // The empty collation marks the note as changed even when it has no stored rows, so a reader
    // learns that it had none. This must run before the note's rows are deleted, because the
    // second insert copies them from view_rows.
    VSTATUS st = runLogStatement(connection,
                                 "INSERT OR IGNORE INTO view_rows_before(view_id, pass, note_id, "
                                 "collation) VALUES(?1, ?2, ?3, X'')",
                                 {viewId, pass, int64_t{id}});
    if (st != VNOERROR) return st;
    // The keys come from the index on note ids (SQLite would rather scan the view by its key).
    st = runLogStatement(connection,
                         "INSERT OR IGNORE INTO view_rows_before SELECT view_id, ?2, note_id, "
                         "collation, unid, note_class, parent_unid, summary FROM view_rows "
                         "WHERE view_id = ?1 AND collation IN (SELECT collation FROM view_rows "
                         "WHERE view_id = ?1 AND note_id = ?3)",
                         {viewId, pass, int64_t{id}});
    // Counts the copied rows without the marker: a note with three stored rows adds 3, one with
    // none adds 0.
    if (st == VNOERROR) logged += sqlite3_changes(connection.handle());
    return st;
}

VSTATUS endLoggedPass(store::Connection &connection, int64_t viewId, int64_t pass, int64_t logged,
                      int64_t keep) {
    VSTATUS st;
    // This pass's rows must be in its total before `newest` is read below.
    if (logged > 0 &&
        (st = runLogStatement(connection,
                              "UPDATE view_passes SET logged = logged + ?2 WHERE pass = ?1",
                              {pass, logged})) != VNOERROR)
        return st;
    int64_t newest = 0, oldest = 0;
    if ((st = firstLogNumber(connection, "SELECT logged FROM view_passes WHERE pass = ?1", {pass},
                             0, newest)) != VNOERROR ||
        (st = firstLogNumber(connection,
                             "SELECT logged FROM view_passes WHERE view_id = ?1 ORDER BY pass "
                             "LIMIT 1",
                             {viewId}, 0, oldest)) != VNOERROR)
        return st;
    // Waiting for twice `keep` spares most passes the deletes. With `keep` 100 and totals 1, 90,
    // 150 and 210, the difference 209 exceeds 200, and the cut falls on the first total above 110,
    // the pass at 150.
    if (newest - oldest <= 2 * keep) return VNOERROR;
    // The oldest pass kept: the first that logged something of the latest `keep`.
    int64_t cut = 0;
    // The fallback `pass` keeps the current pass when no total is above the limit, as with a
    // `keep` of 0.
    if ((st = firstLogNumber(connection,
                             "SELECT pass FROM view_passes WHERE view_id = ?1 AND logged > ?2 "
                             "ORDER BY pass LIMIT 1",
                             {viewId, newest - keep}, pass, cut)) != VNOERROR)
        return st;
    if ((st = runLogStatement(connection,
                              "DELETE FROM view_rows_before WHERE view_id = ?1 AND pass < ?2",
                              {viewId, cut})) != VNOERROR)
        return st;
    return runLogStatement(connection, "DELETE FROM view_passes WHERE view_id = ?1 AND pass < ?2",
                           {viewId, cut});
}

// The passes must go with the rows: a pass left without its rows would read as one that changed no
// notes.
VSTATUS dropViewLog(store::Connection &connection, int64_t viewId) {
    VSTATUS st = runLogStatement(connection, "DELETE FROM view_rows_before WHERE view_id = ?1",
                                 {viewId});
    if (st != VNOERROR) return st;
    return runLogStatement(connection, "DELETE FROM view_passes WHERE view_id = ?1", {viewId});
}

// `whole` false without an error means the log cannot answer, and `out` is empty. Otherwise each
// changed note appears once, with its entries as of `since`; equal passes with equal stamps give a
// whole, empty answer.
VSTATUS notesChangedSince(store::Connection &connection, int64_t viewId, int64_t since,
                          int64_t sinceStamp, int64_t now, int64_t nowStamp, bool &whole,
                          std::vector<NoteBefore> &out) {
    out.clear();
    whole = false;
    // A snapshot made while the view logged nothing cannot tell which passes came after it.
    if (since <= 0 || now < since) return VNOERROR;
    int64_t stamp = sinceStamp, last = since;
    bool chained = true;
    VSTATUS st = forEachResult(
        connection,
        "SELECT pass, stamp_from, stamp_to FROM view_passes WHERE view_id = ?1 AND pass > ?2 "
        "ORDER BY pass",
        {viewId, since}, [&](const store::Statement &q) {
            // From stamp 100, passes 100 to 120 and 120 to 130 chain; with the first one trimmed,
            // 120 does not match 100. A build's pass starts from -1, so it does not continue a
            // stamp of zero or more.
            if (q.columnInt(1) != stamp) chained = false;
            stamp = q.columnInt(2);
            last = q.columnInt(0);
            return VSTATUS{VNOERROR};
        });
    // The query has no upper bound, so a pass logged after `now` also ends here with `whole`
    // false.
    if (st != VNOERROR || !chained || last != now || stamp != nowStamp) return st;
    // A note's entries before the passes are those the first pass that changed it logged.
    struct First {
        int64_t pass;
        // An index, since `out` may move its elements as it grows.
        std::size_t at;
    };
    std::unordered_map<NOTEID, First> first;
    st = forEachResult(
        connection,
        "SELECT pass, collation, note_id, unid, note_class, parent_unid, summary "
        "FROM view_rows_before WHERE view_id = ?1 AND pass > ?2 ORDER BY pass, note_id, collation",
        {viewId, since}, [&](const store::Statement &q) {
            const int64_t pass = q.columnInt(0);
            const auto id = static_cast<NOTEID>(q.columnInt(2));
            // Rows come in pass order, so a note changed in passes 6 and 8 is entered with pass 6;
            // the rows of pass 8 show a state in between and are skipped below.
            auto [at, added] = first.try_emplace(id, First{pass, out.size()});
            if (added) out.push_back(NoteBefore{id, {}});
            const auto key = q.columnBlob(1);
            // An empty key is the marker: the note is already in `out` and gets no entry from it.
            if (at->second.pass != pass || key.empty()) return VSTATUS{VNOERROR};
            StoredRowRef row;
            row.key = std::string_view(reinterpret_cast<const char *>(key.data()), key.size());
            row.noteId = id;
            row.unid = store::unidFrom(q.columnBlob(3));
            row.noteClass = static_cast<uint16_t>(q.columnInt(4));
            if (!q.columnIsNull(5)) {
                row.response = true;
                row.parent = store::unidFrom(q.columnBlob(5));
            }
            row.packed = q.columnBlob(6);
            IndexEntry entry;
            if (!entryFrom(row, entry)) return VSTATUS{VERR_DB_DAMAGED};
            out[at->second.at].entries.push_back(std::move(entry));
            return VSTATUS{VNOERROR};
        });
    if (st != VNOERROR) {
        // Notes gathered before the failure would be a partial list.
        out.clear();
        return st;
    }
    whole = true;
    return VNOERROR;
}

}  // namespace vantra::views
