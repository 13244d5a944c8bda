// TransUpdateFC: the "UpdateFileCabinet" transaction. Copies the cabinet's sixteen settings items
// from the request into the global profile of the binder database and of every document database
// the binder's profile lists. Only the cabinet's master server does it; a request received
// elsewhere is forwarded there.
#ifndef AVMTRAN_UPDATEFC_TRANS_UPDATE_FC_H
#define AVMTRAN_UPDATEFC_TRANS_UPDATE_FC_H

#include <cstdint>
#include <vector>

#include "taddin/addin_trans_mgmt.h"

class TransUpdateFC : public AddinTransMgmt {
public:
    TransUpdateFC(ZKHANDLE database, uint32_t noteId, ZKHANDLE document, const char *serverName);
    ~TransUpdateFC() override;

    // 1 when done or forwarded, 0 after a recorded failure.
    int32_t Process() override;
    // The global profile (view "InternalAdmin", key "GlobalProfile") of the database of this
    // server with the replica id, or 0; *database holds the database whenever it was opened, and
    // the caller closes it. Raises nothing.
    ZKHANDLE OpenProfileFromReplicaId(const char *replicaIdText, ZKHANDLE *database);
    // Copies the settings into the profile and stores it; closes the profile. Failures pass on.
    int32_t SetProfileFields(ZKHANDLE profile);

    char binderReplicaId[17] = "";
    std::vector<char> docReplicas;  // ListOfDocReplicas of the binder's global profile

private:
    int32_t updateCabinet();
};

#endif
