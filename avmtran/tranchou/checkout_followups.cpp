// What a checkout tells other databases and servers: the lock status in the library's checkout
// document, and follow-up transactions for the checkout server (the working copy's lock status,
// and making the working copy a response to the master), signed by this server.
#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "tranchou/checkout_constants.h"
#include "tranchou/checkout_items.h"
#include "tranchou/trans_checkout.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdesign.h"
#include "zkdocument.h"
#include "zkindex.h"

namespace {

// What the global profile lookup and the library update open, closed on every path.
struct CheckoutOpenHandles {
    // Zero stands for "not open" in all three handles. Code that closes one itself has to set it
    // back to zero, or the destructor closes it a second time.
    ZKHANDLE database = 0;
    ZKHANDLE index = 0;
    ZKHANDLE document = 0;
    CheckoutOpenHandles() = default;
    // A copy would own the same handles and close them twice.
    CheckoutOpenHandles(const CheckoutOpenHandles &) = delete;
    CheckoutOpenHandles &operator=(const CheckoutOpenHandles &) = delete;
    // Closes in the reverse of the opening order: the document and index before the database they
    // came from. A document still open here loses its changes, so an update counts only if it was
    // closed with a commit beforehand.
    ~CheckoutOpenHandles() {
        if (document != 0) ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
        if (index != 0) ZKIndexClose(index);
        if (database != 0) ZKDatabaseClose(database, 0);
    }
};

// A new transaction document of the transaction database, signed by this server when it is
// stored; a failure part-way leaves nothing behind.
class CheckoutFollowUp {
  public:
    // If the creation fails, the exception leaves the constructor and no object exists, so callers
    // never hold a follow-up without a document.
    CheckoutFollowUp(ZKHANDLE transDb, int32_t creationMessage) {
        StatusThrowZK(ZKDocumentCreate(transDb, 0, &document_), creationMessage,
                      checkout_const::kNewDocumentDetail);
    }
    CheckoutFollowUp(const CheckoutFollowUp &) = delete;
    CheckoutFollowUp &operator=(const CheckoutFollowUp &) = delete;
    // Reached with an open document when a put or the signing throws before commit() is done; the
    // half-filled request is then discarded instead of being stored for a server to pick up.
    ~CheckoutFollowUp() {
        if (document_ != 0) ZKDocumentClose(document_, ZKDOCWRITEF_DISCARD_CHANGES);
    }
    // The common items of a pending request for `server`.
    void start(const char *server, const char *type) {
        // The request is addressed by IntendedServer: a server's task passes by requests meant for
        // another one. Status starts as pending so that the addressed server takes it up in a
        // later pass.
        PutTextItem(document_, "Form", "TransactionForm");
        PutCheckoutText(document_, "IntendedServer", server);
        PutCheckoutText(document_, "Status", MessageText(MSG_STATUS_PENDING));
        PutCheckoutText(document_, "TransType", type);
    }
    void put(const char *name, const char *text) { PutCheckoutText(document_, name, text); }
    void commit() {
        // Signing comes after the last put and before the save, so that the signature covers all
        // the items and is stored with them. An item added after this point would not be covered.
        SignTransDocument(document_);
        ZKDocumentSave(document_, ZKDOCWRITEF_FORCE_OVERWRITE);
        ZKDocumentClose(document_, ZKDOCWRITEF_FORCE_COMMIT);
        // The handle is spent after the close. Zero keeps the destructor from closing it again,
        // and it also means that nothing may be put after commit().
        document_ = 0;
    }

  private:
    ZKHANDLE document_ = 0;
};

}  // namespace

// Finds the global profile by key in a view of the checkout database and takes two replica ids
// from it. It has to run before UpdateLockStatus(), which passes libraryReplicaId on when the
// library document is not found. hCheckoutDb is borrowed, so profile.database stays zero and the
// destructor leaves that database open.
void TransCheckout::SetBinderDbReplicaId() {
    CheckoutOpenHandles profile;
    StatusThrowZK(ZKIndexOpen(hCheckoutDb, &profile.index), checkout_const::kMsgInternalAdminIndex,
                  checkout_const::kInternalAdminView);
    const uint32_t view = ZKViewLocateByName(hCheckoutDb, checkout_const::kInternalAdminView);
    // The lookup reports a missing view as zero, not as a status, so the failure is raised by hand
    // here.
    if (view == 0) throw LibraryFailure{ZKFAIL_NOT_FOUND};
    StatusThrowZK(ZKIndexOpenViewFolder(profile.index, 0, view, 0),
                  checkout_const::kMsgInternalAdminIndex, checkout_const::kInternalAdminView);
    // One key on the first column; the search leaves the index positioned on the match, which
    // ZKNAV_CURRENT below then reads without moving on.
    ZKINDEXKEY search{};
    search.column = 1;
    search.type = ZKTYPE_TEXT;
    search.value.text = checkout_const::kGlobalProfileKey;
    StatusThrowZK(ZKIndexKeySearch(profile.index, 1, &search, 0, nullptr),
                  checkout_const::kMsgNoGlobalProfile, checkout_const::kGlobalProfileKey);
    uint32_t noteId = 0;
    StatusThrowZK(ZKIndexNavigate(profile.index, ZKNAV_CURRENT, 0, &noteId, nullptr),
                  checkout_const::kMsgNoGlobalProfile, checkout_const::kGlobalProfileKey);
    StatusThrowZK(ZKDocumentOpen(hCheckoutDb, noteId, 0, &profile.document),
                  checkout_const::kMsgNoGlobalProfile, checkout_const::kGlobalProfileKey);
    // The index is no longer needed once the profile document is open; its handle is zeroed for
    // the destructor's sake.
    ZKIndexClose(profile.index);
    profile.index = 0;
    FetchTextItemOrRaise(profile.document, "BinderDBReplicaID", binderDbReplicaId,
                         sizeof binderDbReplicaId, MSG_CANNOT_GET_FIELD);
    FetchTextItemOrRaise(profile.document, "LibraryReplicaId", libraryReplicaId,
                         sizeof libraryReplicaId, MSG_CANNOT_GET_FIELD);
    RepIdFromString(&binderDbReplicaIdBin, binderDbReplicaId);
}

