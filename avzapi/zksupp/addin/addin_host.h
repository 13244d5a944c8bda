// What the add-in services wait with and ask the server: the sleep, the stop request and the
// calendar clock. Tests replace them so that no test waits for seconds.
#pragma once

#include <cstdint>

struct ZKIADDINHOST {
    void (*sleep)(uint32_t milliseconds);
    bool (*stopRequested)(void);  // the server asks the task to stop
    int64_t (*now)(void);         // calendar time in seconds
};

// Waits sleep in steps of this many milliseconds and check for a stop request before each.
inline constexpr uint32_t ZKI_YIELD_STEP_MS = 5000;

extern "C" {

// The routines in use; the system's sleep, the platform's stop request and time() unless
// replaced.
const ZKIADDINHOST *ZKIAddinHost(void);
// Replaces them; null restores the defaults.
void ZKIAddinUseHost(const ZKIADDINHOST *host);

// Gives the server `milliseconds`: before each whole 5000 ms step (or once when there is none)
// checks for a stop request, then sleeps the remainder. Returns 1 when a stop request was seen,
// else 0; a request arriving during the remainder is seen by the next call.
uint32_t VantraYield(uint64_t milliseconds);

// VantraYield until the calendar time `endTime` (seconds; at once when it has passed).
uint32_t VantraWait(int64_t endTime);

}  // extern "C"
