// TransReviewUpdate: the reviewers of a draft are changed while the review is under way (TransType "UpdateReviewers").
//
// The request's ReviewerList is the complete new list. Serial routing makes its first name the only
// current one and the rest the future list; parallel routing makes the whole list current. Each
// name that has just become current gets mail of type "1". The status document's CurrentUser
// follows (here, or through a follow-up to its server) and the draft is saved. Done on the
// master server, by a requester who may edit the draft database.
#ifndef AVMTRAN_TRANREUP_TRANS_REVIEW_UPDATE_H
#define AVMTRAN_TRANREUP_TRANS_REVIEW_UPDATE_H

#include "trandraft/draft_transaction.h"

class TransReviewUpdate : public DraftTransaction {
public:
    TransReviewUpdate(ZKHANDLE database, uint32_t noteId, ZKHANDLE document, const char *thisServer);
    int32_t Process() override;

    void TransReviewUpdateInit() {}
    void ReviewUpdate();
};

#endif
