#include "store/db_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "dbcrypt/database_key.h"
#include "dbcrypt/encrypting_vfs.h"
#include "dbcrypt/page_cipher.h"
#include "os/confined_open.h"
#include "os/file_ops.h"
#include "runtime/change_count.h"
#include "store/note_readers.h"
#include "store/page_cache.h"
#include "store/schema.h"
#include "store/stamps.h"
#include "vantra/vdb.h"
#include "vantra/vstatus.h"

namespace vantra::store {

namespace {

// The address book ("names.vsf", whose groups access decisions read), wherever it lies: a file of
// that name elsewhere only announces its commits needlessly.
bool isAddressBook(const std::string &path) {
    return std::filesystem::path(path).filename() == "names.vsf";
}

// How long a call waits for another process's write (or deletion) before giving up.
constexpr int kBusyTimeoutMs = 30000;

using FileKey = std::array<unsigned long long, 3>;  // pid, volume, file (os::FileIdentity)

struct Registry {
    std::mutex mutex;
    std::map<FileKey, DbFile *> files;
};

Registry &registry() {
    static Registry *instance = new Registry;  // never destroyed: handles may outlive statics
    return *instance;
}

// The pid is part of the key: a forked child must not use the parent's connection.
FileKey keyOf(const os::FileIdentity &identity) {
    return {os::processId(), identity.volume, identity.file};
}

VSTATUS statusOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return VERR_NOEXIST;
        case EEXIST:
            return VERR_EXISTS;
        case EACCES:
        case EPERM:
        case EROFS:
            return VERR_DB_READONLY;
        case ENOSPC:
#if defined(EDQUOT)
        case EDQUOT:
#endif
            return VERR_DB_FULL;
        case ENOMEM:
            return VERR_MEMORY;
        default:
            return VERR_IO;
    }
}

// Locks `fd`, waiting up to the busy timeout for another process to let go.
VSTATUS waitForLock(int fd, os::LockKind kind) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    while (int error = os::lockFile(fd, kind, false)) {
        if (error != EWOULDBLOCK) return statusOfErrno(error);
        if (std::chrono::steady_clock::now() >= deadline) return VERR_DB_BUSY;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return VNOERROR;
}

// True when the first bytes of the file are those of a SQLite database of this platform, or of
// an encrypted one.
bool hasDatabaseHeader(int fd) {
    unsigned char header[100];
    if (os::readAt(fd, header, sizeof header, 0) != static_cast<long long>(sizeof header))
        return false;
    if (dbcrypt::hasMagic(header)) return true;
    if (std::memcmp(header, "SQLite format 3", 16) != 0) return false;
    uint32_t id = (uint32_t{header[68]} << 24) | (uint32_t{header[69]} << 16) |
                  (uint32_t{header[70]} << 8) | uint32_t{header[71]};
    return id == static_cast<uint32_t>(kApplicationId);
}

// Every file operation below names its path through the confined walk (os/confined_open.h), so
// a directory of the path swapped for an outward link after the path was checked leads nowhere.
void removeCompanions(const std::string &path) {
    for (const char *companion : {"-wal", "-shm", "-journal"}) os::unlinkConfined(path + companion);
}

// A new empty file beside the target, with the permissions of any new file (the umask decides).
// Closing it drops no one's locks: no one else knows it.
VSTATUS makeTempFile(const std::string &prefix, std::string &path) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[6];
        randomBytes(random, sizeof random);
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", random[0], random[1],
                      random[2], random[3], random[4], random[5]);
        path = prefix + suffix;
        int fd =
            os::openConfined(path.c_str(), O_RDWR | O_CREAT | O_EXCL | os::kOpenNoInherit, 0666);
        if (fd >= 0) {
            ::close(fd);
            return VNOERROR;
        }
        if (errno != EEXIST) return statusOfErrno(errno);
    }
    return VERR_IO;
}

// True when this process has the file at `path` open (by any of its paths).
bool isOpenHere(const Registry &reg, const std::string &path) {
    os::FileIdentity identity;
    return os::identityOfPath(path, identity) == 0 && reg.files.count(keyOf(identity)) != 0;
}

// How a database is opened that this process may not change.
enum class ReadOnlyOpening {
    No,          // read and write
    Read,        // read only; its log and shared-memory files can be used
    Unchanging,  // read only from a directory this process cannot write in, with no log there:
                 // the file is read as it is (an archive, read-only media)
};

bool companionMissing(const std::string &path, const char *suffix) {
    struct stat info {};
    return ::stat((path + suffix).c_str(), &info) != 0 || info.st_size == 0;
}

