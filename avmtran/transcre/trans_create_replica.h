// TransCreateReplica: the "CreateReplica" transaction. Creates empty databases at the paths of
// TargetDatabase and gives the n-th the n-th replica id of StringReplicaID, so that replication
// fills them from the other replicas. All or nothing: when one of them fails, the databases this
// request created before are deleted again.
#ifndef AVMTRAN_TRANSCRE_TRANS_CREATE_REPLICA_H
#define AVMTRAN_TRANSCRE_TRANS_CREATE_REPLICA_H

#include <cstdint>
#include <string>
#include <vector>

#include "taddin/addin_trans_mgmt.h"
#include "zkvalues.h"

class TransCreateReplica : public AddinTransMgmt {
public:
    TransCreateReplica(ZKHANDLE database, uint32_t noteId, ZKHANDLE document);
    ~TransCreateReplica() override;

    void TransCreateReplicaInit();
    // The last platform status (0 after success).
    int32_t Process() override;
    // Opens the database at `path`, sets its replica id and closes it; the platform status of the
    // first failing step (shown with message 19 and the path), 0 on success. Raises nothing.
    uint16_t SetReplicaInfo(const char *path, ZKDATETIME replicaId);
    // Deletes the databases this request created; stops at the first deletion that fails
    // (message 20). Raises nothing.
    void Rollback();

    char target[512] = "";
    std::vector<char> replicaIds;       // StringReplicaID as a text list
    std::vector<std::string> created;   // paths created by this request, in order

private:
    void createAll();
    uint16_t lastPlatformStatus_ = 0;
};

#endif
