// A database's identity and information: id, information text, replication settings, class,
// modification times, space and build number.
#include <cstring>

#include "acl/stored_acl.h"
#include "runtime/call_boundary.h"
#include "store/database.h"
#include "store/header.h"
#include "store/info_text.h"
#include "store/write_txn.h"
#include "vantra/vdb.h"
#include "vantra/vstatus.h"

namespace vantra::store {
namespace {

// Reads and changes what a database records about itself. Each exported call runs inside
// callBoundary and reports its outcome as a status. Getters that need only the header go through
// headerOf, which resolves the handle to a file and reads the header on that file's connection.
// The setters run in writeTransaction and check for manager level there before writing.
// Information text is edited as parts: splitInfo takes it apart, checkInfo judges the result and
// joinInfo rebuilds the single string.
VSTATUS headerOf(VHANDLE db, Header &header) {
    DbFileRef file;
    VSTATUS st = findDatabaseFile(db, file);
    if (st != VNOERROR) return st;
    return file->withConnection(
        [&](Connection &connection) { return readHeader(connection, header); });
}

// A statement that ends without a row is no SQLite error, so SQLITE_DONE is turned into
// VERR_DB_STORAGE here; value is left untouched on every failure.
VSTATUS pragmaNumber(Connection &connection, const char *sql, int64_t &value) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(sql, &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    int rc = query.step();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? VERR_DB_STORAGE : statusOf(rc);
    value = query.columnInt(0);
    return VNOERROR;
}

// Saturates instead of wrapping: 5368709120 (5 GiB) gives 4294967295, where a plain cast would
// give 1073741824. A negative value gives 0.
uint32_t clampU32(int64_t value) {
    return value < 0 ? 0u : value > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace
}  // namespace vantra::store

using namespace vantra::store;
namespace acl = vantra::acl;

extern "C" VSTATUS VSFDbIDGet(VHANDLE db, TIMEDATE *dbId) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (dbId == nullptr) return VERR_BAD_PARAM;
        Header header;
        VSTATUS st = headerOf(db, header);
        if (st == VNOERROR) *dbId = header.dbId;
        return st;
    });
}

extern "C" VSTATUS VSFDbInfoGet(VHANDLE db, char *buffer) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (buffer == nullptr) return VERR_BAD_PARAM;
        // Emptied before the lookup, so a failing call still leaves a terminated string behind.
        buffer[0] = '\0';
        Header header;
        VSTATUS st = headerOf(db, header);
        if (st != VNOERROR) return st;
        // Stored texts were checked when set; a damaged one is refused rather than overrunning.
        if (header.info.size() >= VDB_INFO_SIZE) return VERR_DB_DAMAGED;
        // The + 1 copies the terminator, which is why a size equal to VDB_INFO_SIZE was already
        // refused. No length is passed in, so the caller's buffer must hold VDB_INFO_SIZE bytes.
        std::memcpy(buffer, header.info.c_str(), header.info.size() + 1);
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFDbInfoParse(const char *info, uint16_t part, char *buffer, uint16_t size) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // part is used directly as an index below, so it is bounded here. A size of 0 would leave
        // no room for the terminator and make size - 1u wrap.
        if (info == nullptr || buffer == nullptr || size == 0 || part > VDB_INFO_INHERITED_TEMPLATE)
            return VERR_BAD_PARAM;
        InfoParts parts = splitInfo(info);
        const std::string &text = parts[part];
        // Longer text is cut without an error: with size 5, a title of 60 characters gives length
        // 4 and the terminator goes to buffer[4].
        std::size_t length = text.size() < size ? text.size() : size - 1u;
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFDbInfoModify(char *info, uint16_t part, const char *text) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (info == nullptr || text == nullptr || part > VDB_INFO_INHERITED_TEMPLATE)
            return VERR_BAD_PARAM;
        InfoParts parts = splitInfo(info);
        parts[part] = text;
        // The check runs on the split copy, so a refused change leaves the caller's text as it
        // was.
        VSTATUS st = checkInfo(parts);
        if (st != VNOERROR) return st;
        std::string joined = joinInfo(parts);
        // The new text can be longer than the old one, so info must point to a full VDB_INFO_SIZE
        // buffer, not to one that just fits its present content.
        std::memcpy(info, joined.c_str(), joined.size() + 1);
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFDbInfoSet(VHANDLE db, const char *info) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (info == nullptr) return VERR_BAD_PARAM;
        // The text is checked before the handle is looked up, so a bad text is reported first.
        // What gets stored is the rejoined form, not the caller's string.
        InfoParts parts = splitInfo(info);
        VSTATUS st = checkInfo(parts);
        if (st != VNOERROR) return st;
        DbFileRef file;
        if ((st = findDatabaseFile(db, file)) != VNOERROR) return st;
        std::string joined = joinInfo(parts);
        // The level is checked inside the transaction, on the same connection that then writes.
        return writeTransaction(*file.get(), true, [&](Connection &connection) {
            VSTATUS s = acl::checkDatabaseLevel(connection, ACL_LEVEL_MANAGER);
            return s == VNOERROR ? writeInfo(connection, joined) : s;
        });
    });
}

