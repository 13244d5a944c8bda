// Reading a view's stored rows (view_rows) without holding the index in memory: the rows of one
// note, every row in collation order streamed to a caller, and the UNIDs and values of rows read
// in blocks through the collation index. Every statement text is a constant of this unit; values
// reach SQL only as bound parameters. Callers hold a read (or write) transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "store/sqlite_conn.h"
#include "views/index/entry_compute.h"

namespace vantra::views {

// Runs one of the index's constant statements with its integer parameters bound in order and
// hands every result row to `each` (a VSTATUS other than VNOERROR from it stops the run).
template <class Each>
VSTATUS forEachResult(store::Connection &connection, const char *sql,
                      std::initializer_list<int64_t> parameters, Each &&each) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(sql, &raw);
    if (st != VNOERROR) return st;
    store::Statement q(raw);
    int at = 1;
    for (int64_t parameter : parameters) q.bindInt(at++, parameter);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        if ((st = each(static_cast<const store::Statement &>(q))) != VNOERROR) return st;
    return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

// One stored row as a statement gives it; the views are valid only during the call it is given
// to.
struct StoredRowRef : EntryFacts {
    std::span<const unsigned char> packed;  // the values (packValues)
};

// The entries stored for a note (its keys, values and flags), through the (view_id, note_id)
// index.
VSTATUS readNoteRows(store::Connection &connection, int64_t viewId, NOTEID noteId,
                     std::vector<IndexEntry> &out);

// The stored responses naming `parent` as their parent, in collation order.
VSTATUS readResponseRows(store::Connection &connection, int64_t viewId, const UNID &parent,
                         std::vector<IndexEntry> &out);

// The entry a stored row holds; false when its values are malformed.
bool entryFrom(const StoredRowRef &row, IndexEntry &entry);

// Every stored row of the view in collation order (at most `limit` rows; -1: all).
VSTATUS forEachStoredRow(store::Connection &connection, int64_t viewId, int64_t limit,
                         const std::function<VSTATUS(const StoredRowRef &)> &each);

// Every stored response of the view (in collation order).
VSTATUS forEachStoredResponse(store::Connection &connection, int64_t viewId,
                              const std::function<VSTATUS(const StoredRowRef &)> &each);

// The note ids that have stored rows in the view, ascending.
VSTATUS storedNoteIds(store::Connection &connection, int64_t viewId, std::vector<NOTEID> &out);

// A stored row's UNID and values as read for navigation.
struct StoredValues {
    UNID unid{};
    std::span<const unsigned char> packed;
};

// Reads the rows stored under `keys` (which need not be sorted): `found(i, values)` is called
// for each key i that has a row. Keys in ascending order are read by range scans from the first
// key not met yet; what a scan passes without meeting it is not stored. Keys out of order (a
// response's key does not follow its place in the view) are read one by one. Without `unids`
// the UNIDs are not read (given as zero).
VSTATUS readStoredValues(store::Connection &connection, int64_t viewId,
                         std::span<const std::string_view> keys, bool unids,
                         const std::function<void(std::size_t, const StoredValues &)> &found);

// Reads the stored rows of `count` consecutive document rows of a snapshot whose rows are known
// to be those stored (IndexDocuments: no other process and no writer of this process changed them
// since, and they hold no responses), in collation order from `from`, the first one's key, without
// reading their keys. Between two of them lies only a row of a note hidden from the snapshot's
// reader, and a note is hidden or shown as a whole, so row i is the next one of note `noteIds[i]`;
// with no note ids (no stored row is hidden) it is the next row. `found(i, values)` for each row
// matched; `matched` receives how many of the leading rows were matched (the caller reads the
// others by key).
VSTATUS readStoredValuesInOrder(store::Connection &connection, int64_t viewId,
                                std::string_view from, std::size_t count,
                                std::span<const NOTEID> noteIds, bool unids,
                                const std::function<void(std::size_t, const StoredValues &)> &found,
                                std::size_t &matched);

}  // namespace vantra::views
