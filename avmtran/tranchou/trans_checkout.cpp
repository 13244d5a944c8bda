// The checkout transaction: reading the request, opening the master, and the road of one
// checkout through Process.
#include "tranchou/trans_checkout.h"

#include <cstring>
#include <string>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "avutil/text_utils.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "tranchou/checkout_constants.h"
#include "tranchou/checkout_items.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdesign.h"
#include "zkdocument.h"
#include "zkindex.h"
#include "zkuser.h"

// Carries out one checkout request from reading it to recording its outcome. The constructor reads
// the request's items, opens the file cabinet and finds the master; a failure there is caught and
// recorded at once. Process then checks that the request is genuine and allowed, lets it be
// forwarded, and otherwise has decideCheckout run the steps of the checkout in order. The steps
// share the object's fields, above all hCheckoutDb and hMasterDoc, which stay open until the
// destructor closes them.
AVMTRAN_REGISTER_TRANS(Checkout, TransCheckout);

namespace {

// Closes the lookup index on every path.
struct CheckoutLookupIndex {
    // 0 means no index is open, and the destructor then closes nothing.
    ZKHANDLE index = 0;
    CheckoutLookupIndex() = default;
    // Copying is ruled out because two copies would close the same handle twice.
    CheckoutLookupIndex(const CheckoutLookupIndex &) = delete;
    CheckoutLookupIndex &operator=(const CheckoutLookupIndex &) = delete;
    ~CheckoutLookupIndex() {
        if (index != 0) ZKIndexClose(index);
    }
};

// Lets recordConstructionFailure handle three exception types through one kind and one code. The
// type is local to this file, so the kind is passed as an int.
enum class CheckoutFailureKind { Library, Message, Platform };

}  // namespace

TransCheckout::TransCheckout() = default;

TransCheckout::TransCheckout(ZKHANDLE database, uint32_t note, ZKHANDLE document,
                             const char *thisServer)
    : AddinTransMgmt(database, note, document) {
    // Must come first: the failure path below tests hCheckoutDb and the destructor tests both
    // handles, so they have to be 0 before anything can fail.
    TransCheckoutInit();
    CopyCheckoutText(serverName, sizeof serverName, thisServer);
    // The listed failures are caught here because an exception leaving a constructor skips the
    // destructor, and handles opened so far would stay open.
    try {
        // The order is fixed: the database is located by the replica id read here, and the master
        // is searched in that database with the object kind and id read here.
        readRequestItems();
        openCheckoutDatabase();
        openMasterDocument();
    } catch (const LibraryFailure &failure) {
        recordConstructionFailure(static_cast<int>(CheckoutFailureKind::Library), failure.status);
    } catch (const MessageFailure &failure) {
        // The message id travels as an unsigned code and is cast back before it is logged.
        recordConstructionFailure(static_cast<int>(CheckoutFailureKind::Message),
                                  static_cast<uint32_t>(failure.id));
    } catch (const PlatformFailure &failure) {
        recordConstructionFailure(static_cast<int>(CheckoutFailureKind::Platform), failure.status);
    }
}

// The master's changes are stored where they are made (the lock, the activity log); what a
// failure left unstored in it is dropped, never stored half-way.
TransCheckout::~TransCheckout() {
    // The document is closed before the database it belongs to.
    if (hMasterDoc != 0) ZKDocumentClose(hMasterDoc, ZKDOCWRITEF_DISCARD_CHANGES);
    if (hCheckoutDb != 0) ZKDatabaseClose(hCheckoutDb, 0);
}

void TransCheckout::TransCheckoutInit() {
    // An empty first character is enough for text that is read up to its terminator. If reading
    // stops half-way, the fields listed here that were not reached are empty texts, not leftover
    // memory.
    for (char *text : {objectType,
                       targetReplicaId,
                       emailStatus,
                       emailAddress,
                       homeLibraryServer,
                       checkoutDocUnid,
                       checkoutServer,
                       provisionalWipUnidText,
                       currentDocVerType,
                       currentDocUnid,
                       docId,
                       binderId,
                       title,
                       masterUnidText,
                       libraryReplicaId,
                       profileChanged,
                       contentChanged,
                       accessChanged,
                       binderDbReplicaId,
                       rejectionUnidText,
                       conflictUnidText,
                       checkoutDbPath}) {
        text[0] = '\0';
    }
    // A status that stands for no outcome yet: SendEMail knows "0", "2" and "3" and raises a
    // failure for anything else.
    std::strcpy(lockStatus, "4");
    checkoutStatus = 0;
    reasonId = 0;
    hMasterDoc = 0;
    hCheckoutDb = 0;
    entriesIsList = 0;
    entries = nullptr;
}

