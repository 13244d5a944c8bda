// vtool status: the status lines of the running add-in tasks and of the server host.
#include <cstdio>
#include <string>

#include "addin/server_area.h"
#include "addin/task_registry.h"
#include "commands.h"

namespace vtool {

namespace {

const char kUsage[] =
    "usage: vtool status\n"
    "Shows the status lines of the running add-in tasks, one per line as\n"
    "\"TASK[PID]  LABEL: TEXT\" (the server host is the task \"server\").\n";

}  // namespace

int cmdStatus(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    PlatformSession session;
    if (!session.ok()) return 1;
    const std::string text =
        vantra::addin::describeTasks(vantra::addin::liveTasks(vantra::addin::tasksDirectory()));
    std::fputs(text.empty() ? "no add-in tasks are running\n" : text.c_str(), stdout);
    return 0;
}

}  // namespace vtool
