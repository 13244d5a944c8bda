// A new list of approvers for a draft in approval.
#include "tranapup/trans_approval_update.h"

#include "taddin/trans_registry.h"

// Replaces the approvers of a draft: the constructor reads the request and the draft, and
// ApprovalUpdate rebuilds the lists, brings the status document into line and saves.
AVMTRAN_REGISTER_TRANS(UpdateApprovers, TransApprovalUpdate);

namespace {

constexpr int32_t kMsgApprovalUpdateStale = 173;

}  // namespace

TransApprovalUpdate::TransApprovalUpdate(ZKHANDLE database, uint32_t note, ZKHANDLE document,
                                         const char *thisServer)
    : DraftTransaction(database, note, document, thisServer, kApprovalItems) {
    TransApprovalUpdateInit();
    Construct([&] {
        ReadDraftRequestItems();
        OpenDraft();
        // A draft without its routing item fails with message 173.
        ReadDraftTextOrStale(items.routing, routingState, kMsgApprovalUpdateStale);
        ReadDraftText("DocID", docId, sizeof docId);
        ReadDraftText("LCSTATE", lifeCycleState);
        GetGlobalProfile();
        LocateStatusDoc();
    });
}

int32_t TransApprovalUpdate::Process() {
    return ProcessOnMaster(kChangeAccessLevel, [&] { ApprovalUpdate(); });
}

void TransApprovalUpdate::ApprovalUpdate() {
    // The lists come first, because the status document is then given the current approvers that
    // this call has just set.
    RebuildLists("ApproverList", "2");
    if (statusDocMissing != 0) {
        GenerateUpdateStatusTrans(statusDocServer, libraryReplicaIdText, docId, items.updateType);
    } else {
        CopyCurrentToStatusDoc();
        SaveStatusDoc();
    }
    SaveDraft();
}
