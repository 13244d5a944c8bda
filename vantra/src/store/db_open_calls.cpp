// Opening, closing, creating and deleting databases.
#include <sys/stat.h>

#include <cerrno>

#include "acl/stored_acl.h"
#include "runtime/call_boundary.h"
#include "store/database.h"
#include "store/db_path.h"
#include "store/header.h"
#include "store/write_txn.h"
#include "vantra/vdb.h"
#include "vantra/vstatus.h"

namespace vantra::store {
namespace {

// A directory gives a Database with `directory` set and no file; any other path, even one that
// stat cannot find, goes to openDbFile, whose status is passed on. `out` is set last, so a failure
// leaves it as the caller had it.
VSTATUS openPath(const char *path, std::shared_ptr<Database> &out) {
    std::string absolute, root;
    VSTATUS st = resolveDatabasePath(path, absolute, root);
    if (st != VNOERROR) return st;
    auto database = std::make_shared<Database>();
    database->root = root;
    struct stat info {};
    if (::stat(absolute.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        database->directory = absolute;
    } else if ((st = openDbFile(absolute, database->file)) != VNOERROR) {
        return st;
    }
    out = std::move(database);
    return VNOERROR;
}

// Either pointer may be null, and with both null the header is not read at all. A directory has no
// file to ask, so its times come out as the zeroed stamps of a fresh Header.
VSTATUS modifiedTimes(Database &database, TIMEDATE *data, TIMEDATE *design) {
    if (data == nullptr && design == nullptr) return VNOERROR;
    Header header;
    if (!database.isDirectory()) {
        VSTATUS st = database.file->withConnection(
            [&](Connection &connection) { return readHeader(connection, header); });
        if (st != VNOERROR) return st;
    }
    if (data != nullptr) *data = header.dataModified;
    if (design != nullptr) *design = header.designModified;
    return VNOERROR;
}

// The ID in use has `level` on the database file at `absolute`. A file that is not a database of
// this platform has no ACL to ask: VERR_DB_NOT_DATABASE, which the callers pass on or leave to
// their own rules.
VSTATUS checkFileLevel(const std::string &absolute, uint16_t level) {
    DbFileRef file;
    VSTATUS st = openDbFile(absolute, file);
    if (st != VNOERROR) return st;
    return readTransaction(*file.get(), [&](Connection &connection) {
        return acl::checkDatabaseLevel(connection, level);
    });
}

// Accepts the by-extension value or the range from 0xFF00 up to VDB_CLASS_LAST, both ends
// included.
bool validClass(uint16_t dbClass) {
    return dbClass == VDB_CLASS_BY_EXTENSION || (dbClass >= 0xFF00 && dbClass <= VDB_CLASS_LAST);
}

}  // namespace
}  // namespace vantra::store

using namespace vantra::store;
namespace acl = vantra::acl;

// Opens in three steps, each run only if the one before succeeded: resolve and open, read the
// times, register the handle. Registering comes last so that a failed header read leaves no handle
// to take back. The times may therefore already be written when addHandle reports
// VERR_HANDLES_FULL, while `*db` stays VNULLHANDLE.
extern "C" VSTATUS VSFDbOpenExtended(const char *path, uint16_t /*options*/, VHANDLE /*namesList*/,
                                     const TIMEDATE * /*modifiedSince*/, VHANDLE *db,
                                     TIMEDATE *dataModified, TIMEDATE *designModified) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (db == nullptr) return VERR_BAD_PARAM;
        *db = VNULLHANDLE;
        std::shared_ptr<Database> database;
        VSTATUS st = openPath(path, database);
        if (st == VNOERROR) st = modifiedTimes(*database, dataModified, designModified);
        if (st == VNOERROR) st = addHandle(database, *db);
        return st;
    });
}

// Passing null for both times makes modifiedTimes return at once, so a plain open skips the header
// read.
extern "C" VSTATUS VSFDbOpen(const char *path, VHANDLE *db) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return VSFDbOpenExtended(path, 0, VNULLHANDLE, nullptr, db, nullptr, nullptr);
    });
}

extern "C" VSTATUS VSFDbReopen(VHANDLE db, VHANDLE *newDb) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (newDb == nullptr) return VERR_BAD_PARAM;
        *newDb = VNULLHANDLE;
        std::shared_ptr<Database> source;
        VSTATUS st = findDatabase(db, source);
        if (st != VNOERROR) return st;
        // The new handle gets a Database object of its own that refers to the same file, so
        // closing either handle leaves the other usable. No path is resolved again.
        auto copy = std::make_shared<Database>();
        copy->file = source->file;
        copy->directory = source->directory;
        copy->root = source->root;
        return addHandle(copy, *newDb);
    });
}

extern "C" VSTATUS VSFDbClose(VHANDLE db) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Databases and notes share one numbering, so the type is checked first: a note's handle
        // is refused here instead of being removed.
        if (!findHandleAs<Database>(db)) return VERR_INVALID_HANDLE;
        // removeHandle hands back the table's reference, and dropping it here lets the object be
        // destroyed after the table's mutex is released.
        removeHandle(db);  // the file closes with its last handle or note
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFDbCloseSession(VHANDLE db) {
    return vantra::callBoundary([&]() -> VSTATUS { return VSFDbClose(db); });
}

