// Opening, reopening and closing databases, and lending or handing over the platform handle.
#include <cstdlib>
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vstatus.h"
#include "zkdbase/database.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"
#include "zksupp/servers/servers.h"
#include "zksupp/users/users.h"

namespace {

// The server and path the platform is asked to open, the network path in the session's scratch.
uint32_t pathToOpen(SESSION *session, const char *server, const char *path, const char **chosen) {
    // The chosen pointer may end up inside the session's scratch buffer, so it has to be used
    // before anything else writes there. ZKDatabaseOpen passes it straight to the platform's open
    // for that reason.
    return ZKIDbPathOnServer(session, server, path, session->scratch, chosen);
}

// A missing file is a database the caller named wrongly.
uint32_t openFailure(VSTATUS status) {
    // The comparison is made on VERR(status), the same form in which other failures go back to the
    // caller, so a platform code that is not translated here keeps its own number.
    return VERR(status) == VERR_NOEXIST ? ZKFAIL_INVALID_DATABASE : VERR(status);
}

// What a reopen copies from the source record while the pool's read guard keeps it alive.
struct ZKIREOPENSOURCE {
    // Nobody owns this platform handle until ZKIDbRegister puts it in a record; when that fails,
    // ZKDatabaseReopen has to close it.
    VHANDLE reopened;
    ZKIDBOPTIONS options;
    uint16_t build;
    char *server;  // malloc'd copies of the source DBINFO's server (may be null) and path
    char *path;
};

// A null result has two meanings, no text or no memory, so the caller must look at the source
// pointer again to tell them apart.
char *copyOrNull(const char *text) {
    if (text == nullptr) return nullptr;
    const std::size_t length = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// Under the pool's read guard: the record behind `handle` in whichever session owns it, a new
// platform handle over its database, and copies of what the new record needs. A close of the
// source unlinks it under the write guard, so it is either found whole or not at all.
uint32_t readReopenSource(ZKHANDLE handle, uint32_t copyOptions, ZKIREOPENSOURCE *source) {
    SESSPOOL *pool = pgSessPool;
    uint32_t status = ZKSUCCESS;
    ZKIRWGuardWaitToRead(&pool->guard, ZKI_WAIT_FOREVER);
    // The search covers the whole pool because the source handle may belong to a session other
    // than the caller's.
    SESSION *owner = ZKISessPoolSessionOfHandle(pool, handle);
    const auto *record = owner != nullptr
                             ? reinterpret_cast<const DATABASE *>(owner->databases.find(handle))
                             : nullptr;
    if (record == nullptr) {
        status = ZKFAIL_INVALID_HANDLE;
    } else {
        // Without copyOptions the new record starts from the options of the session that owns the
        // source handle, not from those of the session making the call.
        source->options = copyOptions != 0 ? record->options : ZKIDbOptionsOf(owner);
        source->build = record->build;
        source->server = copyOrNull(record->dbInfo->server);
        source->path = copyOrNull(record->dbInfo->path);
        // A null server is valid and gives a null copy; it counts as out of memory only when the
        // source had a server. The path has no such exception.
        if ((record->dbInfo->server != nullptr && source->server == nullptr) ||
            source->path == nullptr) {
            // The platform reopen comes last, so a failed copy leaves no open handle behind. The
            // strings are not freed here on failure: the caller frees them on success and failure
            // alike.
            status = ZKFAIL_OUT_OF_MEMORY;
        } else if (const VSTATUS reopened = VSFDbReopen(record->vantraHandle, &source->reopened);
                   reopened != VNOERROR) {
            status = VERR(reopened);
        }
    }
    // Failures above set the status instead of returning, so the guard is released on each way
    // out.
    ZKIRWGuardDoneReading(&pool->guard);
    return status;
}

}  // namespace

extern "C" {

// Picks one of two pointers: the caller's own path when the server is local, otherwise the buffer
// after the network path was built in it. When building fails, the chosen pointer still holds the
// plain path, so the status must be checked before it is used.
uint32_t ZKIDbPathOnServer(SESSION *session, const char *server, const char *path, char *buffer,
                           const char **chosen) {
    *chosen = path;
    if (ZKIIsLocalServer(session, server)) return ZKSUCCESS;
    const uint32_t status = ZKIServerNetPath(nullptr, server, path, buffer);
    if (status != ZKSUCCESS) return status;
    *chosen = buffer;
    return ZKSUCCESS;
}

ZKIDBOPTIONS ZKIDbOptionsOf(const SESSION *session) {
    const ZKISESSIONOPTIONS &from = session->options;
    // The values are matched by position, so their order has to follow the field order of
    // ZKIDBOPTIONS.
    return {from.delayCommit,   from.strictBind,         from.strictBindCompute,
            from.docOpenDesign, from.fetchDesignFormula, from.summaryLimit,
            from.viewCacheRows, from.readSubformFields};
}

// Makes the session's record for a platform handle that is already open. Records over the same
// database share one DBINFO, counted by refCount. The platform handle passes to the record only on
// success; after a failure the caller still has to close it, as ZKDatabaseOpen and
// ZKDatabaseReopen do.
uint32_t ZKIDbRegister(SESSION *session, VHANDLE vantraHandle, const char *server, const char *path,
                       const ZKIDBOPTIONS &options, const uint16_t *build, ZKHANDLE *handle) {
    *handle = ZKNULLHANDLE;
    DBINFO *dbInfo = _ZKISessionGetDbInfo(session, vantraHandle);
    const bool madeDbInfo = dbInfo == nullptr;
    if (madeDbInfo) {
        if (const uint32_t status = ZKIDbInfoCreate(vantraHandle, server, path, &dbInfo);
            status != ZKSUCCESS)
            return status;
    }
    auto *database = static_cast<DATABASE *>(std::calloc(1, sizeof(DATABASE)));
    if (database == nullptr) {
        if (madeDbInfo) ZKIDbInfoRelease(session, dbInfo);  // not yet in the list: just freed
        return ZKFAIL_OUT_OF_MEMORY;
    }
    // A new DBINFO joins the session's list only once the record has its memory, which keeps the
    // failure path above free of unlinking.
    if (madeDbInfo) {
        dbInfo->next = session->dbInfoList;
        session->dbInfoList = dbInfo;
    }
    ++dbInfo->refCount;
    database->vantraHandle = vantraHandle;
    database->dbInfo = dbInfo;
    database->options = options;
    // A reopen passes the build it copied from the source record; a first open passes null and the
    // platform is asked.
    if (build != nullptr)
        database->build = *build;
    else
        VSFDbGetBuildVersion(vantraHandle, &database->build);
    // The lists keep the record's address, so the record must stay where it was allocated.
    for (ZKIDESIGNLIST &list : database->designLists) list.owner = database;
    *handle = ZKISessionAddObject(session, session->databases, &database->link);
    // Undoes the count taken above. A DBINFO shared with another record goes from 2 back to 1 and
    // stays; one made in this call drops to 0 and is released.
    if (*handle == ZKNULLHANDLE) {
        --dbInfo->refCount;
        if (dbInfo->refCount == 0) ZKIDbInfoRelease(session, dbInfo);
        std::free(database);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    return ZKSUCCESS;
}

ZKSTATUS ZKDatabaseOpen(const char *server, const char *path, uint32_t flags, ZKHANDLE *handle) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        if (handle == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        *handle = ZKNULLHANDLE;
        if (path == nullptr || path[0] == '\0') return ZKError(ZKFAIL_NULL_PARAMETER);

        const char *chosen = nullptr;
        if (const uint32_t status = pathToOpen(session, server, path, &chosen); status != ZKSUCCESS)
            return ZKError(status);
        VHANDLE vantraHandle = 0;
        const VSTATUS opened =
            VSFDbOpenExtended(chosen, static_cast<uint16_t>(flags & ZKI_DBOPEN_FLAGS), 0, nullptr,
                              &vantraHandle, nullptr, nullptr);
        if (opened != VNOERROR) return ZKError(openFailure(opened));
        uint16_t mode = 0;
        // The platform's open can also succeed on a directory, which is no database, so the handle
        // is closed again. If the mode cannot be read, the open goes on.
        if (VSFDbModeGet(vantraHandle, &mode) == VNOERROR && mode == VDB_MODE_DIRECTORY) {
            VSFDbClose(vantraHandle);
            return ZKError(ZKFAIL_INVALID_DATABASE);
        }
        // The record gets the server and path as the caller gave them, not the chosen path, which
        // may lie in the scratch buffer.
        const uint32_t status = ZKIDbRegister(session, vantraHandle, server, path,
                                              ZKIDbOptionsOf(session), nullptr, handle);
        if (status != ZKSUCCESS) {
            VSFDbClose(vantraHandle);
            return ZKError(status);
        }
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKDatabaseClose(ZKHANDLE handle, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
            return status;
        return _CloseDATABASE(session, handle, flags, nullptr);
    });
}

// Enters the call without the handle, since the source may live in another session; the new handle
// is added to the calling session.
ZKSTATUS ZKDatabaseReopen(ZKHANDLE handle, uint32_t copyOptions, ZKHANDLE *newHandle) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        if (newHandle == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        *newHandle = ZKNULLHANDLE;

        // Starts zeroed, so the two frees at the end also work when the source was not found and
        // nothing was copied.
        ZKIREOPENSOURCE source{};
        uint32_t status = readReopenSource(handle, copyOptions, &source);
        if (status == ZKSUCCESS) {
            status = ZKIDbRegister(session, source.reopened, source.server, source.path,
                                   source.options, &source.build, newHandle);
            if (status != ZKSUCCESS) VSFDbClose(source.reopened);
        }
        std::free(source.server);
        std::free(source.path);
        return ZKError(status);
    });
}

