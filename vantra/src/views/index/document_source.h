// Where a snapshot made by the index engine reads its document rows' UNIDs and values: the
// view's stored rows, read in blocks through the collation index, and for the notes a
// MemoryIndex decides, that index. A collection's positions and structure stay those of its
// snapshot until it is updated, and the values read are those of the stored rows now: a row
// whose entry is no longer stored under its key reads as not found (never as another entry).
// Within this process a snapshot reads its own rows: before this process changes or removes a
// stored row, every snapshot still reading it is given the row as it was.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "acl/note_access.h"
#include "store/db_file.h"
#include "views/collection.h"
#include "views/index/memory_index.h"

namespace vantra::views {

// A stored row as a snapshot made before its change read it.
struct RowBefore {
    bool stored = false;  // false: no row was stored under the key
    UNID unid{};
    std::string packed;
};

// The rows of one stored index that this process changed since a snapshot was made, as they
// were then.
class RowsBefore {
  public:
    // The most rows kept for one snapshot: past them (a build that replaces a large index while
    // an older snapshot is still read) the snapshot lets them go and reads the rows stored now,
    // as it does after another process's change, so memory stays bounded.
    static constexpr std::size_t kMostRows = 65536;

    // Keeps the row's first state only (a later change keeps what the snapshot saw).
    void keep(std::string_view key, const RowBefore &row);
    // False when the row did not change since (or too many did); else `row` as it was.
    bool find(std::string_view key, RowBefore &row) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, RowBefore, std::less<>> rows_;
    bool tooMany_ = false;
    std::atomic<bool> any_{false};
};

// True when a snapshot of this process reads the stored rows of `viewId` in `file`: the writer
// then hands them the rows it changes (keepRowBefore).
bool snapshotsRead(const store::DbFile &file, int64_t viewId);

// Gives every snapshot of this process reading the view's stored rows the row under `key` as it
// is before this change (`row` null: none is stored). Called inside the write transaction.
void keepRowBefore(const store::DbFile &file, int64_t viewId, std::string_view key,
                   const RowBefore *row);

// Counts the writes of this process to the view's stored rows; called inside each write
// transaction that changes them.
void countRowsWritten(const store::DbFile &file, int64_t viewId);

// What proves that a snapshot's document rows are the view's stored rows, less those of notes
// hidden from its reader: the snapshot was read from the stored rows, which held no responses,
// in a read transaction that saw the file at `dataVersion` (Connection::othersDataVersion) after
// this process had written the view's rows `rowsWritten` times (countRowsWritten). While the file's
// data version and this process's count stay the same, no process has changed a stored row since.
struct StoredMatch {
    bool known = false;  // false: nothing is proven, every row is looked up by its key
    int64_t dataVersion = 0;
    uint64_t rowsWritten = 0;
    bool everyRowShown = false;  // no stored row was hidden from the reader
};

// This process's count of writes to the view's stored rows (countRowsWritten).
uint64_t rowsWrittenSoFar(const store::DbFile &file, int64_t viewId);

// Whether the stored rows are still those `match` proves a snapshot shows, but for `ownWrites`
// writes of this process since; inside a read transaction on the file's connection.
VSTATUS storedMatchHolds(store::Connection &connection, const store::DbFile &file, int64_t viewId,
                         const StoredMatch &match, uint64_t ownWrites, bool &holds);

class IndexDocuments : public DocumentSource {
  public:
    // `file` may be empty when `memory` is whole. `stampKey` is the stamp the snapshot's rows
    // are up to date with, `reader` whom the snapshot is for, `match` what proves its rows are
    // the stored ones.
    IndexDocuments(store::DbFileRef file, int64_t viewId, std::shared_ptr<const MemoryIndex> memory,
                   int64_t stampKey, acl::IdentityAccess reader, StoredMatch match = {});

    VSTATUS read(const RowSet &set, std::span<const int32_t> rows,
                 std::span<const std::string_view> keys, bool unids, bool consecutive,
                 std::vector<DocumentData> &out) const override;

  private:
    // Reads consecutive rows straight from the scan of the stored rows (readStoredValuesInOrder);
    // `matched` receives how many of the leading keys it read.
    VSTATUS readInOrder(store::Connection &connection, std::span<const std::string_view> keys,
                        std::span<const std::size_t> at, bool unids, std::vector<DocumentData> &out,
                        std::size_t &matched) const;

    // When another writer moved the stored index on since the snapshot was made, the rows read
    // now may show notes whose Readers items (or the reader's access) keep them from the reader
    // by now: those read as rows no longer stored, so a stale snapshot never shows what the
    // reader may not read. `keys[k]` was read into `out[at[k]]` for row `rows[at[k]]`.
    VSTATUS hideWhatTheReaderLost(store::Connection &connection, const RowSet &set,
                                  std::span<const int32_t> rows,
                                  std::span<const std::string_view> keys,
                                  std::span<const std::size_t> at,
                                  std::vector<DocumentData> &out) const;

    store::DbFileRef file_;
    int64_t viewId_;
    std::shared_ptr<const MemoryIndex> memory_;
    std::shared_ptr<RowsBefore> before_;
    int64_t stampKey_;
    acl::IdentityAccess reader_;
    StoredMatch match_;
};

}  // namespace vantra::views