void TransCheckout::readRequestItems() {
    // The first required item that cannot be read ends the reading by an exception, and its name
    // appears in the log line.
    FetchTextItemOrRaise(hDoc, "ObjectType", objectType, sizeof objectType, MSG_CANNOT_GET_FIELD);
    FetchTextItemOrRaise(hDoc, "TargetReplicaId", targetReplicaId, sizeof targetReplicaId,
                         MSG_CANNOT_GET_FIELD);
    FetchTextItemOrRaise(hDoc, "CheckoutServer", checkoutServer, sizeof checkoutServer,
                         MSG_CANNOT_GET_FIELD);
    FetchTextItemOrRaise(hDoc, "ProvisionalWIPUNID", provisionalWipUnidText,
                         sizeof provisionalWipUnidText, MSG_CANNOT_GET_FIELD);
    // Only "1" asks for mail: any other value, however long, asks for none.
    std::string mailWanted;
    // The value is free, but the item is not optional: if it cannot be read, the request fails
    // like any other with a missing field.
    StatusThrowZK(FetchTextItem(hDoc, "EMailStatus", mailWanted), MSG_CANNOT_GET_FIELD,
                  "EMailStatus");
    CopyCheckoutText(emailStatus, sizeof emailStatus, mailWanted.c_str());
    FetchTextItemOrRaise(hDoc, "EMailAddress", emailAddress, sizeof emailAddress,
                         MSG_CANNOT_GET_FIELD);
    FetchTextItemOrRaise(hDoc, "HomeLibraryServer", homeLibraryServer, sizeof homeLibraryServer,
                         MSG_CANNOT_GET_FIELD);
    FetchTextItemOrRaise(hDoc, "CheckoutDocUNID", checkoutDocUnid, sizeof checkoutDocUnid,
                         MSG_CANNOT_GET_FIELD);
    FetchCheckoutDatetime(hDoc, "LastModDate", &lastModDate);
    FetchCheckoutDatetime(hDoc, "LastModAccess", &lastModAccess);
    FetchCheckoutDatetime(hDoc, "LastModProfile", &lastModProfile);
    FetchCheckoutDatetime(hDoc, "LastModContent", &lastModContent);
    FetchTextItemOrRaise(hDoc, "CurrentDocUNID", currentDocUnid, sizeof currentDocUnid,
                         MSG_CANNOT_GET_FIELD);
    FetchCheckoutNumber(hDoc, "CurrentDocVersion", &currentDocVersion);

    // At this point every type other than "Document" is treated as a binder. The type itself is
    // judged at the end, so "Folder" without a BinderID fails on the missing field and "Folder"
    // with one fails as an unknown type.
    const bool isDocument = StringCompareNoCase(objectType, "Document") == 0;
    if (isDocument) {
        FetchTextItemOrRaise(hDoc, "DocID", docId, sizeof docId, MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "CURRENTDOCVERTYPE", currentDocVerType, sizeof currentDocVerType,
                             MSG_CANNOT_GET_FIELD);
    } else {
        FetchTextItemOrRaise(hDoc, "BinderID", binderId, sizeof binderId, MSG_CANNOT_GET_FIELD);
        currentDocVerType[0] = '\0';
    }
    // Optional: a request that has them keeps them, one without them goes on.
    FetchTextItem(hDoc, "IsForwarded", isForwarded, sizeof isForwarded);
    FetchTextItem(hDoc, "LastUpdatedBy", lastUpdatedBy, sizeof lastUpdatedBy);
    // The working copy's UNID is needed as soon as a conflict document names it as its parent.
    UnidFromString(provisionalWipUnid, provisionalWipUnidText);

    if (isDocument) {
        // 1 stands for a document and 2 for a binder; openMasterDocument picks the view and the
        // key by this number.
        objectKind = 1;
    } else if (StringCompareNoCase(objectType, "Binder") == 0) {
        objectKind = 2;
    } else {
        throw MessageFailure{checkout_const::kMsgUnknownObjectType};
    }
}

