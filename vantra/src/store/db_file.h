// An open database file, shared by every handle and note of this process that uses it: one SQLite
// connection (WAL, busy timeout) guarded by a mutex, and a shared whole-file lock (os::lockFile)
// that tells other processes the database is in use. Files are told apart by their identity
// (os::FileIdentity), so every path of one file shares its connection.
//
// Every descriptor on a database file in this process is owned here and opened and closed under
// one registry mutex: closing any descriptor of a file drops the POSIX locks SQLite holds on it
// in this process, so no other code may open and close database files on its own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "store/sqlite_conn.h"
#include "vantra/vtypes.h"

namespace vantra::store {

class DbFileRef;

class DbFile {
  public:
    // A file not opened yet: openDbFile opens its parts into it one by one, so that whatever was
    // opened is closed again when a later step fails, running out of memory included.
    explicit DbFile(std::string path);
    ~DbFile();
    DbFile(const DbFile &) = delete;
    DbFile &operator=(const DbFile &) = delete;

    // The absolute path the file was opened by.
    const std::string &path() const { return path_; }
    bool readOnly() const { return readOnly_; }

    // Runs `work(Connection &)` with the connection to itself; returns what it returns.
    template <class Work>
    auto withConnection(Work &&work) {
        std::lock_guard lock(mutex_);
        return work(*connection_);
    }

  private:
    friend class DbFileRef;
    friend VSTATUS openDbFile(const std::string &path, DbFileRef &out);
    std::string path_;
    int lockFd_;
    bool readOnly_;
    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
    // References to the file. A reference is copied without the registry mutex (the copied one
    // keeps the count above 0); the count reaches 0, and a file found in the registry gains a
    // reference, only under it, so the registry never hands out a file being closed.
    std::atomic<int> refs_{0};
    unsigned long long key_[3] = {};
};

// Shared ownership of an open file; the last reference closes it.
class DbFileRef {
  public:
    DbFileRef() = default;
    explicit DbFileRef(DbFile *file);  // takes one reference already counted
    DbFileRef(const DbFileRef &other);
    DbFileRef &operator=(const DbFileRef &other);
    DbFileRef(DbFileRef &&other) noexcept : file_(other.file_) { other.file_ = nullptr; }
    DbFileRef &operator=(DbFileRef &&other) noexcept;
    ~DbFileRef();

    DbFile *get() const { return file_; }
    DbFile *operator->() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    bool operator==(const DbFileRef &other) const { return file_ == other.file_; }

  private:
    void release();
    DbFile *file_ = nullptr;
};

// Opens the database file at an absolute path, or shares it when this process has it open.
// VERR_NOEXIST when missing, VERR_DB_NOT_DATABASE when not a database of this platform.
VSTATUS openDbFile(const std::string &path, DbFileRef &out);

// Opens an SQLite connection (no mutex of its own) on a database file through the platform's file
// layer, which encrypts the files made encrypted. A refusal of that layer is its own status:
// VERR_ID_NO_ID or VERR_DB_KEY_NOT_HELD for an encrypted file the ID in use cannot open,
// VERR_DB_DAMAGED for a damaged encrypted head. Use it for every connection on a database file.
VSTATUS openConnection(const std::string &path, int flags, sqlite3 *&db);
// The same into an empty connection object, which then owns (and closes) it.
VSTATUS openConnection(const std::string &path, int flags, Connection &into);

struct CreateRequest {
    uint16_t dbClass = 0;
    uint16_t maxSizeGB = 0;
    bool force = false;
    uint16_t encryptStrength = 0;  // 0: a plain file; 1-3: encrypted for the ID in use
};

// Creates an empty database at an absolute path. It is built under a temporary name and moved into
// place in one step, so no process ever sees a half-made database.
VSTATUS createDbFile(const std::string &path, const CreateRequest &request);

// Deletes a database file with its WAL and shared-memory files. VERR_DB_IN_USE while any process
// has it open, VERR_DB_NOT_DATABASE (nothing deleted) for a file that is not a database.
VSTATUS deleteDbFile(const std::string &path);

}  // namespace vantra::store
