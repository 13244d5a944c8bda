// TransDeleteServerProfile: the "DeleteServerProfile" transaction. Deletes every server profile of
// the request's Server from the binder database of a file cabinet and from each of its document
// databases. Only the cabinet's master server does it; a request received elsewhere is forwarded.
#ifndef AVMTRAN_TRANDSPR_TRANS_DELETE_SERVER_PROFILE_H
#define AVMTRAN_TRANDSPR_TRANS_DELETE_SERVER_PROFILE_H

#include <cstdint>
#include <vector>

#include "taddin/addin_trans_mgmt.h"

class TransDeleteServerProfile : public AddinTransMgmt {
public:
    TransDeleteServerProfile(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                             const char *serverName);
    ~TransDeleteServerProfile() override;

    void TransDeleteServerProfileInit();
    // 1 when done or forwarded, 0 after a recorded failure.
    int32_t Process() override;
    // Opens the binder database, forwards the request when this server is not the cabinet's
    // master (setting `forwarded`), else reads ListOfDocReplicas of its global profile.
    void SetReplicaIdList();
    // Deletes the profiles of Server from the database with the replica id. Failures pass on.
    void DeleteProfileFromReplicaId(const char *replicaIdText);

    char replicaId[17] = "";
    char server[128] = "";
    std::vector<char> replicaList;  // ListOfDocReplicas of the binder's global profile
    int32_t forwarded = 0;
};

#endif