extern "C" VSTATUS VSFDbReplicaInfoGet(VHANDLE db, DBREPLICAINFO *info) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (info == nullptr) return VERR_BAD_PARAM;
        Header header;
        VSTATUS st = headerOf(db, header);
        if (st == VNOERROR) *info = header.replica;
        return st;
    });
}

extern "C" VSTATUS VSFDbReplicaInfoSet(VHANDLE db, const DBREPLICAINFO *info) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (info == nullptr) return VERR_BAD_PARAM;
        DbFileRef file;
        VSTATUS st = findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        // The transaction works from this copy and no longer reads the caller's record.
        DBREPLICAINFO copy = *info;
        return writeTransaction(*file.get(), true, [&](Connection &connection) {
            VSTATUS s = acl::checkDatabaseLevel(connection, ACL_LEVEL_MANAGER);
            return s == VNOERROR ? writeReplicaInfo(connection, copy) : s;
        });
    });
}

extern "C" VSTATUS VSFDbClassGet(VHANDLE db, uint16_t *dbClass) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (dbClass == nullptr) return VERR_BAD_PARAM;
        Header header;
        VSTATUS st = headerOf(db, header);
        if (st == VNOERROR) *dbClass = header.dbClass;
        return st;
    });
}

extern "C" VSTATUS VSFDbModifiedTime(VHANDLE db, TIMEDATE *dataModified, TIMEDATE *designModified) {
    return vantra::callBoundary([&]() -> VSTATUS {
        Header header;
        VSTATUS st = headerOf(db, header);
        if (st != VNOERROR) return st;
        // Either pointer may be null when only one of the times is wanted.
        if (dataModified != nullptr) *dataModified = header.dataModified;
        if (designModified != nullptr) *designModified = header.designModified;
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFDbSpaceUsage(VHANDLE db, uint32_t *allocated, uint32_t *freeBytes) {
    return vantra::callBoundary([&]() -> VSTATUS {
        DbFileRef file;
        VSTATUS st = findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        int64_t pages = 0, freePages = 0, pageSize = 0;
        st = file->withConnection([&](Connection &connection) {
            VSTATUS s = pragmaNumber(connection, "PRAGMA page_count", pages);
            if (s == VNOERROR) s = pragmaNumber(connection, "PRAGMA freelist_count", freePages);
            if (s == VNOERROR) s = pragmaNumber(connection, "PRAGMA page_size", pageSize);
            return s;
        });
        if (st != VNOERROR) return st;
        // The product is formed in 64 bits before clamping: 2000000 pages of 4096 bytes are
        // 8192000000 bytes, reported as 4294967295. Free pages are counted in page_count too, so
        // freeBytes is a share of allocated, not an addition to it.
        if (allocated != nullptr) *allocated = clampU32(pages * pageSize);
        if (freeBytes != nullptr) *freeBytes = clampU32(freePages * pageSize);
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFDbGetBuildVersion(VHANDLE db, uint16_t *build) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (build == nullptr) return VERR_BAD_PARAM;
        std::shared_ptr<Database> database;
        VSTATUS st = findDatabase(db, database);
        if (st != VNOERROR) return st;
        // A directory handle has no header to read, so it answers with the constant. This is why
        // the call uses findDatabase instead of headerOf.
        if (database->isDirectory()) {
            *build = VDB_BUILD_VERSION;
            return VNOERROR;
        }
        Header header;
        st = database->file->withConnection(
            [&](Connection &connection) { return readHeader(connection, header); });
        // For a file, the number comes from its own header.
        if (st == VNOERROR) *build = header.build;
        return st;
    });
}
