// TransActivityLog: appends entries that an Archivon database asks for to a binder's activity log.
//
// The request names the binder database (TargetReplicaId), the binder (ID, its key in the view
// "(BinderLookup)") and the entries (Entries, a text list). The work belongs to the master
// server of the binder database: elsewhere the request is forwarded there. The binder is locked
// while the entries go in, with the items a checkout of the binder writes (CheckOutUser = this
// server, CheckOutDateTime = now), so that a binder checked out by a user, or locked by another
// such request, is left alone (message 76; with AllowRetry "YES" the retry pass tries again).
// Once this transaction has taken the lock it removes it again on every path.
//
// A run stopped short (the task killed) is carried out again on the next start, as its request
// is still pending: the lock names the request that holds it (ActivityLogLockUNID), so that the
// task takes over a lock of its own left behind, and the binder keeps the last request whose
// entries went in (ActivityLogLastUNID, saved with them), so that none goes in twice.
#ifndef AVMTRAN_TRANALOG_TRANS_ACTIVITY_LOG_H
#define AVMTRAN_TRANALOG_TRANS_ACTIVITY_LOG_H

#include <cstdint>
#include <string>
#include <vector>

#include "taddin/addin_trans_mgmt.h"

class TransActivityLog : public AddinTransMgmt {
public:
    TransActivityLog();
    // Reads TargetReplicaId, ObjectType, ID and Entries (a missing or over-long item is recorded,
    // message 10 shown with its name, and sets constructionFailed), then IsForwarded and
    // LastUpdatedBy when present. `thisServer` becomes the lock owner.
    TransActivityLog(ZKHANDLE database, uint32_t noteId, ZKHANDLE document, const char *thisServer);
    ~TransActivityLog() override;

    // 1 when the entries were added or the request was forwarded, 0 after a recorded failure.
    int32_t Process() override;

    void TransActivityLogInit();
    // Opens the binder database of that replica id (into *database, strict binding off) and the
    // binder document `binderDocId` in it; the binder's handle, or 0 after a failure (shown; the
    // database may stay open for the caller to close).
    ZKHANDLE OpenBinderFromReplicaId(const char *replicaIdText, ZKHANDLE *database);
    // Takes the lock: 1 when taken and saved; 0 when the binder is locked already (message 76
    // shown). A failure to write or save the lock is raised.
    int32_t LockBinder();
    // Removes the lock items and saves. With `reopen` the open binder is discarded and a fresh
    // copy opened first (and closed after), and the lock is removed only when this server holds
    // it. 1 when done, else 0.
    int32_t UnlockBinder(int32_t reopen);
    // Appends the entries and saves, unless the binder records them as in already.
    void LogEntriesOnce();

    char binderReplicaId[17] = "";
    char logObjectType[16] = "";
    char binderDocId[33] = "";
    char lockOwner[128] = "";
    ZKHANDLE hBinderDoc = 0;
    ZKHANDLE hBinderDb = 0;

private:
    void closeBinder();
    // The request's UNID as 32 hexadecimal digits.
    std::string RequestUnidText() const;
    // Whether the binder's lock is an activity-log lock of this server, left by a run of this
    // task that was stopped short.
    bool LeftByThisTask();
    std::string requestUnid;
    // The Entries list, as the library delivers a text list; `entries` points into it.
    std::vector<unsigned char> entryList_;
};

#endif