// Spreads the lockStatus already decided to two places: the library's checkout document, written
// directly if it is found and by a follow-up otherwise, and the working copy, which gets a
// follow-up in both cases. The result is 1 whenever it returns; failures leave as exceptions.
int32_t TransCheckout::UpdateLockStatus() {
    UnidFromString(provisionalWipUnid, provisionalWipUnidText);
    uint32_t checkoutDoc[4] = {};
    UnidFromString(checkoutDoc, checkoutDocUnid);

    // The library lives on the master's home server, named by its common name.
    char commonName[ZKMAXLEN_SERVER_NAME] = "";
    CheckoutCommonName(homeServer, commonName, sizeof commonName);
    // The common name is empty for a name such as "CN=/O=Test" or for one too long for the buffer.
    // The update stops before any database is opened, because the library's server is then
    // unknown.
    if (commonName[0] == '\0') {
        WriteStatusWithInfo(checkout_const::kMsgLockUpdateFailed, homeServer, 1);
        throw MessageFailure{checkout_const::kMsgLockUpdateFailed};
    }
    {
        CheckoutOpenHandles library;
        StatusThrowZK(ZKDatabaseOpen(commonName, homeLibraryPath, 0, &library.database),
                      checkout_const::kMsgLockUpdateFailed, homeLibraryPath);
        SetStrictBindingOff(library.database);
        const uint32_t noteId = ZKDocumentLocateByUnid(library.database, checkoutDoc);
        if (noteId != 0) {
            StatusThrowZK(ZKDocumentOpen(library.database, noteId, 0, &library.document),
                          checkout_const::kMsgLockUpdateFailed,
                          "An error occurred opening the document");
            StatusThrowZK(PutTextItem(library.document, "LockStatus", lockStatus),
                          checkout_const::kMsgLockUpdateFailed, "LockStatus");
            // The close is what commits the new status, so its result is checked. The handle is
            // zeroed before that check, since a throw would otherwise make the destructor close
            // the document again.
            const ZKSTATUS closed = ZKDocumentClose(library.document, ZKDOCWRITEF_FORCE_COMMIT);
            library.document = 0;
            StatusThrowZK(closed, checkout_const::kMsgLockUpdateFailed,
                          "An error occurred closing the document or database");
        } else {
            // The library this server holds lacks it: the library's own server updates it.
            GenerateLockTrans(homeLibraryServer, libraryReplicaId, checkoutDocUnid, "");
        }
    }
    // Lock status "2" (rejected) or "3" (conflict) leaves the working copy provisional, "1"; a
    // granted checkout with "0" sends "0".
    const bool provisional = std::strcmp(lockStatus, "2") == 0 || std::strcmp(lockStatus, "3") == 0;
    GenerateLockTrans(checkoutServer, targetReplicaId, provisionalWipUnidText,
                      provisional ? "1" : "0");
    return 1;
}

// Serves both targets: the replica id and UNID say which document the receiving server is to
// change. The library's request passes an empty `provisional`, as that flag concerns the working
// copy.
int32_t TransCheckout::GenerateLockTrans(const char *server, const char *replicaIdText,
                                         const char *unidText, const char *provisional) {
    CheckoutFollowUp lockUpdate(hTransDb, checkout_const::kMsgLockTransFailed);
    lockUpdate.start(server, "UpdateLockStatus");
    lockUpdate.put("LockReplicaId", replicaIdText);
    lockUpdate.put("LockDocUNID", unidText);
    lockUpdate.put("LockAuthors", checkout_const::kLockAuthors);
    lockUpdate.put("LockStatus", lockStatus);
    lockUpdate.put("IsProvisional", provisional);
    lockUpdate.commit();
    return 1;
}

// Queues the change instead of making it: the working copy is the child and the master the parent,
// both in the target database.
int32_t TransCheckout::UpdateWIPParent() {
    GenerateMakeResponse(targetReplicaId, provisionalWipUnidText, masterUnidText);
    return 1;
}

void TransCheckout::GenerateMakeResponse(const char *replicaIdText, const char *childUnidText,
                                         const char *parentUnidText) {
    CheckoutFollowUp makeResponse(hTransDb, checkout_const::kMsgMakeResponseFailed);
    makeResponse.start(checkoutServer, "MakeResponse");
    makeResponse.put("TargetReplicaId", replicaIdText);
    makeResponse.put("ChildUNID", childUnidText);
    makeResponse.put("ParentUNID", parentUnidText);
    makeResponse.commit();
}
