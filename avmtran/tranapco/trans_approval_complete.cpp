// An approver's approval or rejection of a draft.
#include "tranapco/trans_approval_complete.h"

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "avutil/text_cut.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"

// Carries out an approver's decision in two stages. The constructor reads the request and then the
// draft it names, and Process, on the master server, checks the turn and the state, applies the
// decision and saves the draft. ApprovalComplete moves the routing on first, because the new
// state, the status document, the agents and the mail all depend on whether the approval has
// ended. The stages share the draft's state and the acting user, both of which change on the way.
AVMTRAN_REGISTER_TRANS(CompleteApproval, TransApprovalComplete);

namespace {

constexpr int32_t kMsgApproverInvalid = 143;
constexpr int32_t kMsgNotInApproval = 144;
constexpr int32_t kApprovalVersionAgentError = 155;
constexpr int32_t kMsgApprovalReplicaStale = 172;
constexpr int32_t kMsgDraftApprovedBy = 165;
constexpr int32_t kMsgDraftRejectedBy = 166;
constexpr std::size_t kCommentLength = 521;

}  // namespace

TransApprovalComplete::TransApprovalComplete(ZKHANDLE database, uint32_t note,
                                             ZKHANDLE document, const char *thisServer)
    : DraftTransaction(database, note, document, thisServer, kApprovalItems) {
    TransApprovalCompleteInit();
    Construct([&] {
        ReadRequestText("Approver", approver, sizeof approver);
        // Starts as the approver and is handed to AdvanceRouting, after which it names the next
        // approver in serial routing; `approver` keeps the original name for the mail.
        actingUser = approver;
        ReadDraftRequestItems();
        StatusThrowZK(FetchTextItem(hDoc, "Action", action), MSG_CANNOT_GET_FIELD, "Action");
        StatusThrowZK(FetchTextItem(hDoc, "Comment", comment), MSG_CANNOT_GET_FIELD, "Comment");
        comment = CutOnCharacter(comment, kCommentLength);
        OpenDraft();
        // A draft without its routing, complete action or originator ends the request with message
        // 172.
        ReadDraftTextOrStale(items.routing, routingState, kMsgApprovalReplicaStale);
        ReadDraftTextOrStale("AprvCompleteAction", completeAction, kMsgApprovalReplicaStale);
        ReadDraftTextOrStale(items.originator, originator, kMsgApprovalReplicaStale);
        daysAllowed = ReadDays(items.time);
        ReadDraftText("LCSTATE", lifeCycleState);
        ReadDraftText("DocID", docId, sizeof docId);
        GetGlobalProfile();
        LocateStatusDoc();
    });
}

void TransApprovalComplete::TransApprovalCompleteInit() {
    approver[0] = '\0';
    actingUser.clear();
    originator.clear();
    action.clear();
    comment.clear();
    completeAction.clear();
}

int32_t TransApprovalComplete::Process() {
    return ProcessOnMaster(kCompleteAccessLevel, [&] {
        // The turn is checked before the state, so someone who is not a current approver gets
        // message 143 even when the draft is not in approval.
        CheckTurn(approver, kMsgApproverInvalid);
        if (state() != kStateInApproval) throw MessageFailure{kMsgNotInApproval};
        ApprovalComplete();
        SaveDraft();
    });
}

void TransApprovalComplete::ApprovalComplete() {
    const bool approved = Approved();
    std::string notifyAfter;
    FetchTextItem(draftDoc, items.notifyAfter, notifyAfter);
    const bool serial = routing() == kRoutingSerial;
    const bool finished = AdvanceRouting(actingUser, daysAllowed);

    // A blank stands in for an empty comment, so that this list gains an entry with each decision,
    // as the date and action lists do.
    AppendEntry(draftDoc, "AprvLogComment", comment.empty() ? std::string(" ") : comment);
    char stamp[96] = "";
    FormatActivityEntry(stamp);
    AppendEntry(draftDoc, "AprvLogTextDate", stamp);
    AppendEntry(draftDoc, "AprvAction", action);
    PutText(draftDoc, "tmpUser", originator, 0);
    // A rejection ends the approval even with approvers left: if the first of three rejects,
    // `finished` is false but `ended` is true and LCSTATE becomes "7".
    const bool ended = finished || !approved;
    if (ended) {
        lifeCycleState = std::string(1, approved ? kStateApproved : kStateRejected);
        PutText(draftDoc, "LCSTATE", lifeCycleState, 0);
        PutCurrentTime(draftDoc, items.completeDate);
    }
    // This must come after LCSTATE is set, since UpdateStatusDoc chooses its branch by the new
    // state.
    if (statusDocMissing != 0) {
        GenerateUpdateStatusTrans(statusDocServer, libraryReplicaIdText, docId, items.updateType);
    } else {
        UpdateStatusDoc();
    }
    UpdateActivityLog(MessageText(approved ? kMsgDraftApprovedBy : kMsgDraftRejectedBy));
    if (!comment.empty()) LogDraftEntry(comment);

    const char first = completeAction.empty() ? '\0' : completeAction[0];
    // Both conditions are needed: when the last approver rejects, the routing is finished but no
    // version is made.
    if (finished && approved && (first == '1' || first == '2')) {
        try {
            RunDraftAgent("TranCreateVersionFromDraft", 1);
        } catch (const LibraryFailure &) {
            // Each of the three failure kinds becomes message 155. The throw leaves before the
            // second agent, the mail and SaveDraft.
            throw MessageFailure{kApprovalVersionAgentError};
        } catch (const PlatformFailure &) {
            throw MessageFailure{kApprovalVersionAgentError};
        } catch (const MessageFailure &) {
            throw MessageFailure{kApprovalVersionAgentError};
        }
    }
    RunDraftAgent("TranCompleteRvwAprv", 0);

    if (serial && !finished && approved) {
        mailRecipient = actingUser;
        SendMail("2", approver, true);
    }
    if (ended) {
        mailRecipient = originator;
        SendMail(approved ? "6" : "7", approver, true);
    } else if (!notifyAfter.empty() && notifyAfter[0] == '1') {
        mailRecipient = originator;
        SendMail("5", approver, true);
    }
}

void TransApprovalComplete::UpdateStatusDoc() {
    if (state() == kStateApproved || state() == kStateRejected) {
        MarkStatusDocEnded(Approved() ? 6 : 7, originator, false);
    } else if (state() == kStateInApproval) {
        CopyCurrentToStatusDoc();
    }
    SaveStatusDoc();
}
