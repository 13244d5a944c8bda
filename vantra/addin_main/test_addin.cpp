// A small add-in task for the platform's tests: replaces its default status line with its own,
// logs a line holding '%' characters, reads a text of its own module, and waits until the server
// asks it to stop. The setting TestAddInPollMs sets the wait between two looks (default 20 ms).
#include <time.h>

#include <cstdlib>
#include <string>

#include "vantra/vaddin.h"
#include "vantra/vruntime.h"

// The program's own string table, found through its module handle (a Windows program exports
// it by name like a library).
#if defined(_WIN32)
#define TEST_ADDIN_EXPORT __declspec(dllexport)
#else
#define TEST_ADDIN_EXPORT __attribute__((visibility("default")))
#endif
extern "C" TEST_ADDIN_EXPORT const char *VantraModuleString(unsigned id) {
    return id == 1 ? "test add-in text" : nullptr;
}

namespace {

long pollMilliseconds() {
    char value[16] = "";
    if (!OSGetEnvironmentString("TestAddInPollMs", value, sizeof value - 1)) return 20;
    long ms = std::strtol(value, nullptr, 10);
    return ms > 0 ? ms : 20;
}

}  // namespace

VSTATUS AddInMain(VHMODULE module, int, char **) {
    VHMODULE defaultModule = 0;
    VHSTATUSLINE defaultLine = 0;
    AddInQueryDefaults(&defaultModule, &defaultLine);
    AddInDeleteStatusLine(defaultLine);
    VHSTATUSLINE line = AddInCreateStatusLine("Test Add-in");
    AddInSetDefaults(defaultModule, line);
    AddInSetStatusText("Running at 100%");

    AddInLogMessageText("test_addin: started, 100% %s %d %n kept", 0);
    char text[64] = "";
    OSLoadString(module, 1, text, sizeof text);
    AddInLogMessageText((std::string("test_addin: module says: ") + text).c_str(), 0);

    const long ms = pollMilliseconds();
    const timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    while (!AddInShouldTerminate()) nanosleep(&pause, nullptr);

    AddInSetStatusText("Terminating");
    AddInLogMessageText("test_addin: stopping", 0);
    AddInDeleteStatusLine(line);
    return 0;
}
