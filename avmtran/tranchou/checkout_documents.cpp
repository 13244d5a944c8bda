// The documents a checkout writes for the user into the binder database: the conflict document
// of a checkout granted although the master changed, and the rejection document of a refused
// one (with the one written when the request itself could not be read).
#include <cstring>
#include <string>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "avutil/text_cut.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "tranchou/checkout_constants.h"
#include "tranchou/checkout_items.h"
#include "tranchou/trans_checkout.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdocument.h"

namespace {

// A document and database the writers open, closed on a failure (what was written stays in the
// document, which is not stored) unless handed on.
struct CheckoutWrittenDocument {
    // 0 means nothing is held; the destructor relies on this to know what is still open.
    ZKHANDLE database = 0;
    ZKHANDLE document = 0;
    CheckoutWrittenDocument() = default;
    // A copy would hold the same handles and close them a second time.
    CheckoutWrittenDocument(const CheckoutWrittenDocument &) = delete;
    CheckoutWrittenDocument &operator=(const CheckoutWrittenDocument &) = delete;
    ~CheckoutWrittenDocument() {
        // The document is closed before the database it was created in.
        if (document != 0) ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
        if (database != 0) ZKDatabaseClose(database, 0);
    }
    // Stores and closes the document and the database; a failing close shows `messageId`.
    void commit(int32_t messageId) {
        // Needs both handles open. Each is set to 0 before its status is examined, because
        // StatusThrowZK may throw and the destructor then runs: a handle still set would be closed
        // twice. If closing the document fails, the database handle is still set and the
        // destructor closes it.
        ZKDocumentSave(document, ZKDOCWRITEF_FORCE_COMMIT);
        const ZKSTATUS closed = ZKDocumentClose(document, ZKDOCWRITEF_FORCE_COMMIT);
        document = 0;
        StatusThrowZK(closed, messageId, checkout_const::kClosingDetail);
        const ZKSTATUS dbClosed = ZKDatabaseClose(database, ZKDBCLOSEF_SAVE_DOCS);
        database = 0;
        StatusThrowZK(dbClosed, messageId, checkout_const::kClosingDetail);
    }
};

// A names list of the requester and "[Administrator]" with the item flags given.
void putCheckoutNamesList(ZKHANDLE document, const char *name, uint32_t flags,
                          const char *requester) {
    // The empty list is put first because this call carries the flags; the names are then
    // appended, requester before role. A failure at any of the three steps names the item in its
    // message.
    StatusThrowZK(ZKItemPut(document, name, ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, "", flags),
                  MSG_SETTING_FIELD_FAILED, name);
    StatusThrowZK(ZKItemAppendTextList(document, name, requester, 0, 1), MSG_SETTING_FIELD_FAILED,
                  name);
    StatusThrowZK(ZKItemAppendTextList(document, name, checkout_const::kAdministratorRole, 0, 1),
                  MSG_SETTING_FIELD_FAILED, name);
}

// Makes the document a response to the working copy; a failure shows `messageId` with the
// working copy's UNID.
void makeCheckoutResponse(ZKHANDLE document, const uint32_t parent[4], const char *parentText,
                          int32_t messageId) {
    // The binary UNID makes the link, while the text form serves only the failure message.
    StatusThrowZK(ZKDocumentSetProperty(document, ZKDOCUMENT_PARENT_UNID, parent), messageId,
                  parentText);
}

}  // namespace

// Turns a replica ID into an open database and answers 1 or 0 instead of throwing on a bad status,
// so each caller picks its own message. On 0 the handle is 0 and a status line has been written.
int32_t TransCheckout::OpenProfileFromReplicaId(const char *replicaIdText, ZKHANDLE *database) {
    *database = 0;
    ZKDATETIME replicaId{};
    char foundServer[ZKMAXLEN_SERVER_NAME] = "";
    char path[ZKMAXLEN_FILEPATH + 1] = "";
    // RepIdFromString answers non-zero for success, the reverse of a ZKSTATUS. An unreadable ID
    // becomes ZKFAIL_NOT_FOUND, so it skips both the search and the open and ends in the same
    // failure branch.
    ZKSTATUS status = RepIdFromString(&replicaId, replicaIdText) != 0 ? 0 : ZKFAIL_NOT_FOUND;
    if (status == 0) {
        status = ZKDatabaseLocateByReplicaid("", nullptr, &replicaId, ZKDBSEARCHF_NO_CATALOG,
                                             foundServer, path);
    }
    if (status == 0) status = ZKDatabaseOpen("", path, 0, database);
    if (status != 0) {
        // path is still empty here when the replica ID could not be read.
        WriteStatusWithInfo(checkout_const::kMsgCannotOpenProfileDb, path, 1);
        *database = 0;
        return 0;
    }
    SetStrictBindingOff(*database);
    return 1;
}

