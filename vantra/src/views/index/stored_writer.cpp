#include "views/index/stored_writer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "store/stamps.h"
#include "store/write_txn.h"
#include "vantra/vstatus.h"
#include "views/index/document_source.h"
#include "views/index/stored_rows.h"
#include "views/index/view_log.h"

namespace vantra::views {
namespace {

// A build writes (and drops) its rows in write transactions of about kBuildSlice each, checking
// the time every kRowsPerCheck rows: long enough that commits and checkpoints are a small part of
// the build (each transaction writes again every page of the note-id index it touches, which
// with small ones wrote the whole index over and over), short enough that another process's
// save waits little for the write lock.
constexpr auto kBuildSlice = std::chrono::milliseconds(50);
constexpr int64_t kRowsPerCheck = 512;

bool sameStored(const StoredIndex &a, const StoredIndex &b) {
    return a.exists == b.exists && a.viewId == b.viewId && a.version == b.version &&
           a.stampKey == b.stampKey && a.pass == b.pass;
}

// A mark no other writer running now uses: the process id and a count, negated.
int64_t buildMark() {
    static std::atomic<uint32_t> count{0};
    return -((static_cast<int64_t>(::getpid()) << 32) | (count.fetch_add(1) + 1));
}

// The rows of a build, kept packed (the key and the values in one buffer) until they are all
// computed, so they are written in collation order: each write then touches few pages.
class BuildRows {
  public:
    void add(const IndexEntry &entry) {
        const std::string packed = packValues(entry.values);
        Row row;
        row.at = bytes_.size();
        row.keyLength = static_cast<uint32_t>(entry.key.size());
        row.valuesLength = static_cast<uint32_t>(packed.size());
        row.noteId = entry.noteId;
        row.noteClass = entry.noteClass;
        row.response = entry.response;
        row.unid = entry.unid;
        bytes_ += entry.key;
        bytes_ += packed;
        if (entry.response) {
            const store::UnidBytes parent = store::unidBytes(entry.parent);
            bytes_.append(reinterpret_cast<const char *>(parent.data()), parent.size());
        }
        rows_.push_back(row);
    }

    void sort() {
        std::sort(rows_.begin(), rows_.end(),
                  [&](const Row &a, const Row &b) { return keyOf(a) < keyOf(b); });
    }

    std::size_t size() const { return rows_.size(); }

    VSTATUS insert(store::Connection &connection, int64_t viewId, std::size_t i) const {
        const Row &row = rows_[i];
        EntryFacts facts{keyOf(row), row.noteId, row.unid, row.noteClass, row.response, {}};
        const auto *values =
            reinterpret_cast<const unsigned char *>(bytes_.data()) + row.at + row.keyLength;
        if (row.response) facts.parent = store::unidFrom({values + row.valuesLength, 16});
        return insertStoredRow(connection, viewId, facts, {values, row.valuesLength});
    }

  private:
    struct Row {
        uint64_t at = 0;
        uint32_t keyLength = 0;
        uint32_t valuesLength = 0;
        NOTEID noteId = 0;
        uint16_t noteClass = 0;
        bool response = false;
        UNID unid{};
    };
    std::string_view keyOf(const Row &row) const {
        return std::string_view(bytes_).substr(row.at, row.keyLength);
    }

    std::string bytes_;
    std::vector<Row> rows_;
};

// Hands snapshots of this process the stored row of `entry` before it changes.
void keepEntryBefore(const store::DbFile &file, int64_t viewId, const IndexEntry &entry) {
    RowBefore row;
    row.stored = true;
    row.unid = entry.unid;
    row.packed = packValues(entry.values);
    keepRowBefore(file, viewId, entry.key, &row);
}

// Hands snapshots of this process every stored row of the view before a build drops them.
VSTATUS keepAllBefore(store::Connection &connection, const store::DbFile &file, int64_t viewId) {
    if (!snapshotsRead(file, viewId)) return VNOERROR;
    // One row more than a snapshot keeps is enough: past them it reads the rows stored now.
    const auto most = static_cast<int64_t>(RowsBefore::kMostRows) + 1;
    return forEachStoredRow(connection, viewId, most, [&](const StoredRowRef &stored) {
        RowBefore row;
        row.stored = true;
        row.unid = stored.unid;
        row.packed.assign(reinterpret_cast<const char *>(stored.packed.data()),
                          stored.packed.size());
        keepRowBefore(file, viewId, stored.key, &row);
        return VSTATUS{VNOERROR};
    });
}

// How much of the log of passes a view keeps: a thirty-second of its rows, at least
// kLeastRowsLogged. A collection further behind builds its snapshot afresh, which then costs
// about what correcting it by so many changes would.
int64_t rowsToLog(const IndexState &state) {
    const auto rows = state.snapshot ? static_cast<int64_t>(state.snapshot->rows.size()) : 0;
    return std::max(kLeastRowsLogged, rows / 32);
}

VSTATUS writeChanges(store::Connection &connection, const store::DbFile &file, IndexState &state,
                     const StoredChanges &changes) {
    VSTATUS st = ensureIndexTables(connection);
    if (st != VNOERROR) return st;
    StoredIndex now;
    if ((st = findStoredIndex(connection, state.design.unid, now)) != VNOERROR) return st;
    if (!sameStored(now, changes.seen)) return VNOERROR;
    countRowsWritten(file, now.viewId);
    const bool watched = snapshotsRead(file, now.viewId);
    // The rows each changed note had go to the log first, for collections still showing them.
    int64_t pass = 0, logged = 0;
    if ((st = beginLoggedPass(connection, now.viewId, now.stampKey, changes.stampKey, pass)) !=
        VNOERROR)
        return st;
    std::vector<IndexEntry> old;
    for (NOTEID id : changes.dropped) {
        if (watched) {
            if ((st = readNoteRows(connection, now.viewId, id, old)) != VNOERROR) return st;
            for (const IndexEntry &entry : old) keepEntryBefore(file, now.viewId, entry);
        }
        if ((st = logNoteBefore(connection, now.viewId, pass, id, logged)) != VNOERROR ||
            (st = deleteStoredNote(connection, now.viewId, id)) != VNOERROR)
            return st;
    }
    for (const IndexEntry &entry : changes.added) {
        if (watched) keepRowBefore(file, now.viewId, entry.key, nullptr);
        if ((st = insertStoredEntry(connection, now.viewId, entry)) != VNOERROR) return st;
    }
    if ((st = setStoredStamp(connection, now.viewId, changes.stampKey)) != VNOERROR ||
        (st = endLoggedPass(connection, now.viewId, pass, logged, rowsToLog(state))) != VNOERROR)
        return st;
    state.pass = pass;
    state.stats.stored = true;
    return VNOERROR;
}

class Build {
  public:
    Build(store::DbFile &file, IndexState &state, const StoredChanges &changes,
          const BuildBatch &batch)
        : file_(file), state_(state), changes_(changes), batch_(batch), mark_(buildMark()) {}

