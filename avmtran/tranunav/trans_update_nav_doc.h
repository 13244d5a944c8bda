// TransUpdateNavDoc: the "UpdateNavDoc" transaction. Sets FilecabServer of the navigation document
// of one file cabinet and library server in the library database of this server.
#ifndef AVMTRAN_TRANUNAV_TRANS_UPDATE_NAV_DOC_H
#define AVMTRAN_TRANUNAV_TRANS_UPDATE_NAV_DOC_H

#include <cstdint>

#include "taddin/addin_trans_mgmt.h"

class TransUpdateNavDoc : public AddinTransMgmt {
public:
    TransUpdateNavDoc(ZKHANDLE database, uint32_t noteId, ZKHANDLE document);
    ~TransUpdateNavDoc() override;

    void TransUpdateNavDocInit();
    // 1 on success, 0 after a recorded failure.
    int32_t Process() override;
    // The navigation document ("(NavigationByCabinet)", keys FilecabUNID and LibraryServer) of
    // the library database of this server with the replica id, or 0; *database holds the
    // database whenever it was opened. Raises nothing.
    ZKHANDLE OpenProfileFromReplicaId(const char *replicaIdText, ZKHANDLE *database);

    char libraryServer[128] = "";
    char libraryReplicaId[17] = "";
    char filecabUnid[33] = "";
    char filecabServer[128] = "";
};

#endif
