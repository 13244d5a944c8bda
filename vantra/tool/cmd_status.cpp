// vtool status: the status lines of the running add-in tasks and of the server host.
#include <cstdio>
#include <string>
#include <vector>

#include "addin/server_area.h"
#include "addin/task_registry.h"
#include "commands.h"
#include "json_out.h"

namespace vtool {

namespace {

// Takes one snapshot of the live tasks and prints it, either as a JSON array built here or as the
// text describeTasks makes of the same entries. Help and wrong usage are settled before the
// platform session is opened, so neither needs one. The exit code is 0 on success, 1 when the
// session fails and 2 for wrong usage.
const char kUsage[] =
    "usage: vtool status\n"
    "Shows the status lines of the running add-in tasks, one per line as\n"
    "\"TASK[PID]  LABEL: TEXT\" (the server host is the task \"server\"; its lines after the\n"
    "first show the state of each task it runs). --json prints one JSON array.\n";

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
    const std::vector<vantra::addin::TaskEntry> tasks =
        vantra::addin::liveTasks(vantra::addin::tasksDirectory());
    if (jsonOutput()) {
        Json json;
        json.array();
        for (const vantra::addin::TaskEntry &task : tasks) {
            json.object().field("task", task.key).fieldInt("pid", task.pid).key("lines").array();
            for (const vantra::addin::ShownLine &line : task.lines)
                json.object().field("label", line.label).field("text", line.text).end();
            // The first end() closes the "lines" array, the second the task's object; with no
            // tasks the output is an empty array and the exit code is still 0.
            json.end().end();
        }
        json.end().print();
        return 0;
    }
    const std::string text = vantra::addin::describeTasks(tasks);
    std::fputs(text.empty() ? "no add-in tasks are running\n" : text.c_str(), stdout);
    return 0;
}

}  // namespace vtool
