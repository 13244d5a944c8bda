// The short lock's sleep on Windows: the system's wait on an address, which checks the word and
// sleeps as one step, so a release between the two cannot be missed.
#if defined(_WIN32)

#include "runtime/short_lock.h"

#include "os/windows_api.h"

namespace vantra {

void waitOnWord(std::atomic<uint32_t> &word, uint32_t value) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    // A spurious return only sends the caller round its loop again.
    WaitOnAddress(&word, &value, sizeof value, INFINITE);
}

void wakeOneOnWord(std::atomic<uint32_t> &word) {
    WakeByAddressSingle(&word);
}

}  // namespace vantra

#endif
