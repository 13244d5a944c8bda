/*
 * Decides whether the source's access control list replaces the destination's, and writes it if
 * so. The list is read from the source in one transaction, compared in a read of the destination,
 * then compared again inside the write transaction. Each transaction ends before the next begins,
 * so the offered list is carried between them in memory.
 */
#include "replication/acl_transfer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "acl/acl_block.h"
#include "acl/server_self.h"
#include "acl/stored_acl.h"
#include "store/write_txn.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::replication {

namespace {

// The time of the list's last recorded change; the minimum stamp when it records none.
TIMEDATE lastAclChange(const acl::Acl &list) {
    // The whole history is scanned for its latest time, so the result does not depend on the order
    // of the entries.
    TIMEDATE latest{};
    for (const acl::Change &change : list.history)
        if (TimeDateCompare(&change.when, &latest) > 0) latest = change.when;
    return latest;
}

// True when `offered` should replace `held` (none: the database has no ACL).
bool aclIsNewer(const acl::Acl &offered, const std::vector<unsigned char> &offeredBytes,
                const std::optional<acl::Acl> &held) {
    if (!held) return true;
    // The held list is encoded again, so both sides are compared in the same form. Equal bytes end
    // the matter before any time is looked at.
    const std::vector<unsigned char> heldBytes = acl::encodeAcl(*held);
    if (heldBytes == offeredBytes) return false;
    const TIMEDATE offeredTime = lastAclChange(offered);
    const TIMEDATE heldTime = lastAclChange(*held);
    const int order = TimeDateCompare(&offeredTime, &heldTime);
    if (order != 0) return order > 0;
    // With equal times the greater bytes win: an offered 01 03 replaces a held 01 02, while in the
    // opposite direction 01 02 does not replace 01 03. Both replicas therefore settle on 01 03.
    return std::lexicographical_compare(heldBytes.begin(), heldBytes.end(), offeredBytes.begin(),
                                        offeredBytes.end());
}

}  // namespace

VSTATUS transferAcl(const Replica &source, const Replica &destination, AclOutcome &outcome) {
    outcome = AclOutcome::Unchanged;
    if (source.file == destination.file) return VNOERROR;
    std::optional<acl::Acl> offered;
    VSTATUS st = store::readTransaction(*source.file.get(), [&](store::Connection &connection) {
        acl::IdentityAccess who;
        VSTATUS s = acl::identityAccess(connection, who);
        if (s != VNOERROR) return s;
        if (who.access.level == ACL_LEVEL_NOACCESS) return VSTATUS{VERR_ACL_NO_ACCESS};
        return acl::readStoredAcl(connection, offered);
    });
    // A source without a list ends here with success and Unchanged, so its absence never removes
    // the destination's list.
    if (st != VNOERROR || !offered) return st;
    const std::vector<unsigned char> offeredBytes = acl::encodeAcl(*offered);
    // Looked at first without the write lock: most runs find the lists alike.
    bool wanted = false;
    st = store::readTransaction(*destination.file.get(), [&](store::Connection &connection) {
        std::optional<acl::Acl> held;
        VSTATUS s = acl::readStoredAcl(connection, held);
        if (s == VNOERROR) wanted = aclIsNewer(*offered, offeredBytes, held);
        return s;
    });
    if (st != VNOERROR || !wanted) return st;

    // Whether the ID in use stays a Manager of the destination under the list offered.
    bool staysManager = acl::serverActsAsItself(destination.path);
    if (!staysManager) {
        acl::IdentityAccess after;
        if ((st = acl::identityAccess(&*offered, after)) != VNOERROR) return st;
        staysManager = after.access.level >= ACL_LEVEL_MANAGER;
    }
    return store::writeTransaction(
        *destination.file.get(), true, [&](store::Connection &connection) -> VSTATUS {
            std::optional<acl::Acl> held;
            VSTATUS s = acl::readStoredAcl(connection, held);
            if (s != VNOERROR) return s;
            // The destination may have changed since the first look, so the decision is made again
            // on the list read in this transaction.
            if (!aclIsNewer(*offered, offeredBytes, held)) return VNOERROR;
            acl::IdentityAccess who;
            if ((s = acl::identityAccess(connection, who)) != VNOERROR) return s;
            // Two lists are consulted: `who` comes from the one the destination holds now,
            // `staysManager` from the one offered. Either can refuse, and the transaction then
            // ends successfully with nothing written.
            if (who.access.level < ACL_LEVEL_MANAGER || !staysManager) {
                outcome = AclOutcome::Refused;
                return VNOERROR;
            }
            if ((s = acl::writeStoredAcl(connection, *offered)) != VNOERROR) return s;
            outcome = AclOutcome::Carried;
            return VNOERROR;
        });
}

}  // namespace vantra::replication
