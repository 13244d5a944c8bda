// vserver: the server host. Starts the add-in tasks named by the setting ServerTasks (none that
// is still running from an earlier host), shows each task's state on its status lines, logs
// their ends, and on SIGTERM, SIGINT or "vtool tell server quit" asks every task to stop, waits
// for them (killing those that outstay the stop timeout) and exits. Its tasks end with it however
// it ends: each is sent SIGTERM by the kernel when the host goes (on Windows the job object the
// tasks run in ends them). Restarts nothing of its own;
// "vtool tell server start|restart TASK" starts a task of ServerTasks again.
#include <time.h>
#include <unistd.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "addin/server_area.h"
#include "addin/task_registry.h"
#include "kmbcs/kmbcs.h"
#include "loader/library_path.h"
#include "runtime/path_text.h"
#include "runtime/runtime.h"
#include "task_children.h"
#include "task_programs.h"
#include "task_states.h"
#include "vantra/vaddin.h"
#include "vantra/vmq.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace {

const char kUsage[] =
    "usage: vserver [--ini PATH] [--poll MS] [--stop-timeout MS]\n"
    "       vserver [--ini PATH] status\n"
    "Runs the server: starts the add-in tasks named by the setting ServerTasks (comma-separated\n"
    "program names or absolute paths; names are looked up in the setting TaskDirectory, then\n"
    "beside vserver), passing each the settings file as \"=PATH\". SIGTERM, SIGINT or\n"
    "\"vtool tell server quit\" stop the server: every task is asked to stop (as by\n"
    "\"vtool tell TASK quit\"); tasks still running after the stop timeout are killed. Tasks\n"
    "end with the server however it ends (even when it is killed); a task still running from\n"
    "an earlier server is not started a second time. \"vtool tell server start TASK\" starts\n"
    "a task of ServerTasks that is not running (\"restart\" stops it first).\n"
    "  --ini PATH          the settings file (else $VANTRA_INI, else ./VANTRA.INI)\n"
    "  --poll MS           how often the server looks at its tasks (default 500)\n"
    "  --stop-timeout MS   how long tasks may take to stop (default 30000)\n"
    "  status              show the status lines of the running tasks (the server's show\n"
    "                      each task's state)\n"
    "The log is vserver.log in the data directory.\n";

// One server per data directory: the queue is held while this server runs.
const char kServerQueue[] = "vserver";

struct Options {
    std::string ini;
    long pollMs = 500;
    long stopTimeoutMs = 30000;
    bool status = false;
};

bool parseMilliseconds(const char *text, long &value) {
    char *end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed <= 0 || parsed > 86'400'000) return false;
    value = parsed;
    return true;
}

// 0: go on; 1: done, exit 0 (help); 2: wrong usage.
int parseOptions(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return 1;
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--ini") == 0 && hasValue) {
            options.ini = argv[++i];
        } else if (std::strcmp(arg, "--poll") == 0 && hasValue) {
            if (!parseMilliseconds(argv[++i], options.pollMs)) return 2;
        } else if (std::strcmp(arg, "--stop-timeout") == 0 && hasValue) {
            if (!parseMilliseconds(argv[++i], options.stopTimeoutMs)) return 2;
        } else if (std::strcmp(arg, "status") == 0 && !options.status) {
            options.status = true;
        } else {
            return 2;
        }
    }
    return 0;
}

void complain(const char *what, VSTATUS status) {
    char text[256] = "";
    OSLoadString(0, status, text, sizeof text);
    std::fprintf(stderr, "vserver: %s: %s (0x%X)\n", what, vantra::toNative(text).c_str(),
                 VERR(status));
}

// The log takes stored text; program paths and error texts of the host are translated.
void log(const std::string &hostText) {
    AddInLogMessageText(vantra::toKmbcs(hostText).c_str(), 0);
}

void sleepMs(long ms) {
#if defined(_WIN32)
    // Windows interrupts no sleep: a stop request is seen at the next look, within one poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#else
    const timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);  // a stop signal ends it early
