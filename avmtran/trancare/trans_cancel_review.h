// TransCancelReview: a review under way on a draft is called off (TransType "CancelReview").
//
// The draft must be in review. It goes back to the life-cycle state it had before (LCPrevState),
// its status document is deleted (or, when it has not reached this server yet, its deletion goes
// as a follow-up to the server that creates it), the review's routing items are removed, the
// activity log gets "Review cancelled by" and the agent "TRANCANCELREVIEW" runs on the draft.
// Done on the master server, by a requester who may edit the draft database.
#ifndef AVMTRAN_TRANCARE_TRANS_CANCEL_REVIEW_H
#define AVMTRAN_TRANCARE_TRANS_CANCEL_REVIEW_H

#include <string>

#include "trandraft/draft_transaction.h"

class TransCancelReview : public DraftTransaction {
public:
    TransCancelReview(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                      const char *thisServer);
    int32_t Process() override;

    void TransCancelReviewInit() { originator.clear(); }
    void CancelReview();

    std::string originator;
};

#endif
