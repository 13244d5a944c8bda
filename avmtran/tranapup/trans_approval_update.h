// TransApprovalUpdate: the approvers of a draft are changed while the approval is under way (TransType "UpdateApprovers").
//
// The request's ApproverList is the complete new list. Serial routing makes its first name the only
// current one and the rest the future list; parallel routing makes the whole list current. Each
// name that has just become current gets mail of type "2". The status document's CurrentUser
// follows (here, or through a follow-up to its server) and the draft is saved. Done on the
// master server, by a requester who may edit the draft database.
#ifndef AVMTRAN_TRANAPUP_TRANS_APPROVAL_UPDATE_H
#define AVMTRAN_TRANAPUP_TRANS_APPROVAL_UPDATE_H

#include "trandraft/draft_transaction.h"

class TransApprovalUpdate : public DraftTransaction {
public:
    TransApprovalUpdate(ZKHANDLE database, uint32_t noteId, ZKHANDLE document, const char *thisServer);
    int32_t Process() override;

    void TransApprovalUpdateInit() {}
    void ApprovalUpdate();
};

#endif
