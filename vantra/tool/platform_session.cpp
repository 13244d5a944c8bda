#include <cstdio>
#include <string>

#include "commands.h"
#include "identity/id_in_use.h"
#include "tool_common.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {
std::string g_iniArg;
}

void setIniPath(const char *path) {
    g_iniArg = std::string("=") + path;
}

namespace {

// The ID file the settings name for the process: the resolved path, else the setting as written
// (a name that would leave the data directory is not resolved).
std::string idFileNamed() {
    if (auto path = vantra::identity::idInUsePath(); path && !path->empty()) return *path;
    for (const char *setting :
         {vantra::identity::kServerKeyFileSetting, vantra::identity::kKeyFileSetting}) {
        char value[VMAXPATH + 1] = "";
        if (OSGetEnvironmentString(setting, value, VMAXPATH) && value[0] != '\0')
            return std::string(value) + " (setting " + setting + ")";
    }
    return "(none)";
}

}  // namespace

int reportFailure(const char *command, const char *what, VSTATUS status) {
    char text[256] = "";
    OSLoadString(0, VERR(status), text, sizeof text);
    // A failure of the ID in use names its file: the database in `what` is not the one missing.
    const std::string detail =
        VERR(status) == VERR_ID_FILE_MISSING ? ": " + shown(idFileNamed()) : std::string();
    std::fprintf(stderr, "vtool %s: %s: %s%s (0x%X)\n", command, what, shown(text).c_str(),
                 detail.c_str(), VERR(status));
    return 1;
}

PlatformSession::PlatformSession() {
    char empty[] = "";
    char *argv[2] = {g_iniArg.empty() ? empty : g_iniArg.data(), nullptr};
    VSTATUS st = VantraInitExtended(1, argv);
    if (st != VNOERROR) {
        char text[256] = "";
        OSLoadString(0, VERR(st), text, sizeof text);
        std::fprintf(stderr, "vtool: the platform did not start: %s (0x%X)\n", shown(text).c_str(),
                     VERR(st));
        return;
    }
    ok_ = true;
}

PlatformSession::~PlatformSession() {
    if (ok_) VantraTerm();
}

}  // namespace vtool
