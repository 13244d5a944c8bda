// The access control list travels with replication. It is kept beside the notes rather than as one
// of them, so the notes' transfer never carries it: without this step a replica made empty (a
// stub) would keep "no ACL", which lets everyone in as Manager.
#pragma once

#include "replication/note_transfer.h"
#include "vantra/vtypes.h"

namespace vantra::replication {

enum class AclOutcome {
    Unchanged,  // the source has no ACL, or the destination's is the same or newer
    Carried,    // the destination now holds the source's ACL, byte for byte
    Refused,    // the destination's rules kept it out (see below)
};

// Carries the source's ACL into the destination when it is newer: the later of the two last
// changes in their histories wins (a destination without an ACL is older than any); two lists
// changed at the same moment are ordered by their bytes, so both replicas end alike. The
// destination's rules decide as they would for a change by hand: the ID in use must be a Manager
// of the destination, and must still be one under the list carried in (a list never locks the
// server that replicates out of the database it manages; the server acting as itself on its own
// databases always is). A refusal writes nothing and is no failure. VERR_ACL_DAMAGED when either
// stored list is damaged.
VSTATUS transferAcl(const Replica &source, const Replica &destination, AclOutcome &outcome);

}  // namespace vantra::replication