void TransCheckout::openCheckoutDatabase() {
    // A replica id that is not 16 hexadecimal digits names no database: it is never guessed at.
    if (RepIdFromString(&targetReplicaIdBin, targetReplicaId) == 0) {
        StatusThrowZK(ZKFAIL_INVALID_DATABASE, MSG_CANNOT_GET_FIELD, "TargetReplicaId");
    }
    char foundServer[ZKMAXLEN_SERVER_NAME] = "";
    char path[ZKMAXLEN_FILEPATH + 1] = "";
    // The call fills path, which the open below uses. When no database is found, path is expected
    // to be still empty, so the log line ends after the message.
    StatusThrowZK(ZKDatabaseLocateByReplicaid("", nullptr, &targetReplicaIdBin,
                                              ZKDBSEARCHF_NO_CATALOG, foundServer, path),
                  checkout_const::kMsgCannotOpenCheckoutDb, path);
    StatusThrowZK(ZKDatabaseOpen("", path, 0, &hCheckoutDb),
                  checkout_const::kMsgCannotOpenCheckoutDb, path);
    // Kept beyond this method because SendEMail passes the path to RunAgent.
    CopyCheckoutText(checkoutDbPath, sizeof checkoutDbPath, path);
    SetStrictBindingOff(hCheckoutDb);
}

void TransCheckout::openMasterDocument() {
    // Both choices hang on the same objectKind, so the key always belongs to the view it is
    // searched in.
    const char *viewName = objectKind == 1 ? "DocLookup" : "BinderLookup";
    const char *key = objectKind == 1 ? docId : binderId;
    {
        // The inner block ends the index's life before the title is read, and a failure inside it
        // closes the index too.
        CheckoutLookupIndex lookup;
        StatusThrowZK(ZKIndexOpen(hCheckoutDb, &lookup.index),
                      checkout_const::kMsgCannotOpenCheckoutIndex, viewName);
        // Stored in the object, since SendEMail later builds its link with this view.
        lookupViewId = ZKViewLocateByName(hCheckoutDb, viewName);
        // This lookup reports a missing view by returning 0, not by a status, so the failure has
        // to be raised by hand.
        if (lookupViewId == 0) throw LibraryFailure{ZKFAIL_NOT_FOUND};
        StatusThrowZK(ZKIndexOpenViewFolder(lookup.index, 0, lookupViewId, 0),
                      checkout_const::kMsgCannotOpenCheckoutIndex, viewName);
        ZKINDEXKEY search{};
        // The key is compared as text with the first column of the view.
        search.column = 1;
        search.type = ZKTYPE_TEXT;
        search.value.text = key;
        StatusThrowZK(ZKIndexKeySearch(lookup.index, 1, &search, 0, nullptr),
                      checkout_const::kMsgCheckoutTargetMissing, viewName);
        uint32_t masterNoteId = 0;
        // The key search has placed the index on the entry found; ZKNAV_CURRENT reads that entry
        // without moving on.
        StatusThrowZK(ZKIndexNavigate(lookup.index, ZKNAV_CURRENT, 0, &masterNoteId, nullptr),
                      checkout_const::kMsgCheckoutTargetMissing, viewName);
        StatusThrowZK(ZKDocumentOpen(hCheckoutDb, masterNoteId, 0, &hMasterDoc),
                      checkout_const::kMsgCheckoutTargetMissing,
                      checkout_const::kOpeningDocumentDetail);
    }
    // The title comes from the stored master, not from the request, and is the one shown in the
    // notice.
    FetchTextItemOrRaise(hMasterDoc, "Title", title, sizeof title, MSG_CANNOT_GET_FIELD);
}

