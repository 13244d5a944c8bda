// TransCancelApproval: an approval under way on a draft is called off (TransType
// "CancelApproval").
//
// As the review's cancellation (trancare/trans_cancel_review.h), for a draft in approval, with
// the approval's routing items, the entry "Approval cancelled by" and no agent.
#ifndef AVMTRAN_TRANCAAP_TRANS_CANCEL_APPROVAL_H
#define AVMTRAN_TRANCAAP_TRANS_CANCEL_APPROVAL_H

#include <string>

#include "trandraft/draft_transaction.h"

class TransCancelApproval : public DraftTransaction {
public:
    TransCancelApproval(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                        const char *thisServer);
    int32_t Process() override;

    void TransCancelApprovalInit() { originator.clear(); }
    void CancelApproval();

    std::string originator;
};

#endif
