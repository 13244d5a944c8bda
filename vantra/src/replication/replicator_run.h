// One scheduled run of the replicator task with one server: the servers it replicates with, the
// run itself (every shared database, both ways) and the texts that report it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replication/replicator.h"
#include "vantra/vserver.h"
#include "vantra/vtypes.h"

namespace vantra::replication {

// The servers the setting "ReplicatorServers" names (separated by "," or ";", blanks around a
// name ignored, each once); when it is empty, every server of a "Server.<name>" setting. This
// server itself is left out.
std::vector<std::string> replicationPartners();

struct PartnerRun {
    VSTATUS status = VNOERROR;
    VREPLSTATS stats{};
    Withheld withheld;
    std::string finished;  // local time the run ended, "YYYY-MM-DD HH:MM:SS"

    // True when a note went either way.
    bool moved() const;
    // "received 1 added, 0 updated, 0 deleted; sent ...; 2 databases" and any failure's text.
    std::string summary() const;
    // The server's status line: "last run TIME (run N): SUMMARY".
    std::string statusText(uint32_t runNumber) const;
};

// Replicates every database this server shares by replica id with `server`, both ways.
PartnerRun replicateWithPartner(const std::string &server);

// A request to the replicator task to run at once ("vtool tell vreplica replicate"): one file in
// the server's area, "<data>/vserver/replicate.now", holding the request's number, put in place
// whole. The task takes it while it waits for its next run and, once the run that follows has
// ended, shows "Idle; replicated on request N". A request made while no task runs waits for one.
// The number of the request; empty after a failure to write it.
std::string requestImmediateRun();

// Takes the waiting request, if any: its number; empty when none waits.
std::string takeImmediateRun();

}  // namespace vantra::replication