// A request that could not be read is answered with a rejection document only once the request
// is known to be genuine and its requester may write into the file cabinet; anything else is
// only recorded. The outcome is then signed, so a retryable failure is taken up again by the
// retry pass.
void TransCheckout::recordConstructionFailure(int kind, uint32_t code) {
    constructionFailed = 1;
    try {
        // If this check or the next one fails, its own failure is logged and the original one is
        // dropped, so a refused request does not learn what was wrong with its contents.
        CheckSecurity();
        // Without an open cabinet there are no rights to check, so a request that failed earlier
        // gets past this line.
        if (hCheckoutDb != 0) CheckRequesterRights(kCheckoutAccessLevel, hCheckoutDb);
    } catch (const LibraryFailure &failure) {
        LogTransFail(failure.status);
        return;
    } catch (const MessageFailure &failure) {
        LogTransFail(failure.id);
        return;
    } catch (const PlatformFailure &failure) {
        LogTransFail(failure.status);
        return;
    }
    GenerateConstructorRejection();
    // The cast in each branch restores the type the code had in its exception, because
    // LogTransFail is called with a different argument type for each kind of failure.
    switch (static_cast<CheckoutFailureKind>(kind)) {
        case CheckoutFailureKind::Library:
            LogTransFail(code);
            break;
        case CheckoutFailureKind::Message:
            LogTransFail(static_cast<int32_t>(code));
            break;
        case CheckoutFailureKind::Platform:
            LogTransFail(static_cast<uint16_t>(code));
            break;
    }
}

// Returns 1 when the checkout was carried out or the request was forwarded, and 0 when a failure
// was recorded.
int32_t TransCheckout::Process() {
    // Until the request is known to be genuine, allowed and meant for this server, a failure is
    // only recorded: no document is written for it.
    const int32_t admitted = RecordFailures([&] {
        // Identity comes before rights: the requester's access means nothing until the request is
        // known to be his.
        CheckSecurity();
        CheckRequesterRights(kCheckoutAccessLevel, hCheckoutDb);
    });
    if (admitted == 0) return 0;
    int32_t forwarded = 0;
    if (RecordFailures([&] { forwarded = ForwardTransaction(hCheckoutDb); }) == 0) return 0;
    // A forwarded request is finished here; deciding it as well would lock the master on this
    // server too.
    if (forwarded != 0) return 1;

    try {
        decideCheckout();
        return 1;
    } catch (const LibraryFailure &failure) {
        // A rejection document that cannot be written costs just a log line. The failure that led
        // here is still recorded below, and the same holds for the other two branches.
        if (GenerateRejection() == 0) WriteStatus(checkout_const::kMsgNoRejectionDocument, 1);
        LogTransFail(failure.status);
    } catch (const MessageFailure &failure) {
        if (GenerateRejection() == 0) WriteStatus(checkout_const::kMsgNoRejectionDocument, 1);
        LogTransFail(failure.id);
    } catch (const PlatformFailure &failure) {
        if (GenerateRejection() == 0) WriteStatus(checkout_const::kMsgNoRejectionDocument, 1);
        LogTransFail(failure.status);
    }
    return 0;
}

// The steps depend on their order. The binder database's replica id is needed by conflict and
// rejection links, and success is logged last, so a failure that escapes an earlier step reaches
// Process and is recorded as such.
void TransCheckout::decideCheckout() {
    SetBinderDbReplicaId();
    Checkout();
    UpdateLockStatus();
    UpdateWIPParent();
    // SendEMail catches library failures while it builds the notice, so these do not undo a
    // checkout already made.
    if (std::strcmp(emailStatus, "1") == 0) SendEMail();
    UpdateActivityLog();
    LogTransSuccess();
}

void TransCheckout::UpdateActivityLog() {
    char abbreviated[ZKMAXLEN_USER_NAME] = "";
    // If the name cannot be abbreviated, the full name is logged, so the entry does not lose its
    // user.
    if (ZKUserConvertName(ZKUSERCONVERT_ABBREVIATE, requester, nullptr, abbreviated, nullptr) !=
        0) {
        CopyCheckoutText(abbreviated, sizeof abbreviated, requester);
    }
    // For Alice the entry ends in "Checked out by Alice/Test".
    const std::string entry = std::string(MessageText(167)) + abbreviated;
    MsgBufferInit();
    LoadMsgBuffer(entry.c_str());
    // LogEntries is given the text through this field, which merely points into msgBuffer; it is
    // cleared afterwards so that no later call logs the same text again.
    entries = msgBuffer;
    LogEntries(hMasterDoc);
    entries = nullptr;
}
