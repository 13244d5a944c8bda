// The stored form of view indexes, kept in the data database's own file beside the store's tables
// (which it never changes). Every statement text is a constant of this unit; values reach SQL only
// as bound parameters. The callers hold the file's connection and, for writes, an open write
// transaction, so a reader in another process sees an index either wholly before or wholly after
// a change.
#pragma once

#include <cstdint>
#include <string>

#include "store/sqlite_conn.h"
#include "views/index/entry_compute.h"

namespace vantra::views {

struct StoredIndex {
    bool exists = false;
    int64_t viewId = 0;
    std::string version;   // the design version the rows were computed with
    int64_t stampKey = 0;  // the rows hold every change of the database up to this stamp
    int64_t pass = 0;      // the newest write logged for the rows (view_log.h); 0 when none
    // A negative stamp: a writer is building the index afresh and its rows are not whole yet.
    bool building() const { return exists && stampKey < 0; }
};

// Creates the tables when they are missing (inside a write transaction).
VSTATUS ensureIndexTables(store::Connection &connection);

// The stored index of a view; `exists` false when there is none (or no tables yet).
VSTATUS findStoredIndex(store::Connection &connection, const UNID &viewUnid, StoredIndex &out);

// Marks the view's index as being built for this design version by the writer named by `mark`
// (a negative stamp key, which no reader takes for a usable index); its rows stay until dropped.
VSTATUS markStoredBuild(store::Connection &connection, const UNID &viewUnid,
                        const std::string &version, int64_t mark, StoredIndex &out);

// Drops at most `limit` rows of the view; `dropped` tells how many went.
VSTATUS dropStoredRows(store::Connection &connection, int64_t viewId, int64_t limit,
                       int64_t &dropped);

VSTATUS setStoredStamp(store::Connection &connection, int64_t viewId, int64_t stampKey);

// The stamp key the view's stored rows hold now (0 when the index is no longer stored).
VSTATUS storedStampOf(store::Connection &connection, int64_t viewId, int64_t &stampKey);

VSTATUS deleteStoredNote(store::Connection &connection, int64_t viewId, NOTEID id);
VSTATUS insertStoredEntry(store::Connection &connection, int64_t viewId, const IndexEntry &entry);
// The same for a row given by its facts and its packed values.
VSTATUS insertStoredRow(store::Connection &connection, int64_t viewId, const EntryFacts &row,
                        std::span<const unsigned char> packed);

// The values of an entry as stored: u16 count, count x u16 lengths, the values.
std::string packValues(const std::vector<Value> &values);
bool unpackValues(std::span<const unsigned char> packed, std::vector<Value> &values);

}  // namespace vantra::views
