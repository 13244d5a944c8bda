// TransServerProfile: the "CreateServerProfile" transaction. Writes a server profile for the
// request's Server into the binder database of a file cabinet and into each of its document
// databases. A profile that exists for that server is never overwritten: the request then fails
// at that database.
#ifndef AVMTRAN_TRANSPRO_TRANS_SERVER_PROFILE_H
#define AVMTRAN_TRANSPRO_TRANS_SERVER_PROFILE_H

#include <cstdint>
#include <vector>

#include "taddin/addin_trans_mgmt.h"

class TransServerProfile : public AddinTransMgmt {
public:
    TransServerProfile(ZKHANDLE database, uint32_t noteId, ZKHANDLE document);
    ~TransServerProfile() override;

    void TransServerProfileInit();
    // 1 when done, 0 after a recorded failure.
    int32_t Process() override;
    // A new, empty profile document in the database of this server with the replica id, or 0 when
    // a profile for Server exists there already (message 108) or the database cannot be had;
    // *database holds the database whenever it was opened. Raises nothing.
    ZKHANDLE OpenProfileFromReplicaId(const char *replicaIdText, ZKHANDLE *database);
    // Writes the profile's items and stores it; closes the profile. Failures pass on.
    int32_t SetProfileFields(ZKHANDLE profile);

    char replicaId[17] = "";
    char server[1024] = "";
    char homeServer[1024] = "";
    char homeLibraryPath[512] = "";
    char isMaster[2] = "";
    char currDocDbPath[512] = "";
    char defaultDocDb[512] = "";
    char binderDbPath[512] = "";
    char saveOptions[2] = "";
    char preventCheckouts[2] = "";
    char mailWhenComplete[2] = "";
    char checkoutOption[3] = "";
    char isBinder[4] = "";
    std::vector<char> replicaList;  // ListOfDocReplicas of the request
    std::vector<char> listBuffer;   // ListOfDocDBs of the request, read for each profile

private:
    void createProfiles();
};

#endif
