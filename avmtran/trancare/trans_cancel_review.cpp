// Calling off the review of a draft.
#include "trancare/trans_cancel_review.h"

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "taddin/trans_registry.h"

// Reads a request to call off a review and, if the draft is in review, undoes the review and saves
// the draft. The constructor gathers what is needed inside Construct: the request items first,
// then the draft, then the draft's own fields and the status document. Process works inside
// ProcessOnMaster, where the state test, CancelReview and SaveDraft run in that order, so a wrong
// state throws before the draft is altered.
AVMTRAN_REGISTER_TRANS(CancelReview, TransCancelReview);

namespace {

constexpr int32_t kCancelReviewWrongState = 128;
constexpr int32_t kCancelReviewStale = 176;
constexpr int32_t kCancelReviewPhrase = 161;
const char *const kCancelReviewItems[] = {
    "LCPrevState",     "RvwPrevious",  "RvwCurrent", "RvwFuture", "RvwOriginator", "RvwRouting",
    "RvwNotifyAfter", "RvwCompleteDate", "RvwExpNotify", "RvwTime", "ReviewerList"};

}  // namespace

TransCancelReview::TransCancelReview(ZKHANDLE database, uint32_t note, ZKHANDLE document,
                                     const char *thisServer)
    : DraftTransaction(database, note, document, thisServer, kReviewItems) {
    TransCancelReviewInit();
    Construct([&] {
        ReadDraftRequestItems();
        OpenDraft();
        ReadDraftText("LCSTATE", lifeCycleState);
        ReadDraftTextOrStale(items.originator, originator, kCancelReviewStale);
        ReadDraftText("DocID", docId, sizeof docId);
        GetGlobalProfile();
        LocateStatusDoc();
    });
}

int32_t TransCancelReview::Process() {
    return ProcessOnMaster(kChangeAccessLevel, [&] {
        if (state() != kStateInReview) throw MessageFailure{kCancelReviewWrongState};
        CancelReview();
        SaveDraft();
    });
}

void TransCancelReview::CancelReview() {
    // The count is taken from the array itself, so a name added to kCancelReviewItems is passed on
    // without another edit.
    CancelWorkflow(kCancelReviewItems, sizeof kCancelReviewItems / sizeof kCancelReviewItems[0],
                   MessageText(kCancelReviewPhrase));
    RunDraftAgent("TRANCANCELREVIEW", 0);
}
