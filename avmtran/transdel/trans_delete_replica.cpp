// Deleting the replicas of this server named by replica id.
#include "transdel/trans_delete_replica.h"

#include <cstring>
#include <string>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/admin_lookups.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_registry.h"
#include "vantra/vacl.h"
#include "vantra/vdb.h"
#include "vantra/vstatus.h"

namespace {

// Resolves the request's replica ids to paths and deletes the databases found there. The
// constructor reads the id list; Process runs deleteAll, which goes through the ids once to
// locate, open and check the databases, collecting their paths, and then through the paths to
// delete.
constexpr int32_t kDeleteReplicaFailed = 24;
constexpr uint32_t kDeleteReplicaListBound = 16000;

}  // namespace

TransDeleteReplica::TransDeleteReplica(ZKHANDLE database, uint32_t noteId, ZKHANDLE document)
    : AddinTransMgmt(database, noteId, document) {
    const int32_t read = RecordFailures([&] {
        FetchTextListOrRaise(hDoc, "DeleteDatabaseList", kDeleteReplicaListBound, replicaIds,
                             MSG_CANNOT_GET_FIELD);
    });
    if (read == 0) constructionFailed = 1;
}

TransDeleteReplica::~TransDeleteReplica() = default;

int32_t TransDeleteReplica::Process() {
    return RecordFailures([&] { deleteAll(); });
}

void TransDeleteReplica::deleteAll() {
    const uint32_t count = ZKTextListGetCount(replicaIds.data());
    CheckSecurity();
    uint16_t transDb = 0;
    StatusThrowZK(ZKDatabaseGetVantraHandle(hTransDb, 0x40000000, &transDb), kDeleteReplicaFailed,
                  "");

    // First every database is found and the requester's right to it checked, so that a refusal
    // deletes nothing.
    std::vector<std::string> found;
    for (uint32_t i = 1; i <= count; ++i) {
        char idText[kReplicaIdTextSize];
        ReplicaIdEntryOrRaise(replicaIds, i, idText, "DeleteDatabaseList", MSG_CANNOT_GET_FIELD);
        ZKDATETIME replicaId{};
        if (RepIdFromString(&replicaId, idText) == 0) {
            StatusThrowZK(ZKFAIL_NOT_FOUND, MSG_CANNOT_GET_FIELD, "DeleteDatabaseList");
        }
        char path[256] = "";
        TIMEDATE platformId{};
        static_assert(sizeof platformId == sizeof replicaId, "a replica id is 8 bytes");
        std::memcpy(&platformId, &replicaId, sizeof platformId);
        // The id is passed over when the lookup fails: of a known, an unknown and another known
        // id, two paths are collected.
        if (VSFDbLocateByReplicaID(transDb, &platformId, path, sizeof path) != VNOERROR) continue;
        // Lives for one round only, so the database is closed again before the deletions; one
        // still open fails with VERR_DB_IN_USE.
        ScopedDatabase database;
        StatusThrowZK(ZKDatabaseOpen("", path, 0, &database.handle), kDeleteReplicaFailed, path);
        CheckRequesterRights(ACL_LEVEL_MANAGER, database.handle);
        found.emplace_back(path);
    }

    // A database already gone counts as deleted; any other failure is reported once all were
    // tried, so that a retry finds only what is left.
    uint16_t firstFailure = VNOERROR;
    std::string failedPath;
    // Goes on after a failure. An id listed twice is here twice, and its second deletion ends in
    // VERR_NOEXIST, which counts as done.
    for (const std::string &path : found) {
        const uint16_t deleted = VSFDbDelete(path.c_str());
        // Compared by the masked error code, while firstFailure keeps the whole status for the
        // report.
        const uint16_t error = deleted & VERR_MASK;
        if (error != VNOERROR && error != VERR_NOEXIST && firstFailure == VNOERROR) {
            firstFailure = deleted;
            failedPath = path;
        }
    }
    // Raises nothing when no deletion failed, as the status is then still VNOERROR.
    StatusThrowN(firstFailure, kDeleteReplicaFailed, failedPath.c_str());
    LogTransSuccess();
}

AVMTRAN_REGISTER_TRANS(DeleteReplica, TransDeleteReplica);
