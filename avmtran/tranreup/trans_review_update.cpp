// A new list of reviewers for a draft under review.
#include "tranreup/trans_review_update.h"

#include "avutil/failures.h"
#include "taddin/trans_registry.h"

// Carries out an UpdateReviewers request. The constructor reads the request, opens the draft and
// looks for the status document; Process passes ReviewUpdate to ProcessOnMaster. ReviewUpdate then
// rebuilds the lists, runs the agent, brings the status document up to date and saves the draft.
AVMTRAN_REGISTER_TRANS(UpdateReviewers, TransReviewUpdate);

namespace {

constexpr int32_t kReviewUpdateAgentError = 155;
constexpr int32_t kMsgReviewUpdateStale = 174;

}  // namespace

TransReviewUpdate::TransReviewUpdate(ZKHANDLE database, uint32_t note, ZKHANDLE document,
                                     const char *thisServer)
    : DraftTransaction(database, note, document, thisServer, kReviewItems) {
    TransReviewUpdateInit();
    Construct([&] {
        ReadDraftRequestItems();
        OpenDraft();
        ReadDraftTextOrStale(items.routing, routingState, kMsgReviewUpdateStale);
        ReadDraftText("DocID", docId, sizeof docId);
        ReadDraftText("LCSTATE", lifeCycleState);
        GetGlobalProfile();
        LocateStatusDoc();
    });
}

int32_t TransReviewUpdate::Process() {
    return ProcessOnMaster(kChangeAccessLevel, [&] { ReviewUpdate(); });
}

// The draft is saved last, so that an agent that refuses leaves the stored lists as they were.
void TransReviewUpdate::ReviewUpdate() {
    RebuildLists("ReviewerList", "1");
    // All three kinds of failure become message 155, which replaces the agent's own error in the
    // request.
    try {
        RunDraftAgent("TranUpdateReviewerList", 1);
    } catch (const LibraryFailure &) {
        throw MessageFailure{kReviewUpdateAgentError};
    } catch (const PlatformFailure &) {
        throw MessageFailure{kReviewUpdateAgentError};
    } catch (const MessageFailure &) {
        throw MessageFailure{kReviewUpdateAgentError};
    }
    if (statusDocMissing != 0) {
        GenerateUpdateStatusTrans(statusDocServer, libraryReplicaIdText, docId, items.updateType);
    } else {
        CopyCurrentToStatusDoc();
        SaveStatusDoc();
    }
    SaveDraft();
}
