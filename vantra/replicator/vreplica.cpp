// vreplica: the replicator as a server add-in task. On a schedule (setting ReplicatorIntervalMs)
// it replicates, both ways, every database this server shares by replica id with each server the
// setting ReplicatorServers names (by default every server of a Server.<name> setting), until the
// server asks it to stop; "vtool tell vreplica replicate" makes it run at once. `vtool status`
// shows one line per server: its last run and what moved.
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "replication/replicator.h"
#include "replication/replicator_run.h"
#include "vantra/vaddin.h"
#include "vantra/vmq.h"
#include "vantra/vruntime.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

namespace {

constexpr long kReplicaDefaultIntervalMs = 60000;
constexpr long kReplicaPollMs = 100;  // how often a wait looks for the stop request
constexpr char kReplicaQueue[] = "vreplica";

long replicaIntervalMs() {
    char value[16] = "";
    if (!OSGetEnvironmentString("ReplicatorIntervalMs", value, sizeof value - 1))
        return kReplicaDefaultIntervalMs;
    const long ms = std::strtol(value, nullptr, 10);
    return ms > 0 ? ms : kReplicaDefaultIntervalMs;
}

// Waits `ms` milliseconds, or until a request to run at once arrives (its number goes to
// `request`); false when asked to stop meanwhile.
bool replicaPause(long ms, std::string &request) {
    request.clear();
    for (long waited = 0; waited < ms; waited += kReplicaPollMs) {
        if (AddInShouldTerminate()) return false;
        request = vantra::replication::takeImmediateRun();
        if (!request.empty()) return true;
        const long step = ms - waited < kReplicaPollMs ? ms - waited : kReplicaPollMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
    return !AddInShouldTerminate();
}

// One status line per server, made when the server is first replicated with.
struct ServerLine {
    VHSTATUSLINE line = 0;
    uint32_t runs = 0;
    VSTATUS lastFailure = VNOERROR;
};

}  // namespace

VSTATUS AddInMain(VHMODULE module, int, char **) {
    // One replicator per server: two would replicate the same pairs at once. The queue is held
    // while this task runs and ends with it, even when it is killed.
    const VSTATUS guarded = MQCreate(kReplicaQueue, 1, 0);
    if (guarded != VNOERROR) {
        AddInLogMessageText("vreplica: another replicator is running on this server; stopping",
                            guarded);
        return guarded;
    }
    VHMQUEUE guard = 0;
    MQOpen(kReplicaQueue, 0, &guard);
    VHMODULE ownModule = 0;
    VHSTATUSLINE mainLine = 0;
    AddInQueryDefaults(&ownModule, &mainLine);
    if (ownModule == 0) ownModule = module;
    AddInLogMessageText("vreplica: started", 0);

    std::map<std::string, ServerLine> lines;
    std::string request = vantra::replication::takeImmediateRun();
    do {
        const std::vector<std::string> servers = vantra::replication::replicationPartners();
        if (servers.empty()) {
            AddInSetDefaults(ownModule, mainLine);
            AddInSetStatusText("Idle: no server to replicate with (ReplicatorServers)");
        }
        for (const std::string &server : servers) {
            if (AddInShouldTerminate()) break;
            AddInSetDefaults(ownModule, mainLine);
            AddInSetStatusText(("Replicating with " + server).c_str());
            ServerLine &shown = lines[server];
            if (shown.line == 0) shown.line = AddInCreateStatusLine(server.c_str());
            const vantra::replication::PartnerRun run =
                vantra::replication::replicateWithPartner(server);
            ++shown.runs;
            // One log line per run that moved something, and one per new trouble (the summary
            // holds the failure's text).
            if (run.moved() || (run.status != VNOERROR && run.status != shown.lastFailure))
                AddInLogMessageText(("vreplica: " + server + ": " + run.summary()).c_str(), 0);
            shown.lastFailure = run.status;
            AddInSetDefaults(ownModule, shown.line);
            AddInSetStatusText(run.statusText(shown.runs).c_str());
        }
        AddInSetDefaults(ownModule, mainLine);
        if (!request.empty())
            AddInSetStatusText(("Idle; replicated on request " + request).c_str());
        else if (!servers.empty())
            AddInSetStatusText("Idle");
    } while (replicaPause(replicaIntervalMs(), request));
    AddInSetDefaults(ownModule, mainLine);
    AddInSetStatusText("Terminating");
    AddInLogMessageText("vreplica: stopping", 0);
    MQClose(guard, 0);
    return VNOERROR;
}
