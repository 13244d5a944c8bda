// The add-in services' sleep, stop request and clock, and the stepped waits built on them.
#include "zksupp/addin/addin_host.h"

#include <atomic>
#include <ctime>

#include "vantra/vaddin.h"
#include "zkmt/zkmt.h"

namespace {

bool platformStopRequested() {
    return AddInShouldTerminate() != VFALSE;
}

int64_t calendarNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

constexpr ZKIADDINHOST kSystemHost = {ZKISleep, platformStopRequested, calendarNow};

// Never null, because ZKIAddinUseHost turns null into the system host; callers use the pointer
// unchecked.
std::atomic<const ZKIADDINHOST *> g_host{&kSystemHost};

}  // namespace

extern "C" {

const ZKIADDINHOST *ZKIAddinHost(void) {
    return g_host.load();
}

void ZKIAddinUseHost(const ZKIADDINHOST *host) {
    g_host.store(host != nullptr ? host : &kSystemHost);
}

uint32_t VantraYield(uint64_t milliseconds) {
    const ZKIADDINHOST *host = ZKIAddinHost();
    uint64_t steps = milliseconds / ZKI_YIELD_STEP_MS;
    // Below 5000 ms the loop does not run, so this is the only check.
    if (steps == 0 && host->stopRequested()) return 1;
    for (; steps > 0; --steps) {
        if (host->stopRequested()) return 1;
        host->sleep(ZKI_YIELD_STEP_MS);
    }
    // 12000 ms gives two steps and 2000 here; 5000 ms gives one step and a sleep of 0. The
    // remainder is under 5000, so the cast loses nothing.
    host->sleep(static_cast<uint32_t>(milliseconds % ZKI_YIELD_STEP_MS));
    return 0;
}

uint32_t VantraWait(int64_t endTime) {
    const int64_t now = ZKIAddinHost()->now();
    // A time already past gives 0, for which VantraYield still checks once for a stop request.
    const uint64_t milliseconds = endTime > now ? static_cast<uint64_t>(endTime - now) * 1000 : 0;
    return VantraYield(milliseconds);
}

}  // extern "C"
