// Reading the record's ACL copy on first use, and the rules every change to it shares.
#include "zkacl/acl_copy.h"

#include "vantra/vacl.h"
#include "vantra/vstatus.h"
#include "zksess/callframe.h"
#include "zksupp/users/users.h"

extern "C" {

uint32_t ZKIAclRecord(SESSION *session, ZKHANDLE handle, DATABASE **database) {
    *database = ZKIFindDatabase(session, handle);
    if (*database == nullptr) return ZKFAIL_INVALID_DATABASE;
    // A copy already read is used again, so changes made by earlier calls are still in it.
    if ((*database)->acl != 0) return ZKSUCCESS;
    // The read fills a local handle first: when it fails, the record still has no copy and the
    // next call tries again.
    VHANDLE acl = 0;
    if (const VSTATUS status = VSFDbReadACL((*database)->vantraHandle, &acl); status != VNOERROR)
        return VERR(status);
    (*database)->acl = acl;
    (*database)->aclModified = 0;
    return ZKSUCCESS;
}

uint32_t ZKIAclChanged(DATABASE *database, VSTATUS status) {
    // A failed change leaves aclModified as it was, so a mark set by an earlier change stays.
    switch (VERR(status)) {
        case VNOERROR:
            database->aclModified = 1;
            return ZKSUCCESS;
        case VERR_ACL_EXISTS:
            return ZKFAIL_DUPLICATE;
        case VERR_ACL_NO_ENTRY:
            return ZKFAIL_NOT_FOUND;
        default:
            return VERR(status);
    }
}

uint32_t ZKIAclCanonicalName(const char *name, char *out) {
    return ZKIUserConvertName(ZKUSERCONVERT_CANONICALIZE, name, nullptr, out, nullptr);
}

}  // extern "C"
