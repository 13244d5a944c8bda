// The nineteen transaction types: the TransType names a request may carry, in the order the
// factory compares them, and whether the class's constructor also takes this server's name.
#ifndef AVMTRAN_TADDIN_TRANS_TYPES_H
#define AVMTRAN_TADDIN_TRANS_TYPES_H

#include <array>
#include <cstddef>

enum class TransType {
    CreateReplica,
    DeleteReplica,
    UpdateFileCabinet,
    CreateServerProfile,
    Checkout,
    UpdateLockStatus,
    CopyFile,
    DeleteServerProfile,
    UpdateNavDoc,
    LogActivity,
    MakeResponse,
    DeleteFileCabinetReplica,
    CompleteReview,
    CancelReview,
    CompleteApproval,
    CancelApproval,
    UpdateStatusDoc,
    UpdateReviewers,
    UpdateApprovers,
};

struct TransTypeInfo {
    TransType type;
    const char *name;       // the TransType item's value, compared without regard to case
    bool takesServerName;   // the constructor is (db, note id, document, this server's name)
};

inline constexpr std::array<TransTypeInfo, 19> kTransTypes = {{
    {TransType::CreateReplica, "CreateReplica", false},
    {TransType::DeleteReplica, "DeleteReplica", false},
    {TransType::UpdateFileCabinet, "UpdateFileCabinet", true},
    {TransType::CreateServerProfile, "CreateServerProfile", false},
    {TransType::Checkout, "Checkout", true},
    {TransType::UpdateLockStatus, "UpdateLockStatus", false},
    {TransType::CopyFile, "CopyFile", false},
    {TransType::DeleteServerProfile, "DeleteServerProfile", true},
    {TransType::UpdateNavDoc, "UpdateNavDoc", false},
    {TransType::LogActivity, "LogActivity", true},
    {TransType::MakeResponse, "MakeResponse", false},
    {TransType::DeleteFileCabinetReplica, "DeleteFileCabinetReplica", true},
    {TransType::CompleteReview, "CompleteReview", true},
    {TransType::CancelReview, "CancelReview", true},
    {TransType::CompleteApproval, "CompleteApproval", true},
    {TransType::CancelApproval, "CancelApproval", true},
    {TransType::UpdateStatusDoc, "UpdateStatusDoc", true},
    {TransType::UpdateReviewers, "UpdateReviewers", true},
    {TransType::UpdateApprovers, "UpdateApprovers", true},
}};

constexpr std::size_t TransTypeIndex(TransType type) {
    return static_cast<std::size_t>(type);
}

constexpr bool transTypesInEnumOrder() {
    for (std::size_t i = 0; i < kTransTypes.size(); ++i) {
        if (TransTypeIndex(kTransTypes[i].type) != i) return false;
    }
    return true;
}
static_assert(transTypesInEnumOrder(), "kTransTypes is indexed by TransType");

// The type whose name equals `name` without regard to case; false when it is none of the nineteen.
bool FindTransType(const char *name, TransType *type);

#endif
