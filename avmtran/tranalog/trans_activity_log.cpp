// The activity-log transaction: entries appended to a binder's log under the binder's lock.
#include "tranalog/trans_activity_log.h"

#include <cstring>
#include <string>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "vantra/vacl.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdesign.h"
#include "zkdocument.h"
#include "zkindex.h"
#include "zkvalues.h"

namespace {

constexpr int32_t kBinderMsgUpdateError = 16;
constexpr int32_t kBinderMsgCannotSave = 61;
constexpr int32_t kBinderMsgLogNotUpdated = 72;
constexpr int32_t kBinderMsgCannotOpenDb = 73;
constexpr int32_t kBinderMsgCannotOpenIndex = 74;
constexpr int32_t kBinderMsgNoBinder = 75;
constexpr int32_t kBinderMsgLocked = 76;
constexpr int32_t kBinderMsgCannotUnlock = 111;
constexpr const char *kBinderLookupView = "(BinderLookup)";
constexpr const char *kBinderLockUser = "CheckOutUser";
constexpr const char *kBinderLockTime = "CheckOutDateTime";
// The request whose entries go in while the binder is locked: marks the lock as an activity-log
// lock of this server, never a checkout.
constexpr const char *kBinderLockRequest = "ActivityLogLockUNID";
// The last request whose entries went in, saved with them: a request carried out again after
// the task was stopped short (killed before it recorded its outcome) adds nothing twice.
constexpr const char *kBinderLoggedRequest = "ActivityLogLastUNID";
constexpr const char *kBinderSaveDetail = "BINDERDOC";
constexpr const char *kBinderOpenDetail = "An error occurred opening the document";

// Closes the look-up index on every path.
struct ActivityLogLookup {
    ZKHANDLE index = 0;
    ~ActivityLogLookup() {
        if (index != 0) ZKIndexClose(index);
    }
};

// The binder's CheckOutUser ("" when it has none or it cannot be read).
std::string binderLockHolder(ZKHANDLE binder) {
    std::string holder;
    if (FetchTextItem(binder, kBinderLockUser, holder) != 0) holder.clear();
    return holder;
}

// Deletes the item; one that is gone already counts as deleted.
void deleteBinderLockItem(ZKHANDLE binder, const char *item) {
    const ZKSTATUS status = ZKItemDelete(binder, item);
    StatusThrowZK(status == ZKFAIL_INVALID_ITEM ? 0 : status, kBinderMsgCannotSave, item);
}

}  // namespace

TransActivityLog::TransActivityLog() = default;

TransActivityLog::TransActivityLog(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                                   const char *thisServer)
    : AddinTransMgmt(database, noteId, document) {
    TransActivityLogInit();
    entries = nullptr;
    entriesIsList = 1;
    const std::size_t nameLength = thisServer != nullptr ? std::strlen(thisServer) : 0;
    if (nameLength < sizeof lockOwner) {
        std::memcpy(lockOwner, thisServer != nullptr ? thisServer : "", nameLength + 1);
        std::memcpy(serverName, lockOwner, nameLength + 1);
    }
    try {
        FetchTextItemOrRaise(hDoc, "TargetReplicaId", binderReplicaId, sizeof binderReplicaId,
                             MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "ObjectType", logObjectType, sizeof logObjectType,
                             MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "ID", binderDocId, sizeof binderDocId, MSG_CANNOT_GET_FIELD);
        // The whole list, whatever its size: it is copied out of the document as delivered.
        StatusThrowZK(ZKItemGetInfo(hDoc, "Entries", nullptr, nullptr, nullptr),
                      MSG_CANNOT_GET_FIELD, "Entries");
        uint32_t length = 0;
        uint32_t wanted = ZKTYPE_TEXT_LIST;
        const void *list = nullptr;
        StatusThrowZK(ZKItemGetPointer(hDoc, "Entries", nullptr, &length, &wanted, &list),
                      MSG_CANNOT_GET_FIELD, "Entries");
        const auto *bytes = static_cast<const unsigned char *>(list);
        entryList_.assign(bytes, bytes + length);
        entries = entryList_.data();
        FetchTextItem(hDoc, "IsForwarded", isForwarded, sizeof isForwarded);
        FetchTextItem(hDoc, "LastUpdatedBy", lastUpdatedBy, sizeof lastUpdatedBy);
        // A name that does not fit is no owner a lock could be told by.
        StatusThrowZK(lockOwner[0] == '\0' ? ZKFAIL_OVERFLOW : 0, MSG_CANNOT_VERIFY_SERVER,
                      thisServer);
    } catch (const LibraryFailure &failure) {
        LogTransFail(failure.status);
        constructionFailed = 1;
    }
}

