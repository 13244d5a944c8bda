// TransReviewComplete: a reviewer has finished reviewing a draft (TransType "CompleteReview").
//
// The reviewer (the request's Reviewer, who must be the requester) must be current on the draft,
// which must be in review. The turn moves on: serial routing makes the next future reviewer
// current, parallel routing takes the reviewer out of the current list; when nobody is left the
// review is complete (LCSTATE "4", RvwCompleteDate). The status document follows (here, or
// through a follow-up to its server), the activity log gets "Review completed by", mail goes
// out (type "1" to the next reviewer, "3" to the originator when asked, "4" when complete) and
// the agent "TranCompleteRvwAprv" runs on the draft. Done on the master server.
#ifndef AVMTRAN_TRANRECO_TRANS_REVIEW_COMPLETE_H
#define AVMTRAN_TRANRECO_TRANS_REVIEW_COMPLETE_H

#include <string>

#include "trandraft/draft_transaction.h"

class TransReviewComplete : public DraftTransaction {
public:
    TransReviewComplete(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                        const char *thisServer);
    int32_t Process() override;

    void TransReviewCompleteInit();
    void ReviewComplete();
    void UpdateStatusDoc();

    char reviewer[512] = "";   // as the request names it: the mail's UserName
    std::string actingUser;    // the reviewer, then the next one (serial routing)
    std::string originator;
    int32_t daysAllowed = 0;
    std::string version;
    std::string title;
};

#endif
