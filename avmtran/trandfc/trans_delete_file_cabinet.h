// TransDeleteFileCabinet: the "DeleteFileCabinetReplica" transaction. Deletes this server's
// replica of a file cabinet: its document databases first, then the cabinet's own database. The
// master replica is deleted only when the request says ForceDelete "1".
#ifndef AVMTRAN_TRANDFC_TRANS_DELETE_FILE_CABINET_H
#define AVMTRAN_TRANDFC_TRANS_DELETE_FILE_CABINET_H

#include <cstdint>
#include <string>
#include <vector>

#include "taddin/addin_trans_mgmt.h"

class TransDeleteFileCabinet : public AddinTransMgmt {
public:
    TransDeleteFileCabinet(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                           const char *serverName);
    ~TransDeleteFileCabinet() override;

    // 1 on success, 0 after a recorded failure.
    int32_t Process() override;
    // Deletes the cabinet replica whose database has the replica id; failures pass on.
    void OpenAndDeleteFromReplicaId(const char *replicaIdText);
    // Sets isMaster: 1 when the master server of the database is this server.
    void GetIsMaster(ZKHANDLE *database);

    char replicaId[17] = "";
    char force[4] = "";
    int32_t isMaster = 0;
    std::vector<char> docReplicas;  // ListOfDocReplicas of the cabinet's global profile
    int32_t notAllDeleted = 0;
    std::string notDeleted;         // "Not deleted: " and the paths left, each with a blank

private:
    bool forced() const;
    void deleteDocumentDatabase(const char *path);
    void deleteListedInServerProfile(ZKHANDLE database);
    void deleteListedInGlobalProfile(ZKHANDLE database, ZKHANDLE index, uint32_t view);
};

#endif