#endif
}

// Where task program names are looked up: TaskDirectory, then beside vserver.
std::vector<std::string> taskDirectories() {
    std::vector<std::string> directories;
    std::optional<std::string> configured = vantra::getSetting("TaskDirectory");
    if (configured && !configured->empty())
        directories.push_back(vantra::tidyPath(
            vantra::joinPath(vantra::directoryOf(vantra::settingsFilePath()), *configured)));
    directories.push_back(vantra::loader::programDirectory());
    return directories;
}

// The live task of that key not started by this host (a task left over from an earlier host):
// its process id, else 0.
pid_t runningElsewhere(const std::string &key) {
    for (const vantra::addin::TaskEntry &entry :
         vantra::addin::liveTasks(vantra::addin::tasksDirectory()))
        if (entry.key == key) return entry.pid;
    return 0;
}

std::vector<std::string> serverTasks() {
    std::optional<std::string> list = vantra::getSetting("ServerTasks");
    return vserver::splitTaskList(list.value_or(""));
}

void startTask(const std::string &entry, vserver::TaskChildren &children,
               vserver::TaskStates &states) {
    std::string program, error;
    pid_t pid = 0;
    if (!vserver::findTaskProgram(entry, taskDirectories(), program, error)) {
        log("vserver: cannot start " + entry + ": " + error);
        states.set(entry, "not started: " + error);
        return;
    }
    // A task still running from before would work beside a second copy of itself (two
    // routers on one mail box): it is left alone and not started again.
    if (pid_t other = runningElsewhere(vantra::addin::taskKey(program))) {
        const std::string state =
            "already running (pid " + std::to_string(other) + "), not started again";
        log("vserver: " + entry + " is " + state);
        states.set(entry, state);
        return;
    }
    if (!children.start(entry, program, vantra::settingsFilePath(), error, pid)) {
        log("vserver: cannot start " + entry + ": " + error);
        states.set(entry, "not started: " + error);
        return;
    }
    log("vserver: started " + program);
    states.set(entry, "running (pid " + std::to_string(pid) + ")");
}

void startTasks(vserver::TaskChildren &children, vserver::TaskStates &states) {
    for (const std::string &entry : serverTasks()) startTask(entry, children, states);
}

// A task asked for by "vtool tell server start|restart TASK", waiting until no copy of it runs
// (a restarted task is still stopping) for at most the stop timeout.
struct PendingStart {
    std::string entry;
    std::string key;
    std::chrono::steady_clock::time_point until;
};

// Takes the start requests made since the last look. Only a task that ServerTasks names is
// started: a request names the task, never a program of its own choosing.
void takeStartRequests(std::vector<PendingStart> &pending, const Options &options) {
    const std::vector<std::string> names = vantra::addin::takeStartRequests(
        vantra::addin::tasksDirectory(), vantra::addin::taskKey("server"), ::getpid());
    if (names.empty()) return;
    const std::vector<std::string> directories = taskDirectories();
    for (const std::string &name : names) {
        const std::string wanted = vantra::addin::taskKey(name);
        std::optional<PendingStart> found;
        for (const std::string &entry : serverTasks()) {
            std::string program, error;
            const std::string key = vserver::findTaskProgram(entry, directories, program, error)
                                        ? vantra::addin::taskKey(program)
                                        : vantra::addin::taskKey(entry);
            if (key == wanted)
                found = PendingStart{entry, key,
                                     std::chrono::steady_clock::now() +
                                         std::chrono::milliseconds(options.stopTimeoutMs)};
        }
        if (!found) {
            log("vserver: not starting " + name + ": the setting ServerTasks does not name it");
            continue;
        }
        pending.push_back(*found);
    }
}

