/*
 * Keeps one process-wide map from agent name to native routine, guarded by a mutex.
 * AgentRegisterNative adds, replaces or removes entries and findNativeRoutine looks them up, both
 * folding names the same way so that case does not matter. A lookup returns a copy, so the lock is
 * released before the caller can use the routine.
 */
#include "agents/native_registry.h"

#include <map>
#include <mutex>
#include <string_view>

#include "runtime/call_boundary.h"
#include "vantra/vstatus.h"

namespace vantra::agents {

namespace {

constexpr std::size_t kLongestName = 255;

// Registered names are kept folded to ASCII lower case, as they compare without regard to it.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, NativeRoutine> routines;
};

Registry &registry() {
    static Registry *instance = new Registry;  // never destroyed: agents may run during exit
    return *instance;
}

}  // namespace

std::optional<NativeRoutine> findNativeRoutine(const std::vector<std::string> &names) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    for (const std::string &name : names) {
        // The name as given is tried before its bare form: "(Cleanup)" looks for "(cleanup)", then
        // "cleanup". The second candidate stays empty for other names, and also for "()", and is
        // skipped.
        std::string_view candidates[] = {name, {}};
        if (name.size() >= 2 && name.front() == '(' && name.back() == ')')
            candidates[1] = std::string_view(name).substr(1, name.size() - 2);
        for (std::string_view candidate : candidates) {
            if (candidate.empty()) continue;
            auto it = r.routines.find(folded(candidate));
            if (it != r.routines.end()) return it->second;
        }
    }
    return std::nullopt;
}

}  // namespace vantra::agents

extern "C" VSTATUS AgentRegisterNative(const char *name, VAGENTNATIVEPROC routine, void *context) {
    return vantra::callBoundary([&]() -> VSTATUS {
        using namespace vantra::agents;
        if (name == nullptr) return VERR_BAD_PARAM;
        const std::string_view text(name);
        if (text.empty() || text.size() > kLongestName) return VERR_BAD_PARAM;
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        // A null routine unregisters the name, and doing so for an unknown name still succeeds.
        if (routine == nullptr)
            r.routines.erase(folded(text));
        else
            r.routines[folded(text)] = NativeRoutine{routine, context};
        return VNOERROR;
    });
}
