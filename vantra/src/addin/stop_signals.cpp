#include "addin/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace vantra::addin {

namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

#if defined(_WIN32)
// The C library of Windows has only signal(), which resets a handler to the default before it
// runs it, and delivers Ctrl-C and Ctrl-Break on a thread of their own; the handler only sets
// the flag and puts itself back.
using Handler = void (*)(int);
Handler g_previousTerm = SIG_DFL;
Handler g_previousInt = SIG_DFL;
Handler g_previousBreak = SIG_DFL;

extern "C" {
static void onStopSignal(int signal) {
    g_stop.store(true, std::memory_order_relaxed);
    ::signal(signal, onStopSignal);
}
}
#else
struct sigaction g_previousTerm {};
struct sigaction g_previousInt {};

// A C handler of this file alone: the library defines no global name beyond its public calls.
extern "C" {
static void onStopSignal(int) {
    g_stop.store(true, std::memory_order_relaxed);
}
}
#endif

}  // namespace

#if defined(_WIN32)
void installStopHandlers() {
    g_stop.store(false);
    g_previousTerm = ::signal(SIGTERM, onStopSignal);
    g_previousInt = ::signal(SIGINT, onStopSignal);
    g_previousBreak = ::signal(SIGBREAK, onStopSignal);
}

void restoreStopHandlers() {
    ::signal(SIGTERM, g_previousTerm);
    ::signal(SIGINT, g_previousInt);
    ::signal(SIGBREAK, g_previousBreak);
    g_stop.store(false);
}
#else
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
#endif

bool stopSignalled() {
    return g_stop.load(std::memory_order_relaxed);
}

}  // namespace vantra::addin
