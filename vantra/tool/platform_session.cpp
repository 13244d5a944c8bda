#include <cstdio>
#include <string>

#include "commands.h"
#include "tool_common.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {
std::string g_iniArg;
}

void setIniPath(const char *path) {
    g_iniArg = std::string("=") + path;
}

int reportFailure(const char *command, const char *what, VSTATUS status) {
    char text[256] = "";
    OSLoadString(0, VERR(status), text, sizeof text);
    std::fprintf(stderr, "vtool %s: %s: %s (0x%X)\n", command, what, shown(text).c_str(),
                 VERR(status));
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
