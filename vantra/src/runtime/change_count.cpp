/*
 * Keeps a change counter for this process and reaches a shared one through the settings file; a
 * stamp combines the two for comparison with an earlier stamp.
 */
#include "runtime/change_count.h"

#include <atomic>

#include "runtime/settings_file.h"

namespace vantra {

namespace {

std::atomic<uint64_t> g_localChanges{0};
// Held as a bare tick count so that it can be atomic; 250 ms is converted to the clock's own unit.
std::atomic<std::chrono::steady_clock::rep> g_interval{
    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(250))
        .count()};

}  // namespace

std::chrono::steady_clock::duration lookAgainInterval() {
    return std::chrono::steady_clock::duration(g_interval.load(std::memory_order_relaxed));
}

void setLookAgainInterval(std::chrono::steady_clock::duration interval) {
    g_interval.store(interval.count(), std::memory_order_relaxed);
}

ChangeStamp changeStamp() {
    ChangeStamp stamp;
    // Read first: a change announced while the shared counter is read counts at the next check.
    stamp.localCount = g_localChanges.load(std::memory_order_acquire);
    // Without a settings file the stamp keeps shared = false, so nothing may be kept on its
    // strength.
    if (std::shared_ptr<SettingsFile> settings = currentSettingsFile())
        stamp.shared = settings->sharedChanges(stamp.sharedCount);
    return stamp;
}

void announceChange() {
    if (std::shared_ptr<SettingsFile> settings = currentSettingsFile())
        settings->raiseSharedChanges();
    announceLocalChange();
}

void announceLocalChange() {
    g_localChanges.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace vantra
