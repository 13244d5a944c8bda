// A reviewer's completed turn on a draft.
#include "tranreco/trans_review_complete.h"

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"

// Moves a draft's review on once a reviewer has finished. The constructor reads the request, opens
// the draft, reads its fields and locates the status document. Process checks the turn and the
// state before ReviewComplete changes anything, and SaveDraft comes last. The member actingUser
// carries the turn: it starts as the request's reviewer and, in serial routing, holds the next one
// after AdvanceRouting.
AVMTRAN_REGISTER_TRANS(CompleteReview, TransReviewComplete);

namespace {

constexpr int32_t kMsgReviewerInvalid = 126;
constexpr int32_t kMsgNotInReview = 128;
constexpr int32_t kMsgReviewReplicaStale = 171;
constexpr int32_t kMsgReviewCompletedBy = 163;

}  // namespace

TransReviewComplete::TransReviewComplete(ZKHANDLE database, uint32_t note, ZKHANDLE document,
                                         const char *thisServer)
    : DraftTransaction(database, note, document, thisServer, kReviewItems) {
    TransReviewCompleteInit();
    Construct([&] {
        ReadRequestText("Reviewer", reviewer, sizeof reviewer);
        // The name is kept twice because actingUser changes when the turn moves on, while the
        // mails sent afterwards still need the reviewer who finished.
        actingUser = reviewer;
        ReadDraftRequestItems();
        OpenDraft();
        ReadDraftTextOrStale(items.routing, routingState, kMsgReviewReplicaStale);
        ReadDraftText("LCSTATE", lifeCycleState);
        ReadDraftTextOrStale(items.originator, originator, kMsgReviewReplicaStale);
        daysAllowed = ReadDays(items.time);
        ReadDraftText("DocID", docId, sizeof docId);
        ReadDraftText("Version", version);
        ReadDraftText("Title", title);
        GetGlobalProfile();
        LocateStatusDoc();
    });
}

void TransReviewComplete::TransReviewCompleteInit() {
    reviewer[0] = '\0';
    actingUser.clear();
    originator.clear();
    version.clear();
    title.clear();
}

int32_t TransReviewComplete::Process() {
    return ProcessOnMaster(kCompleteAccessLevel, [&] {
        CheckTurn(reviewer, kMsgReviewerInvalid);
        if (state() != kStateInReview) throw MessageFailure{kMsgNotInReview};
        ReviewComplete();
        // Reached only when ReviewComplete has returned normally; an exception there skips the
        // save.
        SaveDraft();
    });
}

void TransReviewComplete::ReviewComplete() {
    std::string notifyAfter;
    FetchTextItem(draftDoc, items.notifyAfter, notifyAfter);
    const bool serial = routing() == kRoutingSerial;
    const bool finished = AdvanceRouting(actingUser, daysAllowed);
    if (finished) {
        // The member and the draft's LCSTATE change together, before the status document step
        // below, which chooses its action by state().
        lifeCycleState = std::string(1, kStateReviewComplete);
        PutText(draftDoc, "LCSTATE", lifeCycleState, 0);
        PutCurrentTime(draftDoc, items.completeDate);
    }
    PutSingleList(draftDoc, "tmpUser", originator, 0);
    if (statusDocMissing != 0) {
        GenerateUpdateStatusTrans(statusDocServer, libraryReplicaIdText, docId, items.updateType);
    } else {
        UpdateStatusDoc();
    }
    UpdateActivityLog(MessageText(kMsgReviewCompletedBy));
    // A finished review sends one mail, to the originator, whatever notifyAfter says. An
    // unfinished serial review with notifyAfter "1" sends two, first to the next reviewer and then
    // to the originator; a parallel one sends only the second. Only the first character of
    // notifyAfter counts, and an empty value means no.
    if (finished) {
        mailRecipient = originator;
        SendMail("4", reviewer);
    } else {
        if (serial) {
            mailRecipient = actingUser;
            SendMail("1", reviewer);
        }
        if (!notifyAfter.empty() && notifyAfter[0] == '1') {
            mailRecipient = originator;
            SendMail("3", reviewer);
        }
    }
    RunDraftAgent("TranCompleteRvwAprv", 0);
}

// A completed review marks the status document as ended, while a review still running copies the
// current turn to it. In any other state the document is saved without either step.
void TransReviewComplete::UpdateStatusDoc() {
    if (state() == kStateReviewComplete) {
        MarkStatusDocEnded(4, originator, true);
    } else if (state() == kStateInReview) {
        CopyCurrentToStatusDoc();
    }
    SaveStatusDoc();
}
