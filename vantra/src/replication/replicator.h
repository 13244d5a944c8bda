// The replicator shared by ReplicateWithServer and "vtool replicate": replicates pairs of
// databases with the same replica id, in either or both directions.
#pragma once

#include <string>
#include <vector>

#include "vantra/vserver.h"
#include "vantra/vtypes.h"

namespace vantra::replication {

struct PairOptions {
    bool receive = true;  // the other database's changes come here
    bool send = true;     // this database's changes go there
    bool full = false;    // every note is compared, whatever the history says
};

// Notes passed over in each direction: the identity may not read them in the source or store them
// in the destination (or they are damaged). They are never recorded as taken.
struct Withheld {
    uint32_t received = 0;
    uint32_t sent = 0;
};

enum class PairOutcome { Replicated, Skipped };

// Replicates the database at `local` with its replica at `remote` (absolute paths): receiving
// first, then sending; each direction carries the ACL before the notes (acl_transfer.h). Counts go to `stats` ("received" = from `remote`). Skipped (nothing done,
// VNOERROR) when either database has replication disabled. VERR_REPL_NOT_REPLICA when the replica
// ids differ; VERR_ACL_NO_ACCESS when the identity has No Access to either database. The notes
// withheld are added to `withheld` when given.
VSTATUS replicatePair(const std::string &local, const std::string &remote,
                      const PairOptions &options, VREPLSTATS &stats, PairOutcome &outcome,
                      Withheld *withheld = nullptr);

// Replicates this server's databases with `server`, as ReplicateWithServer describes (`full`:
// every note compared, whatever the history says).
VSTATUS replicateWithServer(const std::string &port, const std::string &server, uint16_t options,
                            const std::vector<std::string> &paths, VREPLSTATS &stats,
                            bool full = false, Withheld *withheld = nullptr);

}  // namespace vantra::replication
