// TransUpdateLock: writes a checkout's lock status into a document on this server.
//
// A checkout decided on the master server must show in documents other servers carry: the
// user's working copy on the checkout server, and the library's checkout document on the
// library's server. The master writes an "UpdateLockStatus" request for each, signed with its
// own ID; replication brings it here, and this class puts LockStatus (and IsProvisional, where
// the document has that item) into the document LockReplicaId and LockDocUNID name.
//
// Only a server may ask for it: a request last saved and signed by a person (or acting for one)
// is refused with message 37, since the lock items steer who may work on a document.
#ifndef AVMTRAN_TRANLOCK_TRANS_UPDATE_LOCK_H
#define AVMTRAN_TRANLOCK_TRANS_UPDATE_LOCK_H

#include <cstdint>

#include "taddin/addin_trans_mgmt.h"

class TransUpdateLock : public AddinTransMgmt {
public:
    TransUpdateLock();
    // Reads LockReplicaId, LockDocUNID, LockAuthors, LockStatus and IsProvisional; a missing or
    // over-long item is recorded (message 10 shown with the item's name) and sets
    // constructionFailed.
    TransUpdateLock(ZKHANDLE database, uint32_t noteId, ZKHANDLE document);
    ~TransUpdateLock() override;

    // 1 when the lock status was written, 0 after a recorded failure.
    int32_t Process() override;

    void TransUpdateLockInit();
    // Opens the database of this server with that replica id (strict binding off) into
    // *database; 1 when it was opened, else 0 (message 29 shown with the path).
    int32_t OpenProfileFromReplicaId(const char *replicaIdText, ZKHANDLE *database);

    char lockReplicaId[17] = "";
    char lockDocUnid[33] = "";
    char lockAuthors[256] = "";  // read, not applied
    char lockStatusValue[2] = "";
    char isProvisional[2] = "";  // "1", "0" or empty

private:
    void updateLockedDocument(ZKHANDLE &lockDb, ZKHANDLE &lockDoc);
};

#endif