// Returns 1 or throws, which is why Checkout does not test the result.
int32_t TransCheckout::GenerateConflict() {
    std::strcpy(lockStatus, "3");
    try {
        // Declared inside the try, so on a failure its destructor has closed the handles before
        // the handler runs.
        CheckoutWrittenDocument conflict;
        if (OpenProfileFromReplicaId(binderDbReplicaId, &conflict.database) == 0) {
            throw MessageFailure{checkout_const::kMsgConflictFailed};
        }
        // The text is known to convert at this point, since the open above went through the same
        // conversion.
        RepIdFromString(&binderDbReplicaIdBin, binderDbReplicaId);
        StatusThrowZK(ZKDocumentCreate(conflict.database, 0, &conflict.document),
                      checkout_const::kMsgConflictFailed,
                      "An error occured creating a new document");
        CheckoutUnidOf(conflict.document, conflictUnid, conflictUnidText);
        writeConflictItems(conflict.document);
        conflict.commit(checkout_const::kMsgConflictFailed);
    } catch (const MessageFailure &) {
        // Only reasonId changes; the rethrown failure keeps the message id it was thrown with.
        reasonId = checkout_const::kMsgConflictGenerationFailed;
        throw;
    }
    return 1;
}

// GetCheckoutStatus must have run first: it fills masterUnidText and, for a document, draft.
void TransCheckout::writeConflictItems(ZKHANDLE conflict) {
    PutCheckoutText(conflict, "Form", "CheckoutConflict");
    if (objectKind == 2) {
        makeCheckoutResponse(conflict, provisionalWipUnid, provisionalWipUnidText,
                             checkout_const::kMsgConflictNotResponse);
    }
    PutCheckoutText(conflict, "CurrVersionUNID", masterUnidText);
    PutCheckoutText(conflict, "ObjectType", objectType);
    CopyCheckoutItem(hDoc, "CheckoutServer", conflict);
    CopyCheckoutItem(hMasterDoc, "DocType", conflict);
    CopyCheckoutItem(hMasterDoc, "Title", conflict);

    // Refills the three change flags from the master; they must be current before the list below
    // is built.
    GetChangesToMaster();
    // An empty flag is refused by the append and left out.
    for (const char *change : {profileChanged, accessChanged, contentChanged}) {
        // The order is profile, access, content: with access and content changed the list holds
        // "1" and "2".
        ZKItemAppendTextList(conflict, "MasterChanges", change, 0, 1);
    }
    // "3" records that none of these stamps differ. That can happen because a conflict may rest on
    // LastModDate, the version or the UNID alone.
    if (profileChanged[0] == '\0' && accessChanged[0] == '\0' && contentChanged[0] == '\0') {
        StatusThrowZK(ZKItemAppendTextList(conflict, "MasterChanges", "3", 0, 1),
                      MSG_SETTING_FIELD_FAILED, "MasterChanges");
    }

    putCheckoutNamesList(conflict, "ComputedAuthors", checkout_const::kComputedAuthorsFlags,
                         requester);
    putCheckoutNamesList(conflict, "ComputedReaders", checkout_const::kComputedReadersFlags,
                         requester);
    PutCheckoutText(conflict, "ProvisionalWIPUNID", provisionalWipUnidText);
    PutCheckoutText(conflict, "TargetReplicaId", targetReplicaId);
    // These are the stamps the master's were compared with, not the master's own.
    PutCheckoutDatetime(conflict, "LastModAccess", lastModAccess);
    PutCheckoutDatetime(conflict, "LastModProfile", lastModProfile);
    PutCheckoutDatetime(conflict, "LastModContent", lastModContent);
    if (objectKind == 1) {
        PutCheckoutText(conflict, "CURRENTDOCVERTYPE", currentDocVerType);
        PutCheckoutNumber(conflict, "Draft", draft);
    }
}

// Answers 0 for the three failure types caught below instead of throwing; any other type passes
// through to the caller.
int32_t TransCheckout::GenerateRejection() {
    if (reasonId == 0) reasonId = checkout_const::kMsgCheckoutProcessing;
    std::strcpy(lockStatus, "2");
    try {
        // Comes before the rejection is begun, so a throw here means no rejection document and no
        // mail.
        UpdateLockStatus();
        CheckoutWrittenDocument rejection;
        if (OpenProfileFromReplicaId(binderDbReplicaId, &rejection.database) == 0) {
            throw MessageFailure{checkout_const::kMsgRejectionFailed};
        }
        StatusThrowZK(ZKDocumentCreate(rejection.database, 0, &rejection.document),
                      checkout_const::kMsgRejectionFailed,
                      "An error occured creating a new document");
        CheckoutUnidOf(rejection.document, rejectionUnid, rejectionUnidText);
        writeRejectionItems(rejection.document);
        rejection.commit(checkout_const::kMsgRejectionFailed);
        // Mail goes last. If SendEMail throws one of the caught types the answer is 0, although
        // the document has already been committed.
        if (std::strcmp(emailStatus, "1") == 0) SendEMail();
    } catch (const LibraryFailure &) {
        return 0;
    } catch (const MessageFailure &) {
        return 0;
    } catch (const PlatformFailure &) {
        return 0;
    }
    return 1;
}

