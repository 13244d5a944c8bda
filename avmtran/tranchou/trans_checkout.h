// TransCheckout: checking a document or binder out of a file cabinet.
//
// A user who checks a master document or binder out works on a provisional working copy on the
// server where the request was made (the checkout server); the request (TransType "Checkout")
// is carried out on the master server of the file cabinet, where it is forwarded when it arrives
// elsewhere. The master server decides: granted, granted with a conflict (the master changed
// since the working copy was taken) or rejected. A granted checkout locks the master
// (CheckOutUser, CheckOutDateTime, WIPUNID, CheckoutServer), records the lock status in the
// library's checkout document, writes follow-up transactions for the checkout server (the lock
// status of the working copy, and making the working copy a response to the master), a conflict
// document for a conflict, optionally a notification mail, and an activity-log line on the
// master. A rejection writes a rejection document and the rejected lock status instead.
//
// Only an authenticated request with Author access to the file cabinet has any effect: an
// unsigned, forged or unauthorised request, or one whose master server cannot be found, is only
// recorded as failed.
#ifndef AVMTRAN_TRANCHOU_TRANS_CHECKOUT_H
#define AVMTRAN_TRANCHOU_TRANS_CHECKOUT_H

#include <cstdint>

#include "taddin/addin_trans_mgmt.h"
#include "zkbase.h"
#include "zkvalues.h"

class TransCheckout : public AddinTransMgmt {
  public:
    TransCheckout();
    // Reads the request's items, opens the file cabinet (the database of TargetReplicaId on this
    // server) and the master document. A failure is recorded at once (constructionFailed).
    TransCheckout(ZKHANDLE database, uint32_t noteId, ZKHANDLE document, const char *serverName);
    // Closes the master document and the file cabinet.
    ~TransCheckout() override;

    void TransCheckoutInit();
    // 1 when the checkout was carried out or forwarded, 0 after a recorded failure.
    int32_t Process() override;

    void Checkout();
    void GetCheckoutStatus();
    void DoCheckout();
    void GetChangesToMaster();
    int32_t UpdateLockStatus();
    int32_t UpdateWIPParent();
    void SetBinderDbReplicaId();
    void UpdateActivityLog();
    // The notification mail: a mail request document in the file cabinet, run through its agent
    // "TRANSENDMAIL" and removed afterwards. A library failure is shown and the checkout goes on.
    void SendEMail();

    int32_t GenerateConflict();
    // 1 when the rejection document was written.
    int32_t GenerateRejection();
    int32_t GenerateConstructorRejection();

    // 1 when `version` equals the request's CurrentDocVersion exactly.
    int32_t VersionCompare(double version) const;
    // 1 when the two instants fall into the same second (GMT); the first form compares with the
    // request's LastModDate.
    int32_t DatetimeCompare(const ZKDATETIME &value) const;
    static int32_t DatetimeCompare(const ZKDATETIME &a, const ZKDATETIME &b);

    // Opens the database of the replica id on this server; 1 when it was opened.
    int32_t OpenProfileFromReplicaId(const char *replicaIdText, ZKHANDLE *database);
    // Follow-up transactions written into the transaction database, signed by this server.
    int32_t GenerateLockTrans(const char *server, const char *replicaIdText, const char *unidText,
                              const char *provisional);
    void GenerateMakeResponse(const char *replicaIdText, const char *childUnidText,
                              const char *parentUnidText);

    uint32_t provisionalWipUnid[4] = {};
    uint32_t rejectionUnid[4] = {};
    uint32_t conflictUnid[4] = {};
    double currentDocVersion = 0;
    double draft = 0;
    // 0 failed, 1 rejected, 2 granted with a conflict, 3 granted.
    int32_t checkoutStatus = 0;
    char objectType[9] = "";
    char targetReplicaId[17] = "";
    char emailStatus[2] = "";
    char emailAddress[128] = "";
    char homeLibraryServer[128] = "";
    char checkoutDocUnid[33] = "";
    char checkoutServer[128] = "";
    char provisionalWipUnidText[33] = "";
    char currentDocVerType[33] = "";
    char currentDocUnid[33] = "";
    char docId[33] = "";
    char binderId[33] = "";
    ZKHANDLE hMasterDoc = 0;
    ZKHANDLE hCheckoutDb = 0;
    // 1 document, 2 binder.
    int32_t objectKind = 0;
    // The message that says why the checkout was refused; 0 while there is none.
    int32_t reasonId = 0;
    char title[128] = "";
    char masterUnidText[33] = "";
    // "4" undecided, "0" granted, "3" granted with a conflict, "2" rejected.
    char lockStatus[2] = "4";
    char libraryReplicaId[17] = "";
    char profileChanged[2] = "";
    char contentChanged[2] = "";
    char accessChanged[2] = "";
    ZKDATETIME lastModDate{};
    ZKDATETIME lastModAccess{};
    ZKDATETIME lastModProfile{};
    ZKDATETIME lastModContent{};
    ZKDATETIME targetReplicaIdBin{};
    ZKDATETIME binderDbReplicaIdBin{};
    char binderDbReplicaId[17] = "";
    char rejectionUnidText[33] = "";
    char conflictUnidText[33] = "";
    char checkoutDbPath[257] = "";
    uint32_t lookupViewId = 0;

  private:
    void readRequestItems();
    void openCheckoutDatabase();
    void openMasterDocument();
    void recordConstructionFailure(int kind, uint32_t status);
    void decideCheckout();
    void writeConflictItems(ZKHANDLE conflict);
    void writeRejectionItems(ZKHANDLE rejection);
};

#endif
