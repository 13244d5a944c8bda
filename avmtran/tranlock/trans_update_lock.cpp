// The lock status update: a server's follow-up of a checkout, applied to one document here.
#include "tranlock/trans_update_lock.h"

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdocument.h"

namespace {

// Carries one lock status request into the document it names. The constructor copies the request's
// items into fixed buffers. Process then checks where the request came from, and
// updateLockedDocument finds the database by replica id and the document by UNID, writes the
// items, saves and closes. The two target handles live in Process and are passed by reference, so
// a failure at any step lets Process close what is still open. For that to work, a handle must be
// zero whenever it has been closed or given up for closing.
constexpr int32_t kLockMsgCannotOpenDb = 29;
constexpr int32_t kLockMsgRefused = 37;
constexpr int32_t kLockMsgUpdateFailed = 54;
constexpr const char *kLockCloseDetail = "An error occurred closing the document or database";

// Lock updates come from servers only: the request must have been saved last (and so signed) by
// a server acting for itself, not a request a person saved or a server carried for a person.
void requireLockServerOrigin(const AddinTransMgmt &trans) {
    // Either test failing is enough for message 37. With the server flag set, a requester that is
    // a user and a last updater that is a server still fail, because the names differ.
    if (trans.lastUpdaterIsServer == 0 || !NamesMatch(trans.requester, trans.lastUpdater)) {
        throw MessageFailure{kLockMsgRefused};
    }
}

}  // namespace

TransUpdateLock::TransUpdateLock() = default;

TransUpdateLock::TransUpdateLock(ZKHANDLE database, uint32_t noteId, ZKHANDLE document)
    : AddinTransMgmt(database, noteId, document) {
    TransUpdateLockInit();
    // The first item that cannot be read ends the sequence, and the buffers after it stay empty as
    // the init call left them. The exception stops here, so the object still exists and
    // constructionFailed marks it as incomplete.
    try {
        FetchTextItemOrRaise(hDoc, "LockReplicaId", lockReplicaId, sizeof lockReplicaId,
                             MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "LockDocUNID", lockDocUnid, sizeof lockDocUnid,
                             MSG_CANNOT_GET_FIELD);
        // Reading this item makes it mandatory: a request without it fails here, although nothing
        // later uses the value.
        FetchTextItemOrRaise(hDoc, "LockAuthors", lockAuthors, sizeof lockAuthors,
                             MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "LockStatus", lockStatusValue, sizeof lockStatusValue,
                             MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "IsProvisional", isProvisional, sizeof isProvisional,
                             MSG_CANNOT_GET_FIELD);
    } catch (const LibraryFailure &failure) {
        LogTransFail(failure.status);
        constructionFailed = 1;
    }
}

TransUpdateLock::~TransUpdateLock() = default;

void TransUpdateLock::TransUpdateLockInit() {
    lockReplicaId[0] = '\0';
    lockDocUnid[0] = '\0';
    lockAuthors[0] = '\0';
    lockStatusValue[0] = '\0';
    isProvisional[0] = '\0';
}

int32_t TransUpdateLock::OpenProfileFromReplicaId(const char *followupReplicaIdText,
                                                  ZKHANDLE *database) {
    *database = 0;
    char server[ZKMAXLEN_FILEPATH] = "";
    char path[ZKMAXLEN_FILEPATH] = "";
    ZKDATETIME replicaId{};
    // Starting from "not found" lets an id that does not parse skip both the search and the open,
    // and end in the same message 29, with an empty path.
    uint32_t status = ZKFAIL_NOT_FOUND;
    if (RepIdFromString(&replicaId, followupReplicaIdText) != 0) {
        status = ZKDatabaseLocateByReplicaid("", nullptr, &replicaId, ZKDBSEARCHF_NO_CATALOG,
                                             server, path);
    }
    // The path is only filled by a successful search, so the open depends on it.
    if (status == 0) status = ZKDatabaseOpen("", path, 0, database);
    if (status != 0) {
        WriteStatusWithInfo(kLockMsgCannotOpenDb, path, 1);
        return 0;
    }
    const uint32_t strictBinding = 0;
    ZKDatabaseSetProperty(*database, ZKDATABASE_STRICT_BIND, &strictBinding);
    return 1;
}