// Puts together two sources: the master as it stands, and the request as held in hDoc and the
// members.
void TransCheckout::writeRejectionItems(ZKHANDLE rejection) {
    const bool isDocument = objectKind == 1;
    PutCheckoutText(rejection, "Form", "CheckoutRejection");
    if (!isDocument) {
        makeCheckoutResponse(rejection, provisionalWipUnid, provisionalWipUnidText,
                             checkout_const::kMsgRejectionNotResponse);
    }
    // reasonId must be settled by now; GenerateRejection sees to it by replacing 0 with 64. The
    // text is limited to kReasonLength, 255.
    PutCheckoutText(rejection, "RejectionReason",
                    CutOnCharacter(MessageText(reasonId), checkout_const::kReasonLength).c_str());
    CopyCheckoutItem(hMasterDoc, "DocAuthor", rejection);
    CopyCheckoutItem(hMasterDoc, "CreateDate", rejection);
    ZKItemCopy(hMasterDoc, "CheckOutUser", rejection);  // a master nobody holds has none
    if (isDocument) {
        CopyCheckoutItem(hMasterDoc, "FileName", rejection);
        CopyCheckoutItem(hMasterDoc, "Version", rejection);
    }
    CopyCheckoutItem(hMasterDoc, "DocType", rejection);
    CopyCheckoutItem(hMasterDoc, "Title", rejection);
    PutCheckoutText(rejection, "ObjectType", objectType);
    putCheckoutNamesList(rejection, "ComputedAuthors", checkout_const::kComputedAuthorsFlags,
                         requester);
    putCheckoutNamesList(rejection, "ComputedReaders", checkout_const::kComputedReadersFlags,
                         requester);
    // Copied item to item from hDoc, without going through the members that were filled from a
    // request.
    for (const char *item :
         {"TargetReplicaId", "EMailStatus", "EMailAddress", "HomeLibraryServer", "CheckoutDocUNID",
          "CheckoutServer", "ProvisionalWIPUNID", "LastModDate", "CurrentDocUNID", "LastModAccess",
          "LastModProfile", "LastModContent"}) {
        CopyCheckoutItem(hDoc, item, rejection);
    }
    // The two kinds part here: a document is identified by DocID and its version, a binder by
    // BinderID alone.
    if (isDocument) {
        CopyCheckoutItem(hDoc, "CurrentDocVersion", rejection);
        CopyCheckoutItem(hDoc, "DocID", rejection);
        PutCheckoutText(rejection, "VERTYPE", currentDocVerType);
        CopyCheckoutItem(hMasterDoc, "Draft", rejection);
    } else {
        CopyCheckoutItem(hDoc, "BinderID", rejection);
    }
}

// Written only for a request that passed the security and rights checks (the constructor runs
// them first), into the file cabinet when it could be opened; its write failures are passed
// over, so it holds what could be written.
int32_t TransCheckout::GenerateConstructorRejection() {
    // Replaces any reason set earlier, and does so even when the next test returns without
    // writing.
    reasonId = checkout_const::kMsgConstructorRejection;
    if (targetReplicaId[0] == '\0') return 0;
    ZKHANDLE rejection = 0;
    try {
        // Without a cabinet handle a fixed error status takes the place of the create's, so this
        // case ends in the same failure path as a create that did not work.
        const ZKSTATUS created = hCheckoutDb != 0 ? ZKDocumentCreate(hCheckoutDb, 0, &rejection)
                                                  : ZKFAIL_INVALID_DATABASE;
        if (rejection != 0) {
            PutTextItem(rejection, "Form", "CheckoutRejection");
            PutTextItem(rejection, "RejectionReason",
                        MessageText(checkout_const::kMsgConstructorRejection));
            PutTextItem(rejection, "ObjectType", objectType);
            ZKItemAppendTextList(rejection, "ComputedAuthors", requester, 0, 1);
            ZKItemAppendTextList(rejection, "ComputedReaders", requester, 0, 1);
            PutTextItem(rejection, "ObjectType", objectType);
            for (const char *item : {"TargetReplicaId", "EMailStatus", "EMailAddress",
                                     "HomeLibraryServer", "CheckoutDocUNID", "CheckoutServer",
                                     "ProvisionalWIPUNID", "LastModDate", "CurrentDocUNID"}) {
                // The status of each copy is dropped, so one missing item does not stop the rest.
                ZKItemCopy(hDoc, item, rejection);
            }
            ZKDocumentSave(rejection, ZKDOCWRITEF_FORCE_COMMIT);
        }
        // With no document there is nothing to close, and the create's own status is reported
        // instead.
        const ZKSTATUS closed =
            rejection != 0 ? ZKDocumentClose(rejection, ZKDOCWRITEF_FORCE_COMMIT) : created;
        // Cleared before StatusThrowZK can throw, or the handler below would close the document
        // again.
        rejection = 0;
        StatusThrowZK(closed, checkout_const::kMsgRejectionFailed,
                      "An error occurred closing the document or database");
    } catch (const LibraryFailure &) {
        // The handle is still set only if the failure came before the close; the partly filled
        // document is then closed without keeping its changes.
        if (rejection != 0) ZKDocumentClose(rejection, ZKDOCWRITEF_DISCARD_CHANGES);
        return 0;
    }
    return 1;
}
