// Deciding a checkout: whether the master may be checked out, and whether the user's working
// copy is still current; then locking the master.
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
#include "zkdocument.h"

namespace {

// The item as text, "" when the document has none or it does not read.
std::string checkoutOptionalText(ZKHANDLE document, const char *name, bool *read = nullptr) {
    // A failed read and an empty item both come back as ""; a caller that must tell them apart
    // passes read.
    std::string text;
    const bool ok = FetchTextItem(document, name, text) == 0;
    if (read != nullptr) *read = ok;
    return ok ? text : std::string();
}

}  // namespace

// Exact equality with no tolerance, and 1 means equal, unlike strcmp: 2.5 against 2.5000001 gives
// 0.
int32_t TransCheckout::VersionCompare(double version) const {
    return version == currentDocVersion ? 1 : 0;
}

int32_t TransCheckout::DatetimeCompare(const ZKDATETIME &value) const {
    return DatetimeCompare(value, lastModDate);
}

// Two instants are the same when they fall into the same second: the stamps are GMT, so a
// change of the local clock (the repeated hour of a fall-back) changes nothing.
int32_t TransCheckout::DatetimeCompare(const ZKDATETIME &a, const ZKDATETIME &b) {
    // Whole seconds are compared by integer division, not by distance: 3600000 and 3600099 both
    // give 36000 and match, while 3600099 and 3600100 differ although they lie one hundredth
    // apart.
    return a.data[1] == b.data[1] && a.data[0] / checkout_const::kHundredthsPerSecond ==
                                         b.data[0] / checkout_const::kHundredthsPerSecond
               ? 1
               : 0;
}

// Leaves its verdict in checkoutStatus: 0 or 1 refuses, 2 grants with a conflict document, 3
// grants. Review, approval and archiving return at once; the later tests overwrite one another, so
// the last that applies wins. reasonId is not reset here and must be 0 on entry for a grant to end
// without a reason.
void TransCheckout::GetCheckoutStatus() {
    try {
        ZKDATETIME masterModified{};
        FetchCheckoutDatetime(hMasterDoc, "LastModDate", &masterModified);
        uint32_t masterUnid[4] = {};
        CheckoutUnidOf(hMasterDoc, masterUnid, masterUnidText);
        uint32_t believedUnid[4] = {};
        UnidFromString(believedUnid, currentDocUnid);

        double version = 0;
        // Binders skip both reads, so a binder without a Version item does not fail here. draft is
        // a member because writeConflictItems stores it later.
        if (objectKind == 1) {
            FetchCheckoutNumber(hMasterDoc, "Version", &version);
            FetchCheckoutNumber(hMasterDoc, "Draft", &draft);
        }

        const std::string lifeCycle = checkoutOptionalText(hMasterDoc, "LCSTATE");
        // Only the first character counts, so "31" is in review as well. Standing before the
        // archive test, this gives 142 to a master that is both.
        if (!lifeCycle.empty() && lifeCycle[0] == '3') {
            checkoutStatus = 1;
            reasonId = checkout_const::kMsgInReview;
            return;
        }
        if (!lifeCycle.empty() && lifeCycle[0] == '5') {
            checkoutStatus = 1;
            reasonId = checkout_const::kMsgInApproval;
            return;
        }

        const std::string archivalAgent = checkoutOptionalText(hMasterDoc, "ArchivalAgent");
        bool archiveStateRead = false;
        const std::string archiveState =
            checkoutOptionalText(hMasterDoc, "ArchiveState", &archiveStateRead);
        if (!archivalAgent.empty() ||
            (archiveStateRead && !archiveState.empty() && archiveState[0] == '0')) {
            checkoutStatus = 1;
            reasonId = checkout_const::kMsgArchived;
            return;
        }

        checkoutStatus = 3;
        const bool sameUnid = std::memcmp(masterUnid, believedUnid, sizeof masterUnid) == 0;
        const bool current = objectKind == 1 ? DatetimeCompare(masterModified) == 1 &&
                                                   VersionCompare(version) == 1 && sameUnid
                                             : DatetimeCompare(masterModified) == 1 && sameUnid;
        // One mismatch is enough. The lock status "3" set here stays even if the version type test
        // below turns the status into 0.
        if (!current) {
            checkoutStatus = 2;
            std::strcpy(lockStatus, "3");
        }

        const std::string versionType = checkoutOptionalText(hMasterDoc, "VERTYPE");
        const char masterType = versionType.empty() ? '\0' : versionType[0];
        // A missing VERTYPE becomes '\0' and so matches an empty currentDocVerType. This applies
        // to binders too.
        if (masterType != currentDocVerType[0]) {
            checkoutStatus = 0;
            reasonId = checkout_const::kMsgVersionTypesDiffer;
        }

        // Tested last so that a holder outranks a stale copy or a differing type: status 2 with
        // lock "3" becomes 1 with "0".
        if (!checkoutOptionalText(hMasterDoc, "CheckOutUser").empty()) {
            checkoutStatus = 1;
            std::strcpy(lockStatus, "0");
            reasonId = objectKind == 1 ? checkout_const::kMsgDocumentCheckedOut
                                       : checkout_const::kMsgBinderCheckedOut;
        }
    } catch (const LibraryFailure &) {
        reasonId = checkout_const::kMsgStatusUnknown;
        throw;
    }
}

