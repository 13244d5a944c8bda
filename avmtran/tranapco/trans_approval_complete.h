// TransApprovalComplete: an approver has approved or rejected a draft (TransType
// "CompleteApproval").
//
// The approver (the request's Approver, who must be the requester) must be current on the
// draft, which must be in approval. The turn moves on as in a review, approved or not, and the
// draft keeps the approver's comment, time and action (AprvLogComment, AprvLogTextDate,
// AprvAction). The approval ends when nobody is left (LCSTATE "6") or at once on a rejection
// ("7"). The status document follows; the activity log gets "Draft approved by" or "Draft
// rejected by" and the comment; at the end of an approval whose AprvCompleteAction asks for it
// the agent "TranCreateVersionFromDraft" makes the version (its output must start with "0"),
// then "TranCompleteRvwAprv" runs; mail follows (type "2" to the next approver, "5" to the
// originator when asked, "6" approved, "7" rejected). Done on the master server.
#ifndef AVMTRAN_TRANAPCO_TRANS_APPROVAL_COMPLETE_H
#define AVMTRAN_TRANAPCO_TRANS_APPROVAL_COMPLETE_H

#include <string>

#include "trandraft/draft_transaction.h"

class TransApprovalComplete : public DraftTransaction {
public:
    TransApprovalComplete(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                          const char *thisServer);
    int32_t Process() override;

    void TransApprovalCompleteInit();
    void ApprovalComplete();
    void UpdateStatusDoc();
    bool Approved() const { return !action.empty() && action[0] == '1'; }

    char approver[512] = "";   // as the request names it: the mail's UserName
    std::string actingUser;    // the approver, then the next one (serial routing)
    std::string originator;
    int32_t daysAllowed = 0;
    std::string action;        // "1" approve, anything else reject
    std::string comment;       // at most 521 characters
    std::string completeAction;
};

#endif
