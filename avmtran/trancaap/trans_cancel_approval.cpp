// Calling off the approval of a draft.
#include "trancaap/trans_cancel_approval.h"

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "taddin/trans_registry.h"

// Calls off an approval: the constructor gathers the request, the draft and the whereabouts of the
// status document, and Process checks the state before handing the approval's own items and log
// phrase to the shared CancelWorkflow.
AVMTRAN_REGISTER_TRANS(CancelApproval, TransCancelApproval);

namespace {

constexpr int32_t kCancelApprovalWrongState = 144;
constexpr int32_t kCancelApprovalStale = 175;
constexpr int32_t kCancelApprovalPhrase = 162;
// The routing items that the cancellation takes off the draft. The count passed on is worked out
// from the array, so an added name is included without further change.
const char *const kCancelApprovalItems[] = {
    "LCPrevState",      "AprvPrevious", "AprvCurrent",   "AprvFuture", "AprvOriginator",
    "AprvRouting",      "AprvNotifyAfter", "AprvCompleteDate", "AprvDueDate", "AprvExpNotify",
    "AprvTime",         "ApproverList"};

}  // namespace

TransCancelApproval::TransCancelApproval(ZKHANDLE database, uint32_t note, ZKHANDLE document,
                                         const char *thisServer)
    : DraftTransaction(database, note, document, thisServer, kApprovalItems) {
    TransCancelApprovalInit();
    Construct([&] {
        ReadDraftRequestItems();
        OpenDraft();
        ReadDraftText("LCSTATE", lifeCycleState);
        // A draft without AprvOriginator fails with message 175.
        ReadDraftTextOrStale(items.originator, originator, kCancelApprovalStale);
        ReadDraftText("DocID", docId, sizeof docId);
        GetGlobalProfile();
        LocateStatusDoc();
    });
}

int32_t TransCancelApproval::Process() {
    return ProcessOnMaster(kChangeAccessLevel, [&] {
        // Thrown before anything is changed, and SaveDraft is then not reached.
        if (state() != kStateInApproval) throw MessageFailure{kCancelApprovalWrongState};
        CancelApproval();
        SaveDraft();
    });
}

void TransCancelApproval::CancelApproval() {
    CancelWorkflow(kCancelApprovalItems,
                   sizeof kCancelApprovalItems / sizeof kCancelApprovalItems[0],
                   MessageText(kCancelApprovalPhrase));
}
