// The checkout's notification mail. The task composes no mail itself: it writes a mail request
// document into the file cabinet, with the recipient, the kind of notice ("mailtype") and a
// document link to what the notice is about, runs the cabinet's agent "TRANSENDMAIL" on it, and
// removes it again.
#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "avutil/text_cut.h"
#include "avzapi.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "tranchou/checkout_constants.h"
#include "tranchou/checkout_items.h"
#include "tranchou/trans_checkout.h"
#include "zkcomposite.h"
#include "zkconst.h"
#include "zkcore.h"
#include "zkdocument.h"

namespace {

// The mail request document and its link, closed on every path; the document is removed only
// once the agent has run on it.
struct CheckoutMailRequest {
    ZKHANDLE document = 0;
    ZKHANDLE composite = 0;
    CheckoutMailRequest() = default;
    CheckoutMailRequest(const CheckoutMailRequest &) = delete;
    CheckoutMailRequest &operator=(const CheckoutMailRequest &) = delete;
    ~CheckoutMailRequest() {
        if (composite != 0) ZKCompositeClose(composite, 0);
        if (document != 0) ZKDocumentClose(document, 0);
    }
};

}  // namespace

void TransCheckout::SendEMail() {
    ZKCDDOCLINK link{};
    char comment[checkout_const::kLinkCommentSize] = "";
    link.comment = comment;
    // A link to the master in its lookup view; the target's ids replace the master's below.
    ZKCDRecordMakeDoclink(hMasterDoc, lookupViewId, checkout_const::kLinkCommentSize, &link);

    CheckoutMailRequest mail;
    try {
        StatusThrowZK(ZKDocumentCreate(hCheckoutDb, 0, &mail.document),
                      checkout_const::kMsgMailFailed, checkout_const::kNewDocumentDetail);
        StatusThrowZK(ZKCompositeCreate(mail.document, "DocLink", &mail.composite),
                      checkout_const::kMsgMailFailed, checkout_const::kNewDocumentDetail);
        PutCheckoutText(mail.document, "UserName", emailAddress);
        PutCheckoutText(mail.document, "Recipients", emailAddress);
        PutCheckoutText(mail.document, "Title", title);
        PutCheckoutText(mail.document, "ObjectType", objectType);

        const char *mailType = nullptr;
        std::string message;
        const char *targetReplicaText = nullptr;
        const char *targetUnidText = nullptr;
        if (std::strcmp(lockStatus, "0") == 0) {
            mailType = "8";
            targetReplicaText = targetReplicaId;
            targetUnidText = provisionalWipUnidText;
        } else if (std::strcmp(lockStatus, "2") == 0) {
            mailType = "9";
            message = CutOnCharacter(MessageText(reasonId), checkout_const::kMailMessageLength);
            targetReplicaText = binderDbReplicaId;
            targetUnidText = rejectionUnidText;
        } else if (std::strcmp(lockStatus, "3") == 0) {
            mailType = "10";
            targetReplicaText = binderDbReplicaId;
            targetUnidText = conflictUnidText;
        } else {
            StatusThrowId(1, checkout_const::kMsgStatusUndetermined);
        }
        PutCheckoutText(mail.document, "Message", message.c_str());
        PutCheckoutText(mail.document, "DocUnID", targetUnidText);
        PutCheckoutText(mail.document, "mailtype", mailType);
        ZKDATETIME replica{};
        std::memcpy(&replica, link.replica_id, sizeof replica);
        RepIdFromString(&replica, targetReplicaText);
        std::memcpy(link.replica_id, &replica, sizeof link.replica_id);
        UnidFromString(link.document_unid, targetUnidText);
        StatusThrowZK(ZKCDRecordInsert(mail.composite, 0, ZKCD_DOCLINK, &link),
                      MSG_SETTING_FIELD_FAILED, "DocLink");
    } catch (const LibraryFailure &failure) {
        // The notice is lost, the checkout is not: the library's own text says why.
        char text[ZKMAXLEN_ERROR] = "";
        ZKErrorGetInfo(failure.status, nullptr, text);
        WriteStatusStr(text, 1);
        return;
    }

    ZKDocumentSave(mail.document, ZKDOCWRITEF_FORCE_COMMIT);
    RunAgent(checkoutDbPath, mail.document, checkout_const::kMailAgent, 0);
    ZKCompositeClose(mail.composite, 0);
    mail.composite = 0;
    uint32_t noteId = 0;
    const bool haveNoteId = ZKDocumentGetProperty(mail.document, ZKDOCUMENT_NOTE_ID, &noteId) == 0;
    ZKDocumentClose(mail.document, 0);
    mail.document = 0;
    if (haveNoteId) ZKDocumentDelete(hCheckoutDb, noteId, 0);
}
