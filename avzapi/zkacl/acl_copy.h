// The copy of the ACL a database record changes: read the first time an ACL call needs it, kept
// in the record (DATABASE::acl) with its modified mark, stored by the record's close.
#pragma once

#include <cstdint>

#include "zkdbase/database.h"
#include "zksess/session.h"

extern "C" {

// The record of the handle with its ACL copy read: 0, ZKFAIL_INVALID_DATABASE or the platform's
// status of the read. Not reported.
uint32_t ZKIAclRecord(SESSION *session, ZKHANDLE handle, DATABASE **database);

// The result of a change to the copy as the library's status: the platform's "already in the
// ACL" is ZKFAIL_DUPLICATE, "no such entry" ZKFAIL_NOT_FOUND; success marks the copy modified.
uint32_t ZKIAclChanged(DATABASE *database, VSTATUS status);

// `name` in canonical form into `out` (ZKMAXLEN_USER_NAME bytes): 0 or the status to report.
uint32_t ZKIAclCanonicalName(const char *name, char *out);

}  // extern "C"
