// TransMakeResponse: makes a user's working copy a response to its master document.
//
// When the master server grants a checkout, the working copy on the checkout server must become
// a response to the master document. The master writes a "MakeResponse" request addressed to the
// checkout server; replication brings it here, and this class sets the parent of the document
// ChildUNID names (in the database TargetReplicaId names) to ParentUNID. Only a request the
// master server saved last, for itself, is carried out (message 114 otherwise).
#ifndef AVMTRAN_TRANRESP_TRANS_MAKE_RESPONSE_H
#define AVMTRAN_TRANRESP_TRANS_MAKE_RESPONSE_H

#include <cstdint>

#include "taddin/addin_trans_mgmt.h"

class TransMakeResponse : public AddinTransMgmt {
public:
    TransMakeResponse();
    // Reads TargetReplicaId, ChildUNID and ParentUNID; a missing or over-long item is recorded
    // (message 10 shown with the item's name) and sets constructionFailed.
    TransMakeResponse(ZKHANDLE database, uint32_t noteId, ZKHANDLE document);
    ~TransMakeResponse() override;

    // 1 when the parent was set, 0 after a recorded failure.
    int32_t Process() override;

    void TransMakeResponseInit();
    // Makes the child a response to the parent (message 79 when it cannot) and closes
    // hResponseDb.
    void SetParentUNID();
    // 1 when the request was last saved by the master server (masterServer) acting for itself.
    int32_t VerifyOriginatedFromMaster();

    char responseReplicaId[17] = "";
    char childUnid[33] = "";
    char parentUnid[33] = "";
    ZKHANDLE hResponseDb = 0;

private:
    void openResponseDatabase();
};

#endif