    VSTATUS run() {
        VSTATUS st = step(true, [&](store::Connection &connection) {
            VSTATUS s = ensureIndexTables(connection);
            StoredIndex now;
            if (s == VNOERROR) s = findStoredIndex(connection, state_.design.unid, now);
            if (s != VNOERROR || !sameStored(now, changes_.seen)) return s;
            StoredIndex marked;
            s = markStoredBuild(connection, state_.design.unid, state_.design.version, mark_,
                                marked);
            viewId_ = marked.viewId;
            ours_ = s == VNOERROR;
            if (s == VNOERROR && now.exists) s = keepAllBefore(connection, file_, viewId_);
            // The rows built follow no earlier state: what the log kept of it goes.
            if (s == VNOERROR) s = dropViewLog(connection, viewId_);
            return s;
        });
        for (bool more = true; st == VNOERROR && ours_ && more;) {
            st = step(false, [&](store::Connection &connection) {
                VSTATUS s = stillOurs(connection);
                const auto began = std::chrono::steady_clock::now();
                while (s == VNOERROR && ours_ && more) {
                    int64_t dropped = 0;
                    s = dropStoredRows(connection, viewId_, kRowsPerCheck, dropped);
                    more = dropped == kRowsPerCheck;
                    if (std::chrono::steady_clock::now() - began >= kBuildSlice) break;
                }
                return s;
            });
        }
        BuildRows rows;
        std::vector<IndexEntry> entries;
        NOTEID after = 0;
        for (bool more = true; st == VNOERROR && ours_ && more;) {
            st = store::readTransaction(file_, [&](store::Connection &connection) {
                return batch_(connection, after, entries, after, more);
            });
            for (const IndexEntry &entry : entries) rows.add(entry);
        }
        rows.sort();
        for (std::size_t next = 0; st == VNOERROR && ours_ && next < rows.size();) {
            st = step(false, [&](store::Connection &connection) {
                VSTATUS s = stillOurs(connection);
                const auto began = std::chrono::steady_clock::now();
                while (s == VNOERROR && ours_ && next < rows.size()) {
                    for (int64_t n = 0; s == VNOERROR && n < kRowsPerCheck && next < rows.size();
                         ++n, ++next)
                        s = rows.insert(connection, viewId_, next);
                    if (std::chrono::steady_clock::now() - began >= kBuildSlice) break;
                }
                return s;
            });
        }
        if (st != VNOERROR || !ours_) return st;
        return step(true, [&](store::Connection &connection) {
            VSTATUS s = stillOurs(connection);
            if (s == VNOERROR && ours_) s = setStoredStamp(connection, viewId_, changes_.stampKey);
            // The log starts again from the rows built.
            int64_t pass = 0;
            if (s == VNOERROR && ours_)
                s = beginLoggedPass(connection, viewId_, -1, changes_.stampKey, pass);
            if (s == VNOERROR && ours_)
                s = endLoggedPass(connection, viewId_, pass, 0, kLeastRowsLogged);
            state_.stats.stored = s == VNOERROR && ours_;
            if (state_.stats.stored) state_.pass = pass;
            return s;
        });
    }

  private:
    // Every step may change the view's rows (the first marks them as being built).
    template <class Work>
    VSTATUS step(bool durable, Work &&work) {
        return store::writeTransaction(file_, durable, [&](store::Connection &connection) {
            VSTATUS st = work(connection);
            if (viewId_ != 0) countRowsWritten(file_, viewId_);
            return st;
        });
    }

    // False in `ours_` when another writer marked the index since.
    VSTATUS stillOurs(store::Connection &connection) {
        StoredIndex now;
        VSTATUS st = findStoredIndex(connection, state_.design.unid, now);
        ours_ = st == VNOERROR && now.exists && now.viewId == viewId_ && now.stampKey == mark_;
        return st;
    }

    store::DbFile &file_;
    IndexState &state_;
    const StoredChanges &changes_;
    const BuildBatch &batch_;
    const int64_t mark_;
    int64_t viewId_ = 0;
    bool ours_ = false;
};

}  // namespace

VSTATUS writeStoredChanges(store::DbFile &file, IndexState &state, const StoredChanges &changes,
                           const BuildBatch &batch) {
    if (changes.reset) return Build(file, state, changes, batch).run();
    return store::writeTransaction(file, true, [&](store::Connection &connection) {
        return writeChanges(connection, file, state, changes);
    });
}

}  // namespace vantra::views
