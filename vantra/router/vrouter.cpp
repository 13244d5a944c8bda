// vrouter: the mail router as a server add-in task. It routes this server's mail.box at once and
// then every few seconds (setting MailRouterIntervalMs, default 5000) until the server asks it to
// stop; each message handled is one line in the server log.
#include <time.h>

#include <cstdlib>
#include <string>

#include "mail/router.h"
#include "vantra/vaddin.h"
#include "vantra/vmq.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace {

constexpr long kDefaultIntervalMs = 5000;
constexpr long kPollMs = 100;  // how often a wait looks for the stop request
constexpr char kRouterQueue[] = "vrouter";

long intervalMilliseconds() {
    char value[16] = "";
    if (!OSGetEnvironmentString("MailRouterIntervalMs", value, sizeof value - 1))
        return kDefaultIntervalMs;
    const long ms = std::strtol(value, nullptr, 10);
    return ms > 0 ? ms : kDefaultIntervalMs;
}

// Waits `ms` milliseconds; false when asked to stop meanwhile.
bool pause(long ms) {
    for (long waited = 0; waited < ms; waited += kPollMs) {
        if (AddInShouldTerminate()) return false;
        const long step = ms - waited < kPollMs ? ms - waited : kPollMs;
        const timespec t{step / 1000, (step % 1000) * 1000000L};
        nanosleep(&t, nullptr);
    }
    return !AddInShouldTerminate();
}

}  // namespace

VSTATUS AddInMain(VHMODULE, int, char **) {
    // One router per mail box: a second would deliver the same messages beside the first. The
    // queue is held while this router runs and ends with it, even when it is killed.
    const VSTATUS guarded = MQCreate(kRouterQueue, 1, 0);
    if (guarded != VNOERROR) {
        AddInLogMessageText("vrouter: another mail router is running for this mail box; stopping",
                            guarded);
        return guarded;
    }
    VHMQUEUE guard = 0;
    MQOpen(kRouterQueue, 0, &guard);
    AddInLogMessageText("vrouter: started", 0);
    VSTATUS lastFailure = VNOERROR;
    do {
        AddInSetStatusText("Routing");
        vantra::mail::RouteReport report;
        const VSTATUS st = vantra::mail::routeMailBox(report);
        if (st != VNOERROR && st != lastFailure)  // one log line per trouble, not one per pass
            AddInLogMessageText("vrouter: the mail box was not routed", st);
        lastFailure = st;
        for (const std::string &event : report.events)
            AddInLogMessageText(("vrouter: " + event).c_str(), 0);
        std::string status = "Idle";
        if (report.waiting != 0) status += "; " + std::to_string(report.waiting) + " waiting";
        if (const uint32_t dead = report.dead + report.deadEarlier; dead != 0)
            status += "; " + std::to_string(dead) + " dead";
        AddInSetStatusText(status.c_str());
    } while (pause(intervalMilliseconds()));
    AddInSetStatusText("Terminating");
    AddInLogMessageText("vrouter: stopping", 0);
    MQClose(guard, 0);
    return VNOERROR;
}