ReadOnlyOpening readOnlyOpening(const std::string &path) {
    const std::string directory = std::filesystem::path(path).parent_path().string();
    const bool fileWritable = ::access(path.c_str(), W_OK) == 0;
    const bool directoryWritable =
        ::access(directory.empty() ? "." : directory.c_str(), W_OK) == 0;
    if (directoryWritable) return fileWritable ? ReadOnlyOpening::No : ReadOnlyOpening::Read;
    // The log and its index cannot be made here: without them the file is its whole content.
    if (companionMissing(path, "-wal")) return ReadOnlyOpening::Unchanging;
    return fileWritable && !companionMissing(path, "-shm") ? ReadOnlyOpening::No
                                                           : ReadOnlyOpening::Read;
}

// The URI that opens `path` as a file nobody changes while it is open (no locks, no log).
std::string unchangingFileUri(const std::string &path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

VSTATUS configure(Connection &connection, bool readOnly) {
    sqlite3_busy_timeout(connection.handle(), kBusyTimeoutMs);
    // Every commit reaches the disk before the call returns (a no-commit update relaxes this for
    // its own transaction; see Transaction).
    VSTATUS st = connection.setDurable(true);
    if (st == VNOERROR) st = sizePageCache(connection);
    if (st != VNOERROR) return st;
    if ((st = checkSchema(connection)) != VNOERROR) return st;
    if (!readOnly && (st = upgradeSchema(connection)) != VNOERROR) return st;
    if (!readOnly && (st = addReadersTable(connection)) != VNOERROR) return st;
    if ((st = dbcrypt::checkPageLayout(connection.handle())) != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    if ((st = connection.prepare("SELECT max_size_gb FROM header", &raw)) != VNOERROR) return st;
    int64_t maxSizeGB = 0;
    {
        Statement query(raw);
        int rc = query.step();
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? VERR_DB_DAMAGED : statusOf(rc);
        maxSizeGB = query.columnInt(0);
    }
    if (maxSizeGB > 0 && maxSizeGB <= 4) {
        // A pragma takes no bound parameter; this text is built from a small integer of our own.
        int64_t pages = maxSizeGB * (int64_t{1} << 30) / 4096;
        std::string pragma = "PRAGMA max_page_count=" + std::to_string(pages);
        sqlite3_exec(connection.handle(), pragma.c_str(), nullptr, nullptr, nullptr);
    }
    return VNOERROR;
}

// An encrypted file keeps room in every page for its nonce and tag; both are fixed before the
// first page is written.
VSTATUS prepareEncryptedPages(Connection &connection) {
    VSTATUS st = connection.exec("PRAGMA page_size=4096");
    static_assert(dbcrypt::kPageBytes == 4096, "the pragma text above spells this number");
    int reserve = static_cast<int>(dbcrypt::kReserveBytes);
    if (st == VNOERROR && sqlite3_file_control(connection.handle(), "main",
                                               SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK)
        st = VERR_DB_STORAGE;
    return st;
}

VSTATUS buildNewFile(const std::string &tempPath, const CreateRequest &request,
                     const std::string &finalPath) {
    Connection connection;
    VSTATUS st = VNOERROR;
    if (request.encryptStrength != 0) {
        dbcrypt::NewDatabaseKey key;
        if ((st = dbcrypt::newDatabaseKey(key)) != VNOERROR) return st;
        dbcrypt::FixedHead head;
        head.strength = request.encryptStrength;
        head.reserveBytes = dbcrypt::kReserveBytes;
        dbcrypt::NewEncryptedFile pending(head, key.sealed, key.key);
        st = openConnection(tempPath, SQLITE_OPEN_READWRITE, connection);
    } else {
        st = openConnection(tempPath, SQLITE_OPEN_READWRITE, connection);
    }
    if (st != VNOERROR) return st;
    sqlite3_busy_timeout(connection.handle(), kBusyTimeoutMs);
    if (request.encryptStrength != 0 && (st = prepareEncryptedPages(connection)) != VNOERROR)
        return st;
    NewDatabase init;
    init.dbClass = request.dbClass;
    if (init.dbClass == VDB_CLASS_BY_EXTENSION) {
        std::string ext = std::filesystem::path(finalPath).extension().string();
        for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        init.dbClass = ext == ".vtf" ? VDB_CLASS_TEMPLATE : VDB_CLASS_DATABASE;
    }
    init.maxSizeGB = request.maxSizeGB;
    init.dbId = newDatabaseId();
    init.replicaId = newReplicaId();
    return createSchema(connection, init);
}

// Windows deletes or replaces no file that a process holds open, this one included: the file
// checked under its lock is closed first there, and the system's own rule then refuses the change
// while another process holds the file. UNIX keeps it locked until the change is made.
#if defined(_WIN32)
constexpr bool kCloseCheckedFileFirst = true;
#else
constexpr bool kCloseCheckedFileFirst = false;
#endif

void closeCheckedFile(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

VSTATUS openConnection(const std::string &path, int flags, sqlite3 *&db) {
    db = nullptr;
    (void)dbcrypt::takeOpenRefusal();
    (void)os::takeEngineOpenOutOfMemory();
    os::confineDatabaseEngine();
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, dbcrypt::vfsName());
    // An open of ours that failed for want of memory fails the whole open where the engine went
    // on to open the file read-only instead of as asked.
    const bool outOfMemory = os::takeEngineOpenOutOfMemory();
    const bool readOnlyInstead = rc == SQLITE_OK && (flags & SQLITE_OPEN_READWRITE) != 0 &&
                                 sqlite3_db_readonly(db, "main") == 1;
    if (rc == SQLITE_OK && !(outOfMemory && readOnlyInstead)) return VNOERROR;
    sqlite3_close_v2(db);
    db = nullptr;
    const VSTATUS refused = dbcrypt::takeOpenRefusal();
    if (outOfMemory) return VERR_MEMORY;
    return refused != VNOERROR ? refused : statusOf(rc);
}

VSTATUS openConnection(const std::string &path, int flags, Connection &into) {
    sqlite3 *db = nullptr;
    const VSTATUS st = openConnection(path, flags, db);
    if (st == VNOERROR) into.adopt(db);
    return st;
}

DbFile::DbFile(std::string path)
    : path_(std::move(path)),
      lockFd_(-1),
      readOnly_(false),
      connection_(std::make_unique<Connection>()) {}

DbFile::~DbFile() {
    // The connection goes first: its locks must never outlive our descriptor's close.
    connection_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
}

DbFileRef::DbFileRef(DbFile *file) : file_(file) {}

DbFileRef::DbFileRef(const DbFileRef &other) : file_(other.file_) {
    if (file_ != nullptr) file_->refs_.fetch_add(1, std::memory_order_relaxed);
}

DbFileRef &DbFileRef::operator=(const DbFileRef &other) {
    if (this != &other) {
        DbFileRef copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DbFileRef &DbFileRef::operator=(DbFileRef &&other) noexcept {
    if (this != &other) {
        release();
        file_ = other.file_;
        other.file_ = nullptr;
    }
    return *this;
}

DbFileRef::~DbFileRef() {
    release();
}

void DbFileRef::release() {
    if (file_ == nullptr) return;
    // Any reference but the last goes without the registry mutex.
    int refs = file_->refs_.load(std::memory_order_relaxed);
    while (refs > 1)
        if (file_->refs_.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel)) {
            file_ = nullptr;
            return;
        }
    Registry &reg = registry();
    std::lock_guard lock(reg.mutex);
    if (file_->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        FileKey key{file_->key_[0], file_->key_[1], file_->key_[2]};
        auto found = reg.files.find(key);
        if (found != reg.files.end() && found->second == file_) reg.files.erase(found);
        delete file_;
    }
    file_ = nullptr;
}

VSTATUS openDbFile(const std::string &path, DbFileRef &out) {
    out = DbFileRef();
    // Opening a database is when a user expects the settings as they are now: access checks look
    // at the files again, which sees what no platform process announced (a hand edit).
    announceLocalChange();
    Registry &reg = registry();
    std::lock_guard lock(reg.mutex);
    // A database replaced or deleted between our look and our lock is looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return statusOfErrno(errno);
        if (S_ISDIR(st.st_mode)) return VERR_DB_IS_DIRECTORY;
        if (!S_ISREG(st.st_mode)) return VERR_DB_NOT_DATABASE;
        os::FileIdentity identity;
        if (int error = os::identityOfPath(path, identity)) return statusOfErrno(error);
        FileKey key = keyOf(identity);
        auto found = reg.files.find(key);
        if (found != reg.files.end()) {
            ++found->second->refs_;
            out = DbFileRef(found->second);
            return VNOERROR;
        }
        // The file owns each descriptor and connection as soon as it is open; destroyed (still
        // under the registry mutex) on every way out but the last, it closes them.
        auto file = std::make_unique<DbFile>(path);
        const int fd = file->lockFd_ =
            os::openConfined(path.c_str(), O_RDONLY | os::kOpenNoInherit, 0);
        if (fd < 0) return statusOfErrno(errno);
        VSTATUS st2 = waitForLock(fd, os::LockKind::shared);
        struct stat locked {};
        os::FileIdentity lockedIdentity;
        if (st2 == VNOERROR && ::fstat(fd, &locked) != 0) st2 = statusOfErrno(errno);
        if (st2 == VNOERROR) {
            if (int error = os::identityOf(fd, lockedIdentity)) st2 = statusOfErrno(error);
        }
        if (st2 != VNOERROR) return st2;
        if (lockedIdentity != identity || locked.st_nlink == 0) continue;
        const ReadOnlyOpening readOnly = readOnlyOpening(path);
        file->readOnly_ = readOnly != ReadOnlyOpening::No;
        VSTATUS opened =
            readOnly == ReadOnlyOpening::Unchanging
                ? openConnection(unchangingFileUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                 *file->connection_)
                : openConnection(path,
                                 file->readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE,
                                 *file->connection_);
        if (opened == VNOERROR) opened = configure(*file->connection_, file->readOnly_);
        if (opened != VNOERROR) return opened;
        file->connection_->announceCommits(isAddressBook(path));
        file->key_[0] = key[0];
        file->key_[1] = key[1];
        file->key_[2] = key[2];
        file->refs_ = 1;
        reg.files.emplace(key, file.get());
        out = DbFileRef(file.release());  // cannot fail
        return VNOERROR;
    }
    return VERR_NOEXIST;
}

VSTATUS createDbFile(const std::string &path, const CreateRequest &request) {
    Registry &reg = registry();
    std::lock_guard lock(reg.mutex);
    std::filesystem::path target(path);
    std::string directory = target.parent_path().string();
    if (const int error = os::makeDirectoriesConfined(directory, 0777)) return statusOfErrno(error);

    struct stat existing {};
    const int looked = os::statConfined(path, existing);
    if (looked != 0 && looked != ENOENT) return statusOfErrno(looked);
    bool exists = looked == 0;
    if (exists && (!request.force || !S_ISREG(existing.st_mode))) return VERR_EXISTS;

    std::string tempPath;
    VSTATUS made = makeTempFile(directory + "/." + target.filename().string() + ".new-", tempPath);
    if (made != VNOERROR) return made;
    auto discardTemp = [&] {
        os::unlinkConfined(tempPath);
        removeCompanions(tempPath);
    };
    VSTATUS st = buildNewFile(tempPath, request, path);
    removeCompanions(tempPath);
    if (st != VNOERROR) {
        discardTemp();
        return st;
    }

    if (!exists) {
        if (int error = os::renameConfined(tempPath, path, false)) {
            discardTemp();
            return statusOfErrno(error);
        }
        return VNOERROR;  // the rename flushed the directory
    }

    // Replacing: only a database no process holds, and only a database of this platform.
    if (isOpenHere(reg, path)) {
        discardTemp();
        return VERR_DB_IN_USE;
    }
    int fd = os::openConfined(path.c_str(), O_RDONLY | os::kOpenNoInherit, 0);
    if (fd < 0) {
        discardTemp();
        return statusOfErrno(errno);
    }
    if (os::lockFile(fd, os::LockKind::exclusive, false) != 0)
        st = VERR_DB_IN_USE;
    else if (!hasDatabaseHeader(fd))
        st = VERR_EXISTS;
    if (st == VNOERROR) {
        // The old WAL must go before the new file arrives: it would be replayed into it.
        removeCompanions(path);
        if (kCloseCheckedFileFirst) closeCheckedFile(fd);
        if (int error = os::renameConfined(tempPath, path, true)) st = statusOfErrno(error);
    }
    closeCheckedFile(fd);
    if (st != VNOERROR) discardTemp();  // a rename made flushed the directory
    return st;
}

VSTATUS deleteDbFile(const std::string &path) {
    Registry &reg = registry();
    std::lock_guard lock(reg.mutex);
    struct stat st {};
    if (const int error = os::statConfined(path, st)) return statusOfErrno(error);
    if (S_ISDIR(st.st_mode)) return VERR_DB_IS_DIRECTORY;
    if (isOpenHere(reg, path)) return VERR_DB_IN_USE;
    // Closed however the deletion ends, an exception included: it holds the lock.
    struct CheckedFile {
        int fd;
        ~CheckedFile() { closeCheckedFile(fd); }
    } checked{os::openConfined(path.c_str(), O_RDONLY | os::kOpenNoInherit, 0)};
    if (checked.fd < 0) return statusOfErrno(errno);
    VSTATUS result = VNOERROR;
    if (os::lockFile(checked.fd, os::LockKind::exclusive, false) != 0)
        result = VERR_DB_IN_USE;
    else if (!hasDatabaseHeader(checked.fd))
        result = VERR_DB_NOT_DATABASE;
    if (result == VNOERROR) {
        if (kCloseCheckedFileFirst) closeCheckedFile(checked.fd);
        // The logs go with the database, and nothing that can fail for want of memory comes
        // after the database is gone.
        if (const int error = os::unlinkConfinedWithCompanions(path, {"-wal", "-shm", "-journal"}))
            result = statusOfErrno(error);
    }
    return result;
}

}  // namespace vantra::store
