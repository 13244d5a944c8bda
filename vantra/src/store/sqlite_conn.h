// A SQLite connection with a cache of prepared statements. Every statement text is a constant of
// this unit: names, paths, titles and values reach SQL only as bound parameters.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "vantra/vtypes.h"

namespace vantra::store {

// The platform status for a SQLite result code (0 for SQLITE_OK, SQLITE_ROW and SQLITE_DONE).
VSTATUS statusOf(int rc);

// A prepared statement borrowed from a connection's cache; reset and unbound when it goes out of
// scope, so the next user starts clean.
class Statement {
  public:
    explicit Statement(sqlite3_stmt *stmt) : stmt_(stmt) {}
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bindInt(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bindBlob(int index, const void *data, std::size_t size);
    void bindBlob(int index, std::span<const unsigned char> data) {
        bindBlob(index, data.data(), data.size());
    }
    void bindText(int index, std::string_view text);
    void bindNull(int index) { sqlite3_bind_null(stmt_, index); }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(stmt_); }

    int64_t columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool columnIsNull(int column) const {
        return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
    }
    std::span<const unsigned char> columnBlob(int column) const;
    std::string_view columnText(int column) const;

  private:
    sqlite3_stmt *stmt_;
};

class Connection {
  public:
    // Takes ownership of an open connection.
    explicit Connection(sqlite3 *db) : db_(db) {}
    // A connection object made before its database is opened (see adopt), so that opening
    // cannot be followed by a failure to allocate the object that closes it again.
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return db_; }
    // Takes ownership of an open connection; the object holds none yet.
    void adopt(sqlite3 *db) { db_ = db; }

    // The cached statement for a constant SQL text (keyed by its address). Fails with the
    // platform status of the preparation.
    VSTATUS prepare(const char *sql, sqlite3_stmt **stmt);

    // Runs constant SQL without parameters (pragmas, transaction control, schema).
    VSTATUS exec(const char *sql);

    // Runs one constant statement without parameters through the statement cache (transaction
    // control and pragmas run on every call, so they are prepared once).
    VSTATUS run(const char *sql);

    // Sets whether commits are synced before they return (synchronous FULL) or only at the next
    // checkpoint (NORMAL: atomic and safe from a crash of the process, not of the machine). The
    // pragma runs only when the mode changes, since running it costs statements their
    // preparation.
    VSTATUS setDurable(bool durable);

    // What the access check keeps for this connection (see acl/stored_acl.cpp); it goes with the
    // connection, so nothing kept outlives the file it was read from.
    std::shared_ptr<void> &accessCache() { return accessCache_; }

    // The connection's count of rows changed (sqlite3_total_changes64) when its last write
    // transaction began. The count only grows, so while it is the same the transaction under way
    // has changed no row yet and sees the last commit's state, as a read transaction does.
    int64_t changesAtWriteBegin() const { return changesAtWriteBegin_; }
    // The file's data version (SQLITE_FCNTL_DATA_VERSION) when that transaction began.
    std::optional<unsigned> versionAtWriteBegin() const { return versionAtWriteBegin_; }

    // The file's data version as SQLite's file control gives it: it moves with every commit of
    // any connection, this one's included. None when SQLite cannot tell.
    std::optional<unsigned> fileDataVersion() const;
    // The file's data version as PRAGMA data_version gives it: it moves with every commit of
    // another connection, never with one of this connection.
    VSTATUS othersDataVersion(int64_t &version);

    // Whether full-text search has added its scoring function to this connection's FTS5 (see
    // fulltext/ft_scoring.h): FTS5 keeps every function added, so it is added once.
    bool &fullTextScoring() { return fullTextScoring_; }

    // Whether every write transaction committed here is announced to the platform's processes
    // (change_count.h): set for the address book, whose groups access decisions read.
    void announceCommits(bool announce) { announceCommits_ = announce; }
    bool announcesCommits() const { return announceCommits_; }

  private:
    friend class Transaction;
    sqlite3 *db_ = nullptr;
    int64_t changesAtWriteBegin_ = -1;
    std::optional<unsigned> versionAtWriteBegin_;
    std::unordered_map<const char *, sqlite3_stmt *> cache_;
    std::shared_ptr<void> accessCache_;
    bool fullTextScoring_ = false;
    int durable_ = -1;  // the synchronous mode set last: 1 FULL, 0 NORMAL, -1 not set here
    bool announceCommits_ = false;
};

// A transaction on a connection; rolled back unless committed. A write transaction takes the
// write lock at once (BEGIN IMMEDIATE), so it never fails half way for a lock upgrade; the
// connection's busy timeout lets it wait for another process's writer. A write transaction is
// durable (synced when it commits) unless `durable` is false.
class Transaction {
  public:
    enum Kind { Read, Write };
    Transaction(Connection &connection, Kind kind, bool durable = true);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    VSTATUS begun() const { return begun_; }
    VSTATUS commit();

  private:
    Connection &connection_;
    Kind kind_;
    VSTATUS begun_;
    bool open_ = false;
};

}  // namespace vantra::store
