// TransUpdateStatusDoc: a status document brought up to date on the server that holds it
// (TransType "UpdateStatusDoc").
//
// A review, approval or cancellation that finds no status document for its draft on its own
// server sends this request to the server that creates it (StatusDocCreationServer). Only
// servers make such requests: one a person saved is refused (message 37). The status document of
// the library database (ReplicaID) keyed DocID in "StatusDocByID" is changed only when the
// request is not older (to the second) than its LastModDate: "Review" and "Approval" set State
// (never lower) and the author list CurrentUser; "DeleteStatus" deletes it.
#ifndef AVMTRAN_TRANUSDC_TRANS_UPDATE_STATUS_DOC_H
#define AVMTRAN_TRANUSDC_TRANS_UPDATE_STATUS_DOC_H

#include "taddin/addin_trans_mgmt.h"
#include "trandraft/draft_transaction.h"
#include "zkvalues.h"

class TransUpdateStatusDoc : public AddinTransMgmt {
public:
    TransUpdateStatusDoc(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                         const char *thisServer);
    ~TransUpdateStatusDoc() override;
    int32_t Process() override;

    void TransUpdateStatusDocInit();
    void UpdateStatusDoc();
    // Whether the request is not older than the last change, to the second.
    static bool CheckDate(const ZKDATETIME &requestDate, const ZKDATETIME &lastChange);

    char docId[33] = "";
    char requestedState[17] = "";
    ZKDATETIME requestDate{};
    char updateType[33] = "";
    char replicaIdText[17] = "";
    ZKDATETIME replicaId{};
    ZKHANDLE libraryDb = 0;
    ZKHANDLE statusDoc = 0;
    uint32_t statusNoteId = 0;
    ZKDATETIME lastChange{};
    TextList list;
    bool keepChanges = true;
};

#endif
