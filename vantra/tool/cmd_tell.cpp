// vtool tell: gives a console command to running add-in tasks (the server host is the task
// "server"). Tasks understand "quit" (also "exit"): they stop at their next look. The server host
// also starts a task of its ServerTasks on request, and restarts one.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "addin/server_area.h"
#include "addin/task_registry.h"
#include "commands.h"
#include "replication/replicator_run.h"

namespace vtool {

namespace {

// Turns a command line into requests to tasks that are already running. cmdTell picks the path
// from the argument count and the words: startTask for the server host, replicateNow for the
// replicator, askToStop for the rest. Each path opens its own platform session and looks the
// target up among the live tasks before it asks for anything. Exit code 0 means the request was
// made, not that the task has acted on it; 1 means the session, the target or the request failed,
// and 2 wrong usage.
const char kUsage[] =
    "usage: vtool tell TASK quit\n"
    "       vtool tell server start TASK\n"
    "       vtool tell server restart TASK\n"
    "       vtool tell vreplica replicate\n"
    "quit     asks the running add-in task TASK to stop, as the server does when it stops. TASK\n"
    "         is the task's program name (any case; \"server\" is the server host) or its\n"
    "         process id; every running task of that name is asked. \"exit\" is the same.\n"
    "start    asks the running server host to start TASK, a task its setting ServerTasks\n"
    "         names, when no copy of it runs (after it ended or was told to quit).\n"
    "restart  asks TASK to stop and the server host to start it again once it has ended.\n"
    "replicate asks the replicator to replicate with its servers at once rather than at its\n"
    "         next scheduled run; once that run has ended, its status line (vtool status) reads\n"
    "         \"Idle; replicated on request N\", N as printed here.\n"
    "The server host logs what it did (vserver.log). See vtool status.\n";

bool isStopCommand(const char *command) {
    return strcasecmp(command, "quit") == 0 || strcasecmp(command, "exit") == 0;
}

// Digits alone make a process id, so "4711" is one while "-5", "12a" and the empty text are names.
bool isNumber(const char *text) {
    if (*text == '\0') return false;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

}  // namespace

// Asks every running task of `task` (a name or a process id) to stop; the number asked, or -1
// after a message when a request could not be written.
int askToStop(const std::string &directory, const char *task) {
    const std::string key = vantra::addin::taskKey(task);
    const bool byPid = isNumber(task);
    int asked = 0;
    for (const vantra::addin::TaskEntry &entry : vantra::addin::liveTasks(directory)) {
        // The id is compared as text, so "0123" does not match process 123. A text of digits is
        // matched against ids alone, never against task names.
        if (byPid ? std::to_string(entry.pid) != task : entry.key != key) continue;
        if (!vantra::addin::requestStop(directory, entry.key, entry.pid)) {
            std::fprintf(stderr, "vtool tell: cannot ask %s[%d] to stop\n", entry.key.c_str(),
                         static_cast<int>(entry.pid));
            // Stops at the first failure; tasks asked earlier in the loop stay asked, and their
            // lines are already printed.
            return -1;
        }
        std::printf("asked %s[%d] to stop\n", entry.key.c_str(), static_cast<int>(entry.pid));
        ++asked;
    }
    return asked;
}

// vtool tell server start|restart TASK.
int startTask(const char *action, const char *task) {
    PlatformSession session;
    if (!session.ok()) return 1;
    const std::string directory = vantra::addin::tasksDirectory();
    // 0 stands for "no server found". Should several entries carry the server's key, the last one
    // listed is used.
    pid_t server = 0;
    for (const vantra::addin::TaskEntry &entry : vantra::addin::liveTasks(directory))
        if (entry.key == vantra::addin::taskKey("server")) server = entry.pid;
    if (server == 0) {
        std::fprintf(stderr, "vtool tell: no server is running to start %s\n", task);
        return 1;
    }
    if (strcasecmp(action, "restart") == 0) {
        // The stop requests are written before the start request. A count of 0 is no error here:
        // restarting a task that is not running comes down to starting it.
        if (askToStop(directory, task) < 0) return 1;
    } else {
        // A plain start refuses while a copy is live, so that no second one is asked for. The
        // comparison is by name key alone.
        for (const vantra::addin::TaskEntry &entry : vantra::addin::liveTasks(directory))
            if (entry.key == vantra::addin::taskKey(task)) {
                std::fprintf(stderr, "vtool tell: %s is running (pid %d); restart it instead\n",
                             task, static_cast<int>(entry.pid));
                return 1;
            }
    }
    if (!vantra::addin::requestStart(directory, server, task)) {
        std::fprintf(stderr, "vtool tell: cannot ask the server to start %s\n", task);
        return 1;
    }
    std::printf("asked server[%d] to start %s\n", static_cast<int>(server), task);
    return 0;
}

// vtool tell vreplica replicate.
int replicateNow() {
    PlatformSession session;
    if (!session.ok()) return 1;
    // Checked first, so that no request is made when no replicator is there to take it up.
    bool running = false;
    for (const vantra::addin::TaskEntry &entry :
         vantra::addin::liveTasks(vantra::addin::tasksDirectory()))
        if (entry.key == vantra::addin::taskKey("vreplica")) running = true;
    if (!running) {
        std::fprintf(stderr, "vtool tell: no task \"vreplica\" is running\n");
        return 1;
    }
    // An empty text reports failure; otherwise it is the request number that the user can look for
    // later in the replicator's status line.
    const std::string number = vantra::replication::requestImmediateRun();
    if (number.empty()) {
        std::fprintf(stderr, "vtool tell: cannot ask vreplica to replicate\n");
        return 1;
    }
    std::printf("asked vreplica to replicate now (request %s)\n", number.c_str());
    return 0;
}

int cmdTell(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // This four-word form has to be tried before the count check below, which turns away anything
    // but three words. "tell server start" without a task has three, passes that check and ends as
    // an unknown command.
    if (argc == 4 && strcasecmp(argv[1], "server") == 0 &&
        (strcasecmp(argv[2], "start") == 0 || strcasecmp(argv[2], "restart") == 0))
        return startTask(argv[2], argv[3]);
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char *task = argv[1];
    // Tested before the stop words because isStopCommand does not know "replicate". The task must
    // be named here: a process id followed by "replicate" is refused as an unknown command.
    if (strcasecmp(task, "vreplica") == 0 && strcasecmp(argv[2], "replicate") == 0)
        return replicateNow();
    if (!isStopCommand(argv[2])) {
        std::fprintf(stderr,
                     "vtool tell: unknown command \"%s\"; tasks understand \"quit\" (and the "
                     "server \"start TASK\" and \"restart TASK\", the replicator "
                     "\"replicate\")\n",
                     argv[2]);
        return 2;
    }
    PlatformSession session;
    if (!session.ok()) return 1;
    const int asked = askToStop(vantra::addin::tasksDirectory(), task);
    // askToStop has already printed the reason for a negative result, so nothing more is said; a
    // count of 0 has had no message yet and gets one below.
    if (asked < 0) return 1;
    if (asked == 0) {
        std::fprintf(stderr, "vtool tell: no task \"%s\" is running\n", task);
        return 1;
    }
    return 0;
}

}  // namespace vtool
