// The message ids, item texts and limits the checkout's parts share.
#ifndef AVMTRAN_TRANCHOU_CHECKOUT_CONSTANTS_H
#define AVMTRAN_TRANCHOU_CHECKOUT_CONSTANTS_H

#include <cstddef>
#include <cstdint>

#include "zkconst.h"

namespace checkout_const {

// Item flags of the computed author and reader lists of conflict and rejection documents.
inline constexpr uint32_t kComputedAuthorsFlags =
    ZKITEMF_SUMMARY | ZKITEMF_READWRITERS | ZKITEMF_NAMES;
// Differs from the author flags only in having ZKITEMF_READERS where those have
// ZKITEMF_READWRITERS; both lists receive the same two names.
inline constexpr uint32_t kComputedReadersFlags = ZKITEMF_SUMMARY | ZKITEMF_NAMES | ZKITEMF_READERS;
// A time stamp counts hundredths of a second in its first word, the day in its second.
inline constexpr uint32_t kHundredthsPerSecond = 100;
inline constexpr uint32_t kLinkCommentSize = 255;
inline constexpr std::size_t kMailMessageLength = 255;
// Given when ArchivalAgent is not empty or ArchiveState begins with '0'.
inline constexpr int32_t kMsgArchived = 125;
inline constexpr int32_t kMsgBinderCheckedOut = 85;
inline constexpr int32_t kMsgCannotOpenCheckoutDb = 43;
inline constexpr int32_t kMsgCannotOpenCheckoutIndex = 44;
inline constexpr int32_t kMsgCannotOpenProfileDb = 29;
// Serves as the reason when a rejection is written with reasonId still 0, and as the message of a
// failed save in DoCheckout.
inline constexpr int32_t kMsgCheckoutProcessing = 64;
inline constexpr int32_t kMsgCheckoutTargetMissing = 38;
// Goes with the failure thrown while a conflict document is written; when that is a
// MessageFailure, reasonId records kMsgConflictGenerationFailed instead.
inline constexpr int32_t kMsgConflictFailed = 49;
inline constexpr int32_t kMsgConflictGenerationFailed = 67;
// Arises for binders only, since writeConflictItems makes a response just for objectKind 2.
inline constexpr int32_t kMsgConflictNotResponse = 101;
inline constexpr int32_t kMsgConstructorRejection = 83;
inline constexpr int32_t kMsgDocumentCheckedOut = 47;
inline constexpr int32_t kMsgInApproval = 146;
inline constexpr int32_t kMsgInReview = 142;
inline constexpr int32_t kMsgInternalAdminIndex = 26;
// Becomes the reason when DoCheckout meets a library failure, while the rethrown failure keeps its
// own message id.
inline constexpr int32_t kMsgLockFieldsFailed = 65;
inline constexpr int32_t kMsgLockTransFailed = 53;
inline constexpr int32_t kMsgLockUpdateFailed = 52;
inline constexpr int32_t kMsgMailFailed = 58;
inline constexpr int32_t kMsgMakeResponseFailed = 82;
// Fills in for a refusal that reaches Checkout with reasonId 0.
inline constexpr int32_t kMsgNoFurtherInformation = 48;
inline constexpr int32_t kMsgNoGlobalProfile = 27;
inline constexpr int32_t kMsgNoRejectionDocument = 56;
// Shared by GenerateRejection and GenerateConstructorRejection.
inline constexpr int32_t kMsgRejectionFailed = 46;
inline constexpr int32_t kMsgRejectionNotResponse = 100;
inline constexpr int32_t kMsgStatusUndetermined = 106;
// The reason left when the master cannot be read for the decision, for example when it has no
// Version item.
inline constexpr int32_t kMsgStatusUnknown = 66;
inline constexpr int32_t kMsgUnknownObjectType = 45;
inline constexpr int32_t kMsgVersionTypesDiffer = 160;
// The longest rejection reason stored.
inline constexpr std::size_t kReasonLength = 255;

// Second entry, after the requester, in both computed names lists.
inline constexpr const char *kAdministratorRole = "[Administrator]";
inline constexpr const char *kClosingDetail = "An error occurred closing the document or database";
inline constexpr const char *kGlobalProfileKey = "GlobalProfile";
inline constexpr const char *kInternalAdminView = "InternalAdmin";
inline constexpr const char *kLockAuthors = "[Administrator]:[KavelDeveloper]";
inline constexpr const char *kMailAgent = "TRANSENDMAIL";
inline constexpr const char *kNewDocumentDetail = "An error occured creating a new document";
inline constexpr const char *kOpeningDocumentDetail = "An error occurred opening the document";

}  // namespace checkout_const

#endif
