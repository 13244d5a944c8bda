// The data directory: the variable "Directory", taken relative to the settings file's directory,
// else the settings file's directory itself.
#include <cstring>

#include "runtime/call_boundary.h"
#include "runtime/path_text.h"
#include "runtime/runtime.h"
#include "vantra/vruntime.h"

namespace vantra {

std::string dataDirectory() {
    const std::string settings = settingsFilePath();
    if (settings.empty()) return {};
    const std::string base = directoryOf(settings);
    std::optional<std::string> configured = getSetting("Directory");
    if (!configured || configured->empty()) return base;
    return tidyPath(joinPath(base, *configured));
}

}  // namespace vantra

extern "C" uint16_t OSGetDataDirectory(char *buffer) {
    return vantra::valueBoundary([&]() -> uint16_t {
        if (buffer == nullptr) return 0;
        // Answered as the system writes paths, for callers that join names to it.
        const std::string directory = vantra::nativePath(vantra::dataDirectory());
        // A path that does not fit is not cut: a shortened path would name another directory.
        if (directory.size() >= VMAXPATH) {
            buffer[0] = '\0';
            return 0;
        }
        std::memcpy(buffer, directory.c_str(), directory.size() + 1);
        return static_cast<uint16_t>(directory.size());
    });
}
