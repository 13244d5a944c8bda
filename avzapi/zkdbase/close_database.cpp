// Closing a database record: what it holds is torn down one kind of state at a time, always in
// the order of kCloseOrder, so that indexes go before the documents they may hold and both go
// before the platform database they read.
#include <cstdlib>

#include "vantra/vacl.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "zkdbase/database.h"
#include "zksess/callframe.h"
#include "zksess/unit_hooks.h"
#include "zksupp/lists/listiter.h"

namespace {

// Kinds of a record's state.
enum : uint32_t {
    kFormList = 6,          // cached design-name listings, 6 to 11 in list order
    kAgentList = 11,        //
    kAclEntryList = 12,     // cached ACL entries
    kAcl = 13,              // the ACL copy: stored when modified, then freed
    kAclHistory = 14,       // cached ACL history
    kDbInfo = 15,           // the design cache, when no record points to it any more
    kIndexes = 16,          // indexes opened on the record
    kViewSpecIndexes = 17,  // indexes that view specs hold on the record
    kDocuments = 18,        // documents opened on the record
    kLastFormula = 19,      // the formula compiled last and its compute context
    kVantraDatabase = 20,   // the platform database
    kSessionPlace = 29,     // the record's place in the session's tables
};

// The order in which a record is torn down. The design cache (15) follows when the record was its
// last user, then the platform database (20) is closed or handed over.
constexpr uint32_t kCloseOrder[] = {kIndexes,
                                    kDocuments,
                                    6,
                                    7,
                                    8,
                                    9,
                                    10,
                                    11,
                                    kAclEntryList,
                                    kAclHistory,
                                    kAcl,
                                    kViewSpecIndexes,
                                    kLastFormula,
                                    kSessionPlace};

// Document close flags for the database's close flags: saved only when asked.
uint32_t documentFlagsFor(uint32_t closeFlags) {
    return (closeFlags & ZKDBCLOSEF_SAVE_DOCS) != 0 ? 0 : ZKDOCWRITEF_DISCARD_CHANGES;
}

uint32_t storeAcl(DATABASE *database) {
    uint32_t status = ZKSUCCESS;
    if (database->acl == 0) return status;
    if (database->aclModified != 0) {
        const VSTATUS stored = VSFDbStoreACL(database->vantraHandle, database->acl, 0, 0);
        if (stored != VNOERROR) status = VERR(stored);
    }
    OSMemFree(database->acl);
    database->acl = 0;
    database->aclModified = 0;
    return status;
}

void stopLastFormula(DATABASE *database) {
    if (database->lastCompute != 0) VSFComputeStop(database->lastCompute);
    if (database->lastFormula != 0) OSMemFree(database->lastFormula);
    database->lastCompute = 0;
    database->lastFormula = 0;
}

// The record leaves the session's tables under the pool's write guard, so that a reopen from
// another thread, which reads the record under the read guard, never reads it half closed.
void unlink(SESSION *session, DATABASE *database) {
    ZKIRWGuardWaitToWrite(&pgSessPool->guard, ZKI_WAIT_FOREVER);
    session->databases.remove(&database->link);
    ZKIRWGuardDoneWriting(&pgSessPool->guard);
}

uint32_t closeVantraDatabase(const DATABASE *database, uint32_t flags) {
    const VSTATUS status = (flags & ZKDBCLOSEF_DISCONNECT) != 0
                               ? VSFDbCloseSession(database->vantraHandle)
                               : VSFDbClose(database->vantraHandle);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Clears one kind without reporting; the ACL store's failure is returned.
uint32_t clearKind(SESSION *session, DATABASE *database, uint32_t kind, const uint32_t *flags) {
    if (kind >= kFormList && kind <= kAgentList) {
        TextListRelease(&database->designLists[kind - kFormList].names);
        return ZKSUCCESS;
    }
    switch (kind) {
        case kAclEntryList:
            TextListRelease(&database->aclEntries);
            return ZKSUCCESS;
        case kAcl:
            return storeAcl(database);
        case kAclHistory:
            TextListRelease(&database->aclHistory);
            return ZKSUCCESS;
        case kDbInfo:
            return ZKIDbInfoRelease(session, database->dbInfo);
        case kIndexes:
            ZKIHookCloseIndexesOf(session, database);
            return ZKSUCCESS;
        case kViewSpecIndexes:
            ZKIHookCloseViewSpecIndexes(session, database);
            return ZKSUCCESS;
        case kDocuments:
            if (flags == nullptr) return ZKFAIL_PROGRAM;
            ZKIHookCloseDocumentsOf(session, database, documentFlagsFor(*flags));
            return ZKSUCCESS;
        case kLastFormula:
            stopLastFormula(database);
            return ZKSUCCESS;
        case kVantraDatabase:
            if (flags == nullptr) return ZKFAIL_PROGRAM;
            return closeVantraDatabase(database, *flags);
        case kSessionPlace:
            unlink(session, database);
            return ZKSUCCESS;
        default:
            return ZKSUCCESS;
    }
}

}  // namespace

extern "C" {

uint32_t _ClearDatabaseState(SESSION *session, DATABASE *database, uint32_t kind,
                             const uint32_t *flags) {
    return ZKError(clearKind(session, database, kind, flags));
}

uint32_t _CloseDATABASE(SESSION *session, ZKHANDLE handle, uint32_t flags, VHANDLE *handOver) {
    DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) return ZKError(ZKFAIL_INVALID_DATABASE);
    if (handOver != nullptr) *handOver = 0;

    uint32_t aclStatus = ZKSUCCESS;
    for (const uint32_t kind : kCloseOrder) {
        const uint32_t status = clearKind(session, database, kind, &flags);
        if (kind == kAcl) aclStatus = status;
    }
    if (--database->dbInfo->refCount == 0) clearKind(session, database, kDbInfo, nullptr);
    // The platform database is closed or handed over even when its ACL could not be stored, so
    // that no platform handle outlives the record.
    uint32_t status = ZKSUCCESS;
    if (handOver != nullptr)
        *handOver = database->vantraHandle;
    else
        status = clearKind(session, database, kVantraDatabase, &flags);
    std::free(database);
    ZKError(aclStatus);
    return ZKError(status);
}

void ZKIDbCloseAll(SESSION *session) {
    const uint32_t flags = (session->termFlags & ZKTERMF_SAVE_DOCS) != 0 ? ZKDBCLOSEF_SAVE_DOCS : 0;
    for (ZKIOBJLINK *&head : session->databases.buckets) {
        while (head != nullptr) _CloseDATABASE(session, head->handle, flags, nullptr);
    }
}

}  // extern "C"
