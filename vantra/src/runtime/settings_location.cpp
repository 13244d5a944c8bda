#include "runtime/settings_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "runtime/path_text.h"
#include "vantra/vstatus.h"

namespace vantra {

namespace {

constexpr const char *kEnvironmentVariable = "VANTRA_INI";
constexpr const char *kDefaultName = "VANTRA.INI";

// The path as given by the caller, before it is made absolute.
std::string chosenPath(int argc, char **argv) {
    for (int i = 0; argv != nullptr && i < argc; ++i)
        if (argv[i] != nullptr && argv[i][0] == '=') return argv[i] + 1;
    const char *fromEnvironment = std::getenv(kEnvironmentVariable);
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') return fromEnvironment;
    return kDefaultName;
}

// The working directory, or empty when it cannot be had.
std::string workingDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.c_str();
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

VSTATUS locateSettingsFile(int argc, char **argv, std::string &path) {
    std::string chosen = chosenPath(argc, argv);
    if (chosen.empty()) return VERR_NO_INI;
    // Made absolute now, so a later change of the working directory keeps the same file.
    if (chosen.front() != '/') {
        std::string cwd = workingDirectory();
        if (cwd.empty()) return VERR_NO_INI;
        chosen = joinPath(cwd, chosen);
    }
    chosen = tidyPath(chosen);

    struct stat info;
    if (::stat(chosen.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return VERR_NO_INI;
    if (::access(chosen.c_str(), R_OK) != 0) return VERR_IO;
    path = std::move(chosen);
    return VNOERROR;
}

}  // namespace vantra
