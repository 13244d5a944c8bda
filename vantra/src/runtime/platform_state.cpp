// Starting and ending the platform. The process start is counted: every VantraInitExtended needs
// one VantraTerm, and the last VantraTerm forgets the settings file, after which the platform can
// be started again (possibly with another file). Threads are counted per thread.
#include <memory>
#include <mutex>

#include "runtime/call_boundary.h"
#include "runtime/runtime.h"
#include "runtime/settings_file.h"
#include "runtime/settings_location.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra {

namespace {

struct RuntimeState {
    std::mutex mutex;
    unsigned processStarts = 0;
    std::shared_ptr<SettingsFile> settings;  // set while started
};

// Never destroyed: other units' static destructors may still ask for settings at exit.
RuntimeState &state() {
    static RuntimeState *const instance = new RuntimeState;
    return *instance;
}

thread_local unsigned t_threadStarts = 0;

}  // namespace

std::shared_ptr<SettingsFile> currentSettingsFile() {
    RuntimeState &s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.settings;
}

bool platformInitialised() {
    RuntimeState &s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.processStarts > 0;
}

std::string settingsFilePath() {
    auto settings = currentSettingsFile();
    return settings ? settings->path() : std::string();
}

std::optional<std::string> getSetting(std::string_view name) {
    auto settings = currentSettingsFile();
    if (!settings) return std::nullopt;
    return settings->get(name);
}

VSTATUS setSetting(std::string_view name, std::string_view value) {
    auto settings = currentSettingsFile();
    if (!settings) return VERR_NOT_INITIALIZED;
    return settings->set(name, value);
}

std::vector<std::pair<std::string, std::string>> listSettings() {
    auto settings = currentSettingsFile();
    if (!settings) return {};
    return settings->entries();
}

}  // namespace vantra

using vantra::RuntimeState;

extern "C" {

VSTATUS VantraInitExtended(int argc, char **argv) {
    return vantra::callBoundary([&]() -> VSTATUS {
        RuntimeState &s = vantra::state();
        std::lock_guard<std::mutex> guard(s.mutex);
        // A nested start keeps the file of the first one; its arguments are not looked at.
        if (s.processStarts > 0) {
            ++s.processStarts;
            return VNOERROR;
        }
        std::string path;
        VSTATUS status = vantra::locateSettingsFile(argc, argv, path);
        if (status != VNOERROR) return status;
        s.settings = std::make_shared<vantra::SettingsFile>(std::move(path));
        s.processStarts = 1;
        return VNOERROR;
    });
}

VSTATUS VantraInitThread(void) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (!vantra::platformInitialised()) return VERR_NOT_INITIALIZED;
        ++vantra::t_threadStarts;
        return VNOERROR;
    });
}

void VantraTermThread(void) {
    vantra::valueBoundary([&] {
        if (vantra::t_threadStarts > 0) --vantra::t_threadStarts;
    });
}

void VantraTerm(void) {
    vantra::valueBoundary([&] {
        RuntimeState &s = vantra::state();
        std::lock_guard<std::mutex> guard(s.mutex);
        if (s.processStarts == 0) return;
        if (--s.processStarts == 0) s.settings.reset();
    });
}

}  // extern "C"
