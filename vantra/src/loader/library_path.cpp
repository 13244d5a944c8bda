/*
 * Turns a library name into the path to load. An absolute path passes through unchanged, while a
 * bare file name is joined to the filter directory, which comes from the setting or, failing that,
 * from where the program lies.
 */
#include "loader/library_path.h"

#include <string_view>

#include "loader/shared_library.h"
#include "runtime/path_text.h"
#include "runtime/runtime.h"
#include "vantra/vstatus.h"

namespace vantra::loader {

std::string programDirectory() {
    const std::string program = programFile();
    if (program.empty()) return {};
    return directoryOf(program);
}

std::string filterDirectory() {
    const std::string settings = settingsFilePath();
    if (!settings.empty()) {
        std::optional<std::string> configured = getSetting("FilterDirectory");
        if (configured && !configured->empty())
            return tidyPath(joinPath(directoryOf(settings), *configured));
    }
    return programDirectory();
}

VSTATUS libraryPath(const char *name, std::string &path) {
    if (name == nullptr) return VERR_LIB_BAD_NAME;
    const std::string_view text = name;
    if (text.empty() || text == "." || text == "..") return VERR_LIB_BAD_NAME;
    // Tested before the separator check below, which would otherwise refuse absolute paths too.
    if (isAbsolutePath(text)) {
        path.assign(text);
        return VNOERROR;
    }
    if (text.find_first_of("/\\") != std::string_view::npos) return VERR_LIB_BAD_NAME;
    const std::string directory = filterDirectory();
    if (directory.empty()) return VERR_LIB_NOT_FOUND;
    // Whether the file exists is not checked here; loadModule finds that out.
    path = joinPath(directory, text);
    return VNOERROR;
}

}  // namespace vantra::loader
