#include "store/sqlite_conn.h"

#include <new>
#include <tuple>

#include "dbcrypt/encrypting_vfs.h"
#include "os/confined_open.h"
#include "runtime/change_count.h"
#include "vantra/vstatus.h"

namespace vantra::store {

VSTATUS statusOf(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return VNOERROR;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return VERR_DB_BUSY;
        case SQLITE_FULL:
            return VERR_DB_FULL;
        case SQLITE_NOMEM:
            return VERR_MEMORY;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return VERR_DB_READONLY;
        case SQLITE_CORRUPT:
            return VERR_DB_DAMAGED;
        case SQLITE_NOTADB:
            return VERR_DB_NOT_DATABASE;
        // The engine opens files through the platform, which may have failed for want of memory.
        case SQLITE_CANTOPEN:
            return os::takeEngineOpenOutOfMemory() ? VERR_MEMORY : VERR_NOEXIST;
        case SQLITE_IOERR:
            if (os::takeEngineOpenOutOfMemory()) return VERR_MEMORY;
            // A page of an encrypted database, or a frame of its log, that failed its check.
            return dbcrypt::takeFailedCheck() ? VERR_DB_DAMAGED : VERR_IO;
        default:
            return VERR_DB_STORAGE;
    }
}

Statement::~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::bindBlob(int index, const void *data, std::size_t size) {
    // A zero-length blob must still be a blob, not NULL.
    static const unsigned char kEmpty = 0;
    sqlite3_bind_blob64(stmt_, index, size == 0 ? &kEmpty : data, size, SQLITE_TRANSIENT);
}

void Statement::bindText(int index, std::string_view text) {
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::span<const unsigned char> Statement::columnBlob(int column) const {
    // Through the column's value: one look-up of the column, not one per call. The value is
    // "unprotected" (no mutex of SQLite's guards it), which is sound here: the connection is
    // used by one thread at a time.
    sqlite3_value *value = sqlite3_column_value(stmt_, column);
    const void *data = sqlite3_value_blob(value);
    int size = sqlite3_value_bytes(value);
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const unsigned char *>(data), static_cast<std::size_t>(size)};
}

std::string_view Statement::columnText(int column) const {
    const unsigned char *text = sqlite3_column_text(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    if (text == nullptr || size <= 0) return {};
    return {reinterpret_cast<const char *>(text), static_cast<std::size_t>(size)};
}

Connection::~Connection() {
    for (auto &entry : cache_) sqlite3_finalize(entry.second);
    sqlite3_close_v2(db_);
}

VSTATUS Connection::prepare(const char *sql, sqlite3_stmt **stmt) {
    // The cache's entry is made before the statement: making it may run out of memory, and a
    // prepared statement nobody finalizes would keep the connection open for good.
    // It is also reached from destructors (a rollback): running out is a status, never a throw.
    std::unordered_map<const char *, sqlite3_stmt *>::iterator entry;
    bool made = false;
    try {
        std::tie(entry, made) = cache_.try_emplace(sql, nullptr);
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
    if (!made) {
        *stmt = entry->second;
        return VNOERROR;
    }
    sqlite3_stmt *prepared = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(prepared);
        cache_.erase(entry);
        return statusOf(rc);
    }
    entry->second = prepared;
    *stmt = prepared;
    return VNOERROR;
}

VSTATUS Connection::exec(const char *sql) {
    return statusOf(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

VSTATUS Connection::run(const char *sql) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = prepare(sql, &raw);
    if (st != VNOERROR) return st;
    Statement statement(raw);
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
    }
    return statusOf(rc);
}

VSTATUS Connection::setDurable(bool durable) {
    if (durable_ == (durable ? 1 : 0)) return VNOERROR;
    VSTATUS st = exec(durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    durable_ = st == VNOERROR ? (durable ? 1 : 0) : -1;
    return st;
}

std::optional<unsigned> Connection::fileDataVersion() const {
    unsigned version = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return version;
}

VSTATUS Connection::othersDataVersion(int64_t &version) {
    version = 0;
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = prepare("PRAGMA data_version", &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    const int rc = query.step();
    if (rc != SQLITE_ROW) return statusOf(rc) != VNOERROR ? statusOf(rc) : VERR_DB_DAMAGED;
    version = query.columnInt(0);
    return VNOERROR;
}

Transaction::Transaction(Connection &connection, Kind kind, bool durable)
    : connection_(connection), kind_(kind) {
    begun_ = kind == Write ? connection_.setDurable(durable) : VNOERROR;
    if (begun_ == VNOERROR) begun_ = connection_.run(kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
    open_ = begun_ == VNOERROR;
    if (open_ && kind == Write) {
        connection_.changesAtWriteBegin_ = sqlite3_total_changes64(connection_.handle());
        connection_.versionAtWriteBegin_ = connection_.fileDataVersion();
    }
}

Transaction::~Transaction() {
    // A rollback must happen even when no statement can be cached any more.
    if (open_ && connection_.run("ROLLBACK") != VNOERROR) connection_.exec("ROLLBACK");
}

VSTATUS Transaction::commit() {
    if (!open_) return begun_ != VNOERROR ? begun_ : VERR_DB_STORAGE;
    VSTATUS st = connection_.run("COMMIT");
    if (st == VNOERROR) open_ = false;
    if (st == VNOERROR && kind_ == Write && connection_.announcesCommits()) announceChange();
    return st;
}

}  // namespace vantra::store