void TransUpdateLock::updateLockedDocument(ZKHANDLE &lockDb, ZKHANDLE &lockDoc) {
    uint32_t unid[4] = {};
    // The parser returns 0 for bad text while StatusThrowId raises on a nonzero value, hence the
    // inversion. Parsing comes before any database is opened, so bad text leaves both handles at
    // 0.
    StatusThrowId(UnidFromString(unid, lockDocUnid) == 0 ? 1 : 0, kLockMsgUpdateFailed);
    if (OpenProfileFromReplicaId(lockReplicaId, &lockDb) == 0) {
        // The request ends with message 54 here; message 29 has only been shown by the call above.
        // The handle is zeroed so that the release step in Process does not close it again.
        if (lockDb != 0) ZKDatabaseClose(lockDb, 0);
        lockDb = 0;
        StatusThrowId(1, kLockMsgUpdateFailed);
    }
    // A note id of 0 means that the database has no document with this UNID.
    const uint32_t lockNoteId = ZKDocumentLocateByUnid(lockDb, unid);
    if (lockNoteId == 0) {
        ZKDatabaseClose(lockDb, 0);
        lockDb = 0;
        StatusThrowId(1, kLockMsgUpdateFailed);
    }
    StatusThrowZK(ZKDocumentOpen(lockDb, lockNoteId, 0, &lockDoc), kLockMsgUpdateFailed,
                  "An error occurred opening the document");
    StatusThrowZK(PutTextItem(lockDoc, "LockStatus", lockStatusValue), MSG_SETTING_FIELD_FAILED,
                  "LockStatus");
    // A document without IsProvisional never gets one.
    char existing[2] = "";
    uint32_t length = sizeof existing;
    uint32_t wanted = ZKTYPE_TEXT;
    const uint32_t read =
        ZKItemFetch(lockDoc, "IsProvisional", nullptr, &length, &wanted, existing);
    // Only the "no such item" status skips the write; any other result counts as the item being
    // there. The request's value is then written even when it is empty, so "1" in the document can
    // become "".
    if (read != ZKFAIL_INVALID_ITEM) {
        StatusThrowZK(PutTextItem(lockDoc, "IsProvisional", isProvisional),
                      MSG_SETTING_FIELD_FAILED, "IsProvisional");
    }
    StatusThrowZK(ZKDocumentSave(lockDoc, ZKDOCWRITEF_FORCE_OVERWRITE), kLockMsgUpdateFailed,
                  kLockCloseDetail);
    // The handle is zeroed before the close is attempted. If the close reports a failure, the
    // release step in Process then finds 0 and does not close the same handle a second time. The
    // database below is handled the same way.
    const ZKHANDLE closing = lockDoc;
    lockDoc = 0;
    StatusThrowZK(ZKDocumentClose(closing, ZKDOCWRITEF_FORCE_COMMIT), kLockMsgUpdateFailed,
                  kLockCloseDetail);
    const ZKHANDLE closingDb = lockDb;
    lockDb = 0;
    StatusThrowZK(ZKDatabaseClose(closingDb, 0), kLockMsgUpdateFailed, kLockCloseDetail);
}

int32_t TransUpdateLock::Process() {
    ZKHANDLE lockDb = 0;
    ZKHANDLE lockDoc = 0;
    // A failure leaves nothing of the target changed: the document goes unsaved.
    const auto release = [&] {
        // The document goes first, as it belongs to the database closed after it. Zeroing both
        // makes a second call harmless.
        if (lockDoc != 0) ZKDocumentClose(lockDoc, ZKDOCWRITEF_DISCARD_CHANGES);
        if (lockDb != 0) ZKDatabaseClose(lockDb, 0);
        lockDoc = 0;
        lockDb = 0;
    };
    // No forwarding: the update belongs to the server IntendedServer names.
    const int32_t done = RecordFailures([&] {
        // The handles are released before the exception travels on to RecordFailures, which needs
        // it to record the failure on the request.
        try {
            CheckSecurity();
            requireLockServerOrigin(*this);
            updateLockedDocument(lockDb, lockDoc);
        } catch (...) {
            release();
            throw;
        }
    });
    // Success is logged only after the save and both closes have gone through, since a failed
    // close also raises and ends up here as 0.
    if (done == 0) return 0;
    LogTransSuccess();
    return 1;
}

AVMTRAN_REGISTER_TRANS(UpdateLockStatus, TransUpdateLock);