// Lending leaves the record open and in charge of the platform handle. Handing over closes the
// record and gives the platform handle out through the last argument of _CloseDATABASE, which
// ZKDatabaseClose leaves null. Exactly one of the two mode bits must be set: both or neither is
// answered with ZKFAIL_NO_ACTION.
ZKSTATUS ZKDatabaseGetVantraHandle(ZKHANDLE handle, uint32_t flags, VHANDLE *vantraHandle) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDatabaseCall call(handle);
        if (!call) return call.status();
        if (vantraHandle == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        const DATABASE *database = call.find();
        if (database == nullptr) return call.status();
        SESSION *session = call.session();
        const uint32_t mode = flags & (ZKI_VANTRA_HANDLE_LEND | ZKI_VANTRA_HANDLE_HAND_OVER);
        if (mode == ZKI_VANTRA_HANDLE_LEND) {
            *vantraHandle = database->vantraHandle;
            return ZKSUCCESS;
        }
        if (mode != ZKI_VANTRA_HANDLE_HAND_OVER) return ZKError(ZKFAIL_NO_ACTION);
        return _CloseDATABASE(session, handle,
                              flags & (ZKDBCLOSEF_SAVE_DOCS | ZKDBCLOSEF_DISCONNECT), vantraHandle);
    });
}

}  // extern "C"
