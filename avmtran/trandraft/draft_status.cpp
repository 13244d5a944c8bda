// The status document of a draft: its update here, or the follow-up transaction that takes the
// update to the server that creates it; and its deletion.
#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/trans_items.h"
#include "trandraft/draft_transaction.h"
#include "zkdocument.h"

namespace {

constexpr int32_t kMsgStatusSave = 132;
constexpr int32_t kMsgFollowUpCreate = 140;
constexpr int32_t kMsgStatusDelete = 141;

}  // namespace

void DraftTransaction::CopyCurrentToStatusDoc() {
    TextList current;
    const uint32_t n = ReadList(draftDoc, items.current, current, false, 0);
    ClearList(statusDoc, "CurrentUser", kAuthorItemFlags);
    for (uint32_t i = 1; i <= n; ++i) AppendEntry(statusDoc, "CurrentUser", current.entry(i));
}

void DraftTransaction::MarkStatusDocEnded(double stateNumber, const std::string &originator,
                                          bool originatorAsList) {
    // Read back and written again, so that the item carries the author flags.
    TextList editors;
    const uint32_t n =
        ReadList(statusDoc, "ComputedDraftEditors", editors, true, kAuthorItemFlags);
    for (uint32_t i = 1; i <= n; ++i) {
        AppendEntry(statusDoc, "ComputedDraftEditors", editors.entry(i));
    }
    StatusThrowZK(ZKItemPut(statusDoc, "State", ZKTYPE_NUMBER, sizeof stateNumber, ZKTYPE_NUMBER,
                            &stateNumber, 0),
                  MSG_SETTING_FIELD_FAILED, "State");
    if (originatorAsList) {
        PutSingleList(statusDoc, "CurrentUser", originator, kAuthorItemFlags);
    } else {
        PutText(statusDoc, "CurrentUser", originator, kAuthorItemFlags);
    }
}

void DraftTransaction::SaveStatusDoc() {
    StatusThrowZK(ZKDocumentSave(statusDoc, ZKDOCWRITEF_FORCE_COMMIT), kMsgStatusSave,
                  "An error occurred closing the document or database");
}

int32_t DraftTransaction::GenerateUpdateStatusTrans(const char *server, const char *replicaIdText,
                                                    const char *docIdText,
                                                    const char *updateType) {
    ZKHANDLE followUp = 0;
    StatusThrowZK(ZKDocumentCreate(hTransDb, 0, &followUp), kMsgFollowUpCreate,
                  "An error occured creating a new document");
    try {
        PutText(followUp, "Form", "TransactionForm", 0);
        PutText(followUp, "IntendedServer", server, 0);
        PutText(followUp, "Status", MessageText(MSG_STATUS_PENDING), 0);
        PutText(followUp, "TransType", "UpdateStatusDoc", 0);
        PutText(followUp, "ReplicaID", replicaIdText, 0);
        PutText(followUp, "DocID", docIdText, 0);
        TextList current;
        const uint32_t n = ReadList(draftDoc, items.current, current, false, 0);
        ClearList(followUp, "CurrentUser", 0);
        for (uint32_t i = 1; i <= n; ++i) AppendEntry(followUp, "CurrentUser", current.entry(i));
        PutText(followUp, "State", lifeCycleState, 0);
        StatusThrowZK(ZKItemPut(followUp, "RequestDate", ZKTYPE_DATETIME, sizeof requestDate,
                                ZKTYPE_DATETIME, &requestDate, 0),
                      MSG_SETTING_FIELD_FAILED, "RequestDate");
        PutText(followUp, "UpdateType", updateType, 0);
    } catch (...) {
        // A follow-up written only in part is never stored: it would be pending as it stands.
        ZKDocumentClose(followUp, ZKDOCWRITEF_DISCARD_CHANGES);
        throw;
    }
    SignTransDocument(followUp);
    // A follow-up that was not stored would leave the status document behind unnoticed.
    const ZKSTATUS saved = ZKDocumentSave(followUp, ZKDOCWRITEF_FORCE_OVERWRITE);
    ZKDocumentClose(followUp, ZKDOCWRITEF_DISCARD_CHANGES);
    StatusThrowZK(saved, kMsgFollowUpCreate, "An error occured creating a new document");
    return 1;
}

void DraftTransaction::DeleteStatusDoc() {
    ZKDocumentClose(statusDoc, ZKDOCWRITEF_DISCARD_CHANGES);
    statusDoc = 0;
    const ZKSTATUS deleted = ZKDocumentDelete(libraryDb, statusNoteId, ZKDOCDELETEF_FORCE_COMMIT);
    // A status document already gone is what was asked for.
    if (deleted != 0 && deleted != ZKFAIL_INVALID_DOCUMENT) StatusThrowId(1, kMsgStatusDelete);
}