extern "C" VSTATUS VSFDbModeGet(VHANDLE db, uint16_t *mode) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (mode == nullptr) return VERR_BAD_PARAM;
        std::shared_ptr<Database> database;
        VSTATUS st = findDatabase(db, database);
        if (st != VNOERROR) return st;
        *mode = database->isDirectory() ? VDB_MODE_DIRECTORY : VDB_MODE_DATABASE;
        return VNOERROR;
    });
}

// The class and option values are checked before the path is looked at, so a bad argument touches
// no file. `encryptStrength` and `maxSizeGB` count only when their option bit is set, which is why
// VSFDbCreate can pass zeros for them.
extern "C" VSTATUS VSFDbCreateExtended(const char *path, uint16_t dbClass, VBOOL force,
                                       uint16_t options, uint16_t encryptStrength,
                                       uint16_t maxSizeGB) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (!validClass(dbClass)) return VERR_BAD_PARAM;
        CreateRequest request;
        request.dbClass = dbClass;
        request.force = force != VFALSE;
        if ((options & VDB_CREATE_ENCRYPT) != 0) {
            // Every strength gets the same cipher; the strength asked for is kept and shown.
            if (encryptStrength > VDB_ENCRYPT_STRONG) return VERR_BAD_PARAM;
            // With encryption asked for, a strength of 0 means the strongest, and other values up
            // to VDB_ENCRYPT_STRONG are kept as given.
            request.encryptStrength = encryptStrength == 0 ? VDB_ENCRYPT_STRONG : encryptStrength;
        }
        if ((options & VDB_CREATE_MAX_SIZE) != 0) {
            // Once the size bit is set there is no default: 0 is refused like 5, and 1 to 4 are
            // accepted.
            if (maxSizeGB < 1 || maxSizeGB > 4) return VERR_BAD_PARAM;
            request.maxSizeGB = maxSizeGB;
        }
        std::string absolute;
        VSTATUS st = resolveDatabasePath(path, absolute);
        if (st != VNOERROR) return st;
        struct stat info {};
        // The ACL matters only when an existing regular file would be replaced. Without `force`,
        // or with nothing there yet, createDbFile decides alone.
        if (request.force && ::stat(absolute.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            // Replacing a database deletes it: only its Manager may.
            st = checkFileLevel(absolute, ACL_LEVEL_MANAGER);
            // A file that is not a database has no Manager to ask for, so that status is no
            // refusal and createDbFile applies its own rules; any other failure stops before the
            // file is touched.
            if (st != VNOERROR && st != VERR_DB_NOT_DATABASE) return st;
        }
        return createDbFile(absolute, request);
    });
}

extern "C" VSTATUS VSFDbCreate(const char *path, uint16_t dbClass, VBOOL force) {
    return vantra::callBoundary(
        [&]() -> VSTATUS { return VSFDbCreateExtended(path, dbClass, force, 0, 0, 0); });
}

extern "C" VSTATUS VSFDbDelete(const char *path) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::string absolute;
        VSTATUS st = resolveDatabasePath(path, absolute);
        if (st != VNOERROR) return st;
        // There is no stat beforehand as in creation, so a path that cannot be opened fails here
        // with the status of openDbFile. The check's own file reference ends with checkFileLevel,
        // before the deletion starts.
        st = checkFileLevel(absolute, ACL_LEVEL_MANAGER);
        if (st != VNOERROR && st != VERR_DB_NOT_DATABASE) return st;
        return deleteDbFile(absolute);
    });
}

// Rewrites the file without its unused space and reports its size before and after. The statistics
// are zeroed first and filled only on success, so after a failure a caller reads 0 and 0.
extern "C" VSTATUS VSFDbCompact(const char *path, uint32_t /*options*/, uint32_t statistics[2]) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (statistics != nullptr) statistics[0] = statistics[1] = 0;
        std::string absolute;
        VSTATUS st = resolveDatabasePath(path, absolute);
        if (st != VNOERROR) return st;
        DbFileRef file;
        if ((st = openDbFile(absolute, file)) != VNOERROR) return st;
        if (file->readOnly()) return VERR_DB_READONLY;
        // This read transaction ends before the compaction below, because SQLite refuses VACUUM
        // inside an open transaction. For the same reason the work there runs under
        // withConnection.
        st = readTransaction(*file.get(), [](Connection &connection) {
            return acl::checkDatabaseLevel(connection, ACL_LEVEL_MANAGER);
        });
        if (st != VNOERROR) return st;
        // Asks the file system anew at each call, so the same lambda serves for both sizes; a
        // failed stat counts as 0.
        auto fileSize = [&] {
            struct stat info {};
            return ::stat(absolute.c_str(), &info) == 0 ? static_cast<uint32_t>(info.st_size) : 0u;
        };
        uint32_t before = 0;
        st = file->withConnection([&](Connection &connection) {
            // Everything is moved from the WAL into the file first, so its size says what the data
            // takes.
            connection.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            before = fileSize();
            VSTATUS vacuumed = connection.setDurable(true);  // a no-commit save may have relaxed it
            // VACUUM runs only if the durable setting was accepted, and this status is the one
            // returned.
            if (vacuumed == VNOERROR) vacuumed = connection.exec("VACUUM");
            // In WAL mode the rewritten pages land in the WAL, and the main file shrinks only when
            // they are checkpointed. Without this step the second size could still be the old one.
            connection.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            return vacuumed;
        });
        if (st == VNOERROR && statistics != nullptr) {
            statistics[0] = before;
            statistics[1] = fileSize();
        }
        return st;
    });
}