void TransCheckout::Checkout() {
    GetCheckoutStatus();
    if (checkoutStatus == 0 || checkoutStatus == 1) {
        if (reasonId == 0) reasonId = checkout_const::kMsgNoFurtherInformation;
        throw MessageFailure{reasonId};
    }
    if (checkoutStatus == 2) {
        // The conflict document comes before the lock: when GenerateConflict throws, DoCheckout is
        // not reached and the master gets no lock fields.
        GenerateConflict();
    } else {
        std::strcpy(lockStatus, "0");
    }
    DoCheckout();
}

void TransCheckout::DoCheckout() {
    try {
        // A non-empty CheckOutUser is what GetCheckoutStatus later takes as checked out. The four
        // items are stored by the single save below, so a failure before it stores no partial
        // lock.
        PutCheckoutText(hMasterDoc, "CheckOutUser", requester);
        ZKDATETIME now{};
        ZKDatetimeGetCurrent(&now);
        PutCheckoutDatetime(hMasterDoc, "CheckOutDateTime", now);
        PutCheckoutText(hMasterDoc, "WIPUNID", provisionalWipUnidText);
        PutCheckoutText(hMasterDoc, "CheckoutServer", checkoutServer);
        StatusThrowZK(ZKDocumentSave(hMasterDoc, ZKDOCWRITEF_FORCE_COMMIT),
                      checkout_const::kMsgCheckoutProcessing,
                      "An error occurred closing the document or database");
    } catch (const LibraryFailure &) {
        reasonId = checkout_const::kMsgLockFieldsFailed;
        throw;
    }
}

// Each flag ends empty or with its own digit: profile "0", access "1", content "2". If only the
// access stamp differs from the request's, accessChanged is "1" and the others stay empty. For a
// binder contentChanged is empty in every case.
void TransCheckout::GetChangesToMaster() {
    profileChanged[0] = '\0';
    contentChanged[0] = '\0';
    accessChanged[0] = '\0';
    ZKDATETIME master{};
    FetchCheckoutDatetime(hMasterDoc, "LastModAccess", &master);
    if (DatetimeCompare(master, lastModAccess) == 0) std::strcpy(accessChanged, "1");
    FetchCheckoutDatetime(hMasterDoc, "LastModProfile", &master);
    if (DatetimeCompare(master, lastModProfile) == 0) std::strcpy(profileChanged, "0");
    if (objectKind == 1) {
        FetchCheckoutDatetime(hMasterDoc, "LastModContent", &master);
        if (DatetimeCompare(master, lastModContent) == 0) std::strcpy(contentChanged, "2");
    }
}
