#include "addin/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace vantra::addin {

namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

struct sigaction g_previousTerm {};
struct sigaction g_previousInt {};

// A C handler of this file alone: the library defines no global name beyond its public calls.
extern "C" {
static void onStopSignal(int) {
    g_stop.store(true, std::memory_order_relaxed);
}
}

}  // namespace

void installStopHandlers() {
    g_stop.store(false);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a sleeping task wakes up and sees the request at once.
    action.sa_flags = 0;
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    ::sigaction(SIGINT, &action, &g_previousInt);
}

void restoreStopHandlers() {
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    g_stop.store(false);
}

bool stopSignalled() {
    return g_stop.load(std::memory_order_relaxed);
}

}  // namespace vantra::addin
