#include "runtime/change_count.h"

#include <atomic>

#include "runtime/settings_file.h"

namespace vantra {

namespace {

std::atomic<uint64_t> g_localChanges{0};

}  // namespace

ChangeStamp changeStamp() {
    ChangeStamp stamp;
    // Read first: a change announced while the shared counter is read counts at the next check.
    stamp.localCount = g_localChanges.load(std::memory_order_acquire);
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
