// vtool tell: gives a console command to running add-in tasks (the server host is the task
// "server"). Tasks understand "quit" (also "exit"): they stop at their next look.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "addin/server_area.h"
#include "addin/task_registry.h"
#include "commands.h"

namespace vtool {

namespace {

const char kUsage[] =
    "usage: vtool tell TASK quit\n"
    "Asks the running add-in task TASK to stop, as the server does when it stops. TASK is the\n"
    "task's program name (any case; \"server\" is the server host) or its process id; every\n"
    "running task of that name is asked. \"exit\" is the same as \"quit\". See vtool status.\n";

bool isStopCommand(const char *command) {
    return strcasecmp(command, "quit") == 0 || strcasecmp(command, "exit") == 0;
}

bool isNumber(const char *text) {
    if (*text == '\0') return false;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

}  // namespace

int cmdTell(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char *task = argv[1];
    if (!isStopCommand(argv[2])) {
        std::fprintf(stderr, "vtool tell: unknown command \"%s\"; tasks understand \"quit\"\n",
                     argv[2]);
        return 2;
    }
    PlatformSession session;
    if (!session.ok()) return 1;
    const std::string directory = vantra::addin::tasksDirectory();
    const std::string key = vantra::addin::taskKey(task);
    const bool byPid = isNumber(task);
    int asked = 0;
    for (const vantra::addin::TaskEntry &entry : vantra::addin::liveTasks(directory)) {
        if (byPid ? std::to_string(entry.pid) != task : entry.key != key) continue;
        if (!vantra::addin::requestStop(directory, entry.key, entry.pid)) {
            std::fprintf(stderr, "vtool tell: cannot ask %s[%d] to stop\n", entry.key.c_str(),
                         static_cast<int>(entry.pid));
            return 1;
        }
        std::printf("asked %s[%d] to stop\n", entry.key.c_str(), static_cast<int>(entry.pid));
        ++asked;
    }
    if (asked == 0) {
        std::fprintf(stderr, "vtool tell: no task \"%s\" is running\n", task);
        return 1;
    }
    return 0;
}

}  // namespace vtool
