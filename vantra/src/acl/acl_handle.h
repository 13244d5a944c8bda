// ACLs in memory handles: reading one, changing one in place and making a new one. Every call
// on an ACL handle goes through here under one lock, so a change is never seen half written.
#pragma once

#include <functional>

#include "acl/acl_model.h"

namespace vantra::acl {

// Reads the ACL in a memory handle. VERR_INVALID_HANDLE for a freed or unknown handle,
// VERR_ACL_DAMAGED for a block that is no valid ACL.
VSTATUS readAcl(VHANDLE handle, Acl &acl);

// Reads the ACL, lets `change` work on it and, when `change` succeeds, writes it back into the
// same handle (which may move: callers lock again afterwards). A failure leaves the block as it
// was. `change` must not call the ACL calls.
VSTATUS modifyAcl(VHANDLE handle, const std::function<VSTATUS(Acl &)> &change);

// A new memory handle holding the ACL.
VSTATUS newAclHandle(const Acl &acl, VHANDLE &handle);

}  // namespace vantra::acl
