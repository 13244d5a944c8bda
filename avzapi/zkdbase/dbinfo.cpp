// The design cache shared by the records of one database in a session: found by the database
// id, made at the first open, freed when its last record closes.
#include <cstdlib>
#include <cstring>

#include "vantra/vdb.h"
#include "zkdbase/database.h"
#include "zksess/unit_hooks.h"

namespace {

// A malloc'd copy of `text`, or null when out of memory.
char *copyText(const char *text) {
    const std::size_t length = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

void freeDbInfo(DBINFO *dbInfo) {
    for (ZKIDESIGNSPEC *&chain : dbInfo->specs) {
        while (chain != nullptr) {
            ZKIDESIGNSPEC *spec = chain;
            chain = spec->next;
            spec->release(spec);
        }
    }
    std::free(dbInfo->server);
    std::free(dbInfo->path);
    std::free(dbInfo->title);
    std::free(dbInfo);
}

// The database's title as the information text gives it; "" when it cannot be read.
uint32_t readTitle(VHANDLE vantraHandle, char (&title)[VDB_INFO_PARTS_MAX + 1]) {
    title[0] = '\0';
    char info[VDB_INFO_SIZE] = {};
    if (VSFDbInfoGet(vantraHandle, info) == VNOERROR)
        VSFDbInfoParse(info, VDB_INFO_TITLE, title, sizeof title);
    return static_cast<uint32_t>(std::strlen(title));
}

}  // namespace

extern "C" {

uint32_t ZKIDbInfoCreate(VHANDLE vantraHandle, const char *server, const char *path,
                         DBINFO **dbInfo) {
    *dbInfo = nullptr;
    TIMEDATE dbId{};
    if (const VSTATUS status = VSFDbIDGet(vantraHandle, &dbId); status != VNOERROR)
        return VERR(status);
    auto *made = static_cast<DBINFO *>(std::calloc(1, sizeof(DBINFO)));
    if (made == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    made->dbId = dbId;
    char title[VDB_INFO_PARTS_MAX + 1];
    readTitle(vantraHandle, title);
    const bool hasServer = server != nullptr && server[0] != '\0';
    if (hasServer) made->server = copyText(server);
    made->path = copyText(path);
    made->title = copyText(title);
    if ((hasServer && made->server == nullptr) || made->path == nullptr || made->title == nullptr) {
        freeDbInfo(made);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    *dbInfo = made;
    return ZKSUCCESS;
}

DBINFO *_ZKISessionGetDbInfo(SESSION *session, VHANDLE vantraHandle) {
    TIMEDATE dbId{};
    if (VSFDbIDGet(vantraHandle, &dbId) != VNOERROR) return nullptr;
    for (DBINFO *dbInfo = session->dbInfoList; dbInfo != nullptr; dbInfo = dbInfo->next)
        if (std::memcmp(&dbInfo->dbId, &dbId, sizeof dbId) == 0) return dbInfo;
    return nullptr;
}

// Kind 15 of the closing: the DBINFO leaves the session's list and is freed with every spec.
uint32_t ZKIDbInfoRelease(SESSION *session, DBINFO *dbInfo) {
    if (dbInfo->refCount != 0) return ZKFAIL_PROGRAM;
    for (DBINFO **link = &session->dbInfoList; *link != nullptr; link = &(*link)->next) {
        if (*link == dbInfo) {
            *link = dbInfo->next;
            break;
        }
    }
    freeDbInfo(dbInfo);
    return ZKSUCCESS;
}

ZKIDESIGNSPEC *ZKIDbInfoFindSpec(DBINFO *dbInfo, ZKISPECKIND kind, NOTEID noteId) {
    for (ZKIDESIGNSPEC *spec = dbInfo->specs[kind]; spec != nullptr; spec = spec->next)
        if (spec->noteId == noteId) return spec;
    return nullptr;
}

void ZKIDbInfoAddSpec(DBINFO *dbInfo, ZKISPECKIND kind, ZKIDESIGNSPEC *spec) {
    spec->next = dbInfo->specs[kind];
    dbInfo->specs[kind] = spec;
}

void ZKIDbInfoMarkDeleted(DBINFO *dbInfo, ZKISPECKIND kind, NOTEID noteId) {
    if (ZKIDESIGNSPEC *spec = ZKIDbInfoFindSpec(dbInfo, kind, noteId); spec != nullptr)
        spec->deleted = 1;
}

bool _ZKISessionIsViewFolderActive(SESSION *session, const DATABASE *database, NOTEID viewId) {
    return ZKIHookIndexUsesView(session, database->dbInfo, viewId);
}

}  // extern "C"