void startPending(std::vector<PendingStart> &pending, vserver::TaskChildren &children,
                  vserver::TaskStates &states) {
    for (auto start = pending.begin(); start != pending.end();) {
        if (children.runs(start->key) || runningElsewhere(start->key) != 0) {
            if (std::chrono::steady_clock::now() < start->until) {
                ++start;
                continue;
            }
            log("vserver: not starting " + start->entry + " again: it is still running");
        } else {
            startTask(start->entry, children, states);
        }
        start = pending.erase(start);
    }
}

void noteEnded(const std::vector<vserver::EndedTask> &ended, vserver::TaskStates &states) {
    for (const vserver::EndedTask &task : ended) {
        if (task.how == "killed") {
            log("vserver: " + task.key + " (pid " + std::to_string(task.pid) +
                ") did not stop in time and was killed");
            states.set(task.entry, "killed: it did not stop in time");
            continue;
        }
        log("vserver: " + task.key + " (pid " + std::to_string(task.pid) + ") ended" +
            (task.how.empty() ? "" : ", " + task.how));
        states.set(task.entry, "ended" + (task.how.empty() ? "" : ", " + task.how));
    }
}

void showRunning(std::size_t running, std::size_t &shown) {
    if (running == shown) return;
    shown = running;
    AddInSetStatusText(
        (std::to_string(running) + (running == 1 ? " task" : " tasks") + " running").c_str());
}

void stopTasks(vserver::TaskChildren &children, vserver::TaskStates &states,
               const Options &options) {
    AddInSetStatusText("Stopping");
    log("vserver: stopping " + std::to_string(children.running()) + " task(s)");
    const std::string tasks = vantra::addin::tasksDirectory();
    children.requestStop(tasks);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.stopTimeoutMs);
    while (children.running() > 0 && std::chrono::steady_clock::now() < deadline) {
        sleepMs(options.pollMs);
        noteEnded(children.reap(), states);
    }
    noteEnded(children.killRemaining(), states);
    vantra::addin::liveTasks(tasks);  // clears the entries killed tasks left behind
}

int serve(const Options &options) {
    VHMODULE module = 0;
    VSTATUS status = AddInBeginSession("server", &module);
    if (status != VNOERROR) {
        complain("the server could not start", status);
        return 1;
    }
    status = MQCreate(kServerQueue, 1, 0);
    if (status != VNOERROR) {
        complain("another server may be running for this data directory", status);
        AddInEndSession();
        return 1;
    }
    VHMQUEUE guard = 0;
    MQOpen(kServerQueue, 0, &guard);
    log("vserver: started for " + vantra::dataDirectory());

    vserver::TaskChildren children;
    vserver::TaskStates states;
    startTasks(children, states);
    std::size_t shown = static_cast<std::size_t>(-1);
    std::vector<PendingStart> pending;
    while (!AddInShouldTerminate()) {
        noteEnded(children.reap(), states);
        takeStartRequests(pending, options);
        startPending(pending, children, states);
        showRunning(children.running(), shown);
        sleepMs(options.pollMs);
    }
    stopTasks(children, states, options);
    log("vserver: stopped");
    MQClose(guard, 0);
    AddInEndSession();
    return 0;
}

int showStatus() {
    const std::string text =
        vantra::addin::describeTasks(vantra::addin::liveTasks(vantra::addin::tasksDirectory()));
    std::fputs(text.empty() ? "no add-in tasks are running\n" : text.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
    // The platform's programs write their output and the log's echo as vtool does, byte for byte:
    // no "\r\n" for "\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    Options options;
    int parsed = parseOptions(argc, argv, options);
    if (parsed != 0) {
        std::fputs(kUsage, parsed == 1 ? stdout : stderr);
        return parsed == 1 ? 0 : 2;
    }
    std::string iniArgument = options.ini.empty() ? std::string() : "=" + options.ini;
    char *platformArgv[] = {iniArgument.data(), nullptr};
    VSTATUS status = VantraInitExtended(1, platformArgv);
    if (status != VNOERROR) {
        complain("the platform did not start", status);
        return 1;
    }
    int result = options.status ? showStatus() : serve(options);
    VantraTerm();
    return result;
}
