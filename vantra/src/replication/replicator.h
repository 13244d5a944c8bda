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
};

enum class PairOutcome { Replicated, Skipped };

// Replicates the database at `local` with its replica at `remote` (absolute paths): receiving
// first, then sending. Counts go to `stats` ("received" = from `remote`). Skipped (nothing done,
// VNOERROR) when either database has replication disabled. VERR_REPL_NOT_REPLICA when the replica
// ids differ.
VSTATUS replicatePair(const std::string &local, const std::string &remote,
                      const PairOptions &options, VREPLSTATS &stats, PairOutcome &outcome);

// Replicates this server's databases with `server`, as ReplicateWithServer describes.
VSTATUS replicateWithServer(const std::string &port, const std::string &server, uint16_t options,
                            const std::vector<std::string> &paths, VREPLSTATS &stats);

}  // namespace vantra::replication