TransActivityLog::~TransActivityLog() {
    if (hBinderDoc != 0) ZKDocumentClose(hBinderDoc, ZKDOCWRITEF_DISCARD_CHANGES);
    if (hBinderDb != 0) ZKDatabaseClose(hBinderDb, 0);
    entries = nullptr;
}

void TransActivityLog::TransActivityLogInit() {
    binderReplicaId[0] = '\0';
    logObjectType[0] = '\0';
    binderDocId[0] = '\0';
    lockOwner[0] = '\0';
}

ZKHANDLE TransActivityLog::OpenBinderFromReplicaId(const char *followupReplicaIdText,
                                                   ZKHANDLE *database) {
    ActivityLogLookup lookup;
    try {
        char server[ZKMAXLEN_FILEPATH] = "";
        char path[ZKMAXLEN_FILEPATH] = "";
        ZKDATETIME replicaId{};
        const uint32_t located =
            RepIdFromString(&replicaId, followupReplicaIdText) == 0
                ? ZKFAIL_NOT_FOUND
                : ZKDatabaseLocateByReplicaid("", nullptr, &replicaId, ZKDBSEARCHF_NO_CATALOG,
                                              server, path);
        StatusThrowZK(located, kBinderMsgCannotOpenDb, path);
        StatusThrowZK(ZKDatabaseOpen("", path, 0, database), kBinderMsgCannotOpenDb, path);
        const uint32_t strictBinding = 0;
        ZKDatabaseSetProperty(*database, ZKDATABASE_STRICT_BIND, &strictBinding);

        StatusThrowZK(ZKIndexOpen(*database, &lookup.index), kBinderMsgCannotOpenIndex, path);
        const uint32_t view = ZKViewLocateByName(*database, kBinderLookupView);
        if (view == 0) throw MessageFailure{kBinderMsgCannotOpenIndex};
        StatusThrowZK(ZKIndexOpenViewFolder(lookup.index, 0, view, ZKOPENVIEWF_FORCE_REBUILD),
                      kBinderMsgCannotOpenIndex, kBinderOpenDetail);
        ZKINDEXKEY key{};
        key.column = 1;
        key.type = ZKTYPE_TEXT;
        key.value.text = binderDocId;
        uint32_t matches = 0;
        StatusThrowZK(ZKIndexKeySearch(lookup.index, 1, &key, 0, &matches), kBinderMsgNoBinder,
                      binderDocId);
        uint32_t binderNoteId = 0;
        StatusThrowZK(ZKIndexNavigate(lookup.index, ZKNAV_CURRENT, 0, &binderNoteId, nullptr),
                      kBinderMsgNoBinder, binderDocId);
        ZKHANDLE binder = 0;
        StatusThrowZK(ZKDocumentOpen(*database, binderNoteId, 0, &binder), kBinderMsgNoBinder,
                      kBinderOpenDetail);
        return binder;
    } catch (const LibraryFailure &) {
    } catch (const MessageFailure &) {
    } catch (const PlatformFailure &) {
    }
    return 0;
}

std::string TransActivityLog::RequestUnidText() const {
    uint32_t unid[4] = {};
    StatusThrowZK(ZKDocumentGetProperty(hDoc, ZKDOCUMENT_UNID, unid), MSG_CANNOT_GET_FIELD,
                  "UNID");
    char text[33] = "";
    StringFromUnid(text, unid);
    return text;
}

bool TransActivityLog::LeftByThisTask() {
    // The task is alone on its server and carries out one request at a time: an activity-log
    // lock in this server's name when a request begins is one that a run stopped short left.
    return ZKItemGetInfo(hBinderDoc, kBinderLockRequest, nullptr, nullptr, nullptr) == 0 &&
           NamesMatch(binderLockHolder(hBinderDoc).c_str(), lockOwner);
}

int32_t TransActivityLog::LockBinder() {
    const bool lockedAlready =
        !binderLockHolder(hBinderDoc).empty() ||
        ZKItemGetInfo(hBinderDoc, kBinderLockTime, nullptr, nullptr, nullptr) == 0;
    if (lockedAlready && !LeftByThisTask()) {
        WriteStatus(kBinderMsgLocked, 1);
        return 0;
    }
    StatusThrowZK(PutTextItem(hBinderDoc, kBinderLockUser, lockOwner), MSG_SETTING_FIELD_FAILED,
                  kBinderLockUser);
    StatusThrowZK(PutCurrentTimeItem(hBinderDoc, kBinderLockTime), MSG_SETTING_FIELD_FAILED,
                  kBinderLockTime);
    StatusThrowZK(PutTextItem(hBinderDoc, kBinderLockRequest, requestUnid.c_str()),
                  MSG_SETTING_FIELD_FAILED, kBinderLockRequest);
    StatusThrowZK(ZKDocumentSave(hBinderDoc, ZKDOCWRITEF_FORCE_COMMIT), kBinderMsgCannotSave,
                  kBinderSaveDetail);
    return 1;
}

void TransActivityLog::LogEntriesOnce() {
    std::string logged;
    if (FetchTextItem(hBinderDoc, kBinderLoggedRequest, logged) == 0 && logged == requestUnid) {
        return;  // saved with the entries before the run was stopped short
    }
    StatusThrowZK(PutTextItem(hBinderDoc, kBinderLoggedRequest, requestUnid.c_str()),
                  MSG_SETTING_FIELD_FAILED, kBinderLoggedRequest);
    LogEntries(hBinderDoc);
}

int32_t TransActivityLog::UnlockBinder(int32_t reopen) {
    try {
        if (reopen != 0) {
            closeBinder();
            hBinderDoc = OpenBinderFromReplicaId(binderReplicaId, &hBinderDb);
            if (hBinderDoc == 0) return 0;
            // A lock someone else took since is not this transaction's to remove.
            if (!NamesMatch(binderLockHolder(hBinderDoc).c_str(), lockOwner)) {
                closeBinder();
                return 1;
            }
        }
        deleteBinderLockItem(hBinderDoc, kBinderLockUser);
        deleteBinderLockItem(hBinderDoc, kBinderLockTime);
        deleteBinderLockItem(hBinderDoc, kBinderLockRequest);
        StatusThrowZK(ZKDocumentSave(hBinderDoc, ZKDOCWRITEF_FORCE_COMMIT), kBinderMsgCannotSave,
                      kBinderSaveDetail);
        if (reopen != 0) {
            ZKDocumentClose(hBinderDoc, ZKDOCWRITEF_DISCARD_CHANGES);
            hBinderDoc = 0;
        }
        return 1;
    } catch (const LibraryFailure &) {
    } catch (const MessageFailure &) {
    } catch (const PlatformFailure &) {
    }
    return 0;
}

void TransActivityLog::closeBinder() {
    if (hBinderDoc != 0) ZKDocumentClose(hBinderDoc, ZKDOCWRITEF_DISCARD_CHANGES);
    hBinderDoc = 0;
    if (hBinderDb != 0) ZKDatabaseClose(hBinderDb, 0);
    hBinderDb = 0;
}

int32_t TransActivityLog::Process() {
    bool lockTaken = false;
    try {
        CheckSecurity();
        requestUnid = RequestUnidText();
        hBinderDoc = OpenBinderFromReplicaId(binderReplicaId, &hBinderDb);
        if (hBinderDoc == 0) {
            closeBinder();
            LogTransFail(int32_t{kBinderMsgLogNotUpdated});
            return 0;
        }
        // The requester must be able to write the binder database (a server's own request
        // passes); the check runs before forwarding, so a refused request goes nowhere.
        CheckRequesterRights(ACL_LEVEL_AUTHOR, hBinderDb);
        if (ForwardTransaction(hBinderDb) != 0) {
            closeBinder();
            return 1;
        }
        if (LockBinder() == 0) {
            closeBinder();
            LogTransFail(int32_t{kBinderMsgLocked});
            return 0;
        }
        lockTaken = true;
        LogEntriesOnce();
        if (UnlockBinder(0) == 0) {
            // The lock must not outlive the transaction: try once more on a fresh copy.
            UnlockBinder(1);
            closeBinder();
            LogTransFail(int32_t{kBinderMsgCannotUnlock});
            return 0;
        }
        lockTaken = false;
        ZKDocumentClose(hBinderDoc, ZKDOCWRITEF_DISCARD_CHANGES);
        hBinderDoc = 0;
        const ZKHANDLE closing = hBinderDb;
        hBinderDb = 0;
        if (ZKDatabaseClose(closing, 0) != 0) {
            WriteStatusWithInfo(kBinderMsgUpdateError,
                                "An error occurred closing the document or database", 1);
            throw MessageFailure{kBinderMsgUpdateError};
        }
        LogTransSuccess();
        return 1;
    } catch (const LibraryFailure &failure) {
        if (lockTaken) UnlockBinder(1);
        closeBinder();
        LogTransFail(failure.status);
    } catch (const MessageFailure &failure) {
        if (lockTaken) UnlockBinder(1);
        closeBinder();
        LogTransFail(failure.id);
    } catch (const PlatformFailure &failure) {
        if (lockTaken) UnlockBinder(1);
        closeBinder();
        LogTransFail(failure.status);
    }
    return 0;
}

AVMTRAN_REGISTER_TRANS(LogActivity, TransActivityLog);
