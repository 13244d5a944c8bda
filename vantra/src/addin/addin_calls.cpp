// The add-in host calls: status lines, the server log and the stop request of a task. Status
// lines live in this process; while an add-in session runs they are also written to the task's
// entry in the task list, where vtool and the server host show them.
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "addin/display_text.h"
#include "addin/server_area.h"
#include "addin/server_log.h"
#include "addin/stop_signals.h"
#include "addin/task_registry.h"
#include "console/console_listener.h"
#include "loader/module_table.h"
#include "runtime/call_boundary.h"
#include "runtime/runtime.h"
#include "vantra/vaddin.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra::addin {

namespace {

// More lines than any task shows; a runaway caller gets 0 instead of growing without bound.
constexpr std::size_t kMaxStatusLines = 1024;

// The mutex guards every field. A session is running exactly while `task` is set; status lines and
// defaults can also be used without one.
struct AddInState {
    std::mutex mutex;
    std::map<VHSTATUSLINE, ShownLine> lines;  // ids ascend in creation order until they wrap
    // The search for a free id starts after this one, so a deleted line's id is not handed out
    // again until the ids wrap.
    VHSTATUSLINE lastLine = 0;
    // Either 0 or the id of a line in `lines`; deleting that line sets it back to 0.
    VHSTATUSLINE defaultLine = 0;
    VHMODULE defaultModule = 0;
    // The add-in session.
    std::unique_ptr<TaskRegistration> task;
    // Kept apart from `defaultModule`, which AddInSetDefaults may replace, so that the session's
    // end frees the module its start opened.
    VHMODULE programModule = 0;
    bool quitSeen = false;
    // The console of the server host (the task "server"); other tasks have none.
    std::unique_ptr<console::Listener> console;
};

AddInState &state() {
    static AddInState *const instance = new AddInState;  // outlives other units' destructors
    return *instance;
}

// Called with the mutex held after every change of the lines.
void publish(const AddInState &s) {
    // Lines made before a session stay in this process; the first change after one begins writes
    // them out with the rest.
    if (!s.task) return;
    std::vector<ShownLine> lines;
    for (const auto &[id, line] : s.lines) lines.push_back(line);
    s.task->writeStatus(lines);
}

VHSTATUSLINE createLine(AddInState &s, const char *label) {
    if (s.lines.size() >= kMaxStatusLines) return 0;
    VHSTATUSLINE id = s.lastLine;
    // 0 means "no line", so 0xFFFF is followed by 1. The loop ends because at most 1024 ids are
    // taken at a time.
    do id = static_cast<VHSTATUSLINE>(id == 0xFFFF ? 1 : id + 1);
    while (s.lines.count(id) != 0);
    s.lastLine = id;
    s.lines[id] = {label == nullptr ? std::string() : displayText(label, false), std::string()};
    publish(s);
    return id;
}

void deleteLine(AddInState &s, VHSTATUSLINE line) {
    // An unknown or already deleted id changes nothing and writes nothing.
    if (s.lines.erase(line) == 0) return;
    if (s.defaultLine == line) s.defaultLine = 0;
    publish(s);
}

// "text[ argument][: status text]", made harmless for a log line.
std::string logText(const char *text, VSTATUS additional, const char *argument) {
    std::string line = text == nullptr ? std::string() : displayText(text, true);
    // A null or empty argument adds no trailing space.
    if (argument != nullptr && argument[0] != '\0') line += ' ' + displayText(argument, true);
    if (additional != VNOERROR) {
        char statusText[256] = "";
        // A status without a loadable text is shown by its code: 0x0203 becomes "error 0x0203".
        if (OSLoadString(0, additional, statusText, sizeof statusText) == 0)
            std::snprintf(statusText, sizeof statusText, "error 0x%04X", VERR(additional));
        line += ": ";
        line += displayText(statusText, true);
    }
    return line;
}

}  // namespace

}  // namespace vantra::addin

using vantra::addin::AddInState;

extern "C" {

void AddInQueryDefaults(VHMODULE *module, VHSTATUSLINE *statusLine) {
    vantra::valueBoundary([&] {
        AddInState &s = vantra::addin::state();
        std::lock_guard<std::mutex> guard(s.mutex);
        if (module != nullptr) *module = s.defaultModule;
        if (statusLine != nullptr) *statusLine = s.defaultLine;
    });
}

VHSTATUSLINE AddInCreateStatusLine(const char *taskName) {
    return vantra::valueBoundary([&]() -> VHSTATUSLINE {
        AddInState &s = vantra::addin::state();
        std::lock_guard<std::mutex> guard(s.mutex);
        return vantra::addin::createLine(s, taskName);
    });
}

void AddInSetDefaults(VHMODULE module, VHSTATUSLINE statusLine) {
    vantra::valueBoundary([&] {
        AddInState &s = vantra::addin::state();
        std::lock_guard<std::mutex> guard(s.mutex);
        s.defaultModule = module;
        // An id that names no line becomes 0, so later status texts are dropped until a valid
        // default is set.
        s.defaultLine = s.lines.count(statusLine) != 0 ? statusLine : 0;
    });
}

void AddInDeleteStatusLine(VHSTATUSLINE statusLine) {
    vantra::valueBoundary([&] {
        AddInState &s = vantra::addin::state();
        std::lock_guard<std::mutex> guard(s.mutex);
        vantra::addin::deleteLine(s, statusLine);
    });
}

void AddInSetStatusText(const char *text) {
    vantra::valueBoundary([&] {
        AddInState &s = vantra::addin::state();
        std::lock_guard<std::mutex> guard(s.mutex);
        // Without a default line the id is 0, which createLine never gives out, so the search
        // fails and the text is ignored.
        auto line = s.lines.find(s.defaultLine);
        if (line == s.lines.end()) return;
        // Null clears the text; the line and its label stay.
        line->second.text =
            text == nullptr ? std::string() : vantra::addin::displayText(text, false);
        vantra::addin::publish(s);
    });
}

void AddInLogMessageText(const char *text, VSTATUS additional) {
    vantra::valueBoundary(
        [&] { vantra::addin::writeLog(vantra::addin::logText(text, additional, nullptr)); });
}

void AddInLogErrorText(const char *text, VSTATUS additional, const char *argument) {
    vantra::valueBoundary(
        [&] { vantra::addin::writeLog(vantra::addin::logText(text, additional, argument)); });
}

VBOOL AddInShouldTerminate(void) {
    return vantra::valueBoundary([&]() -> VBOOL {
        AddInState &s = vantra::addin::state();
        std::lock_guard<std::mutex> guard(s.mutex);
        // Outside a session the answer is no, even if a stop was signalled.
        if (!s.task) return VFALSE;
        // Once seen, a stop request holds until the session ends, and neither source is asked
        // again.
        if (!s.quitSeen && (vantra::addin::stopSignalled() || s.task->quitRequested()))
            s.quitSeen = true;
        return s.quitSeen ? VTRUE : VFALSE;
    });
}

VSTATUS AddInBeginSession(const char *taskName, VHMODULE *module) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Cleared before the first check, so the caller gets 0 with every refusal.
        if (module != nullptr) *module = 0;
        if (taskName == nullptr) return VERR_BAD_PARAM;
        if (!vantra::platformInitialised()) return VERR_NOT_INITIALIZED;
        AddInState &s = vantra::addin::state();
        std::lock_guard<std::mutex> guard(s.mutex);
        // One session per process at a time; a second start leaves the running one untouched.
        if (s.task) return VERR_ADDIN_SESSION;
        const std::string directory = vantra::addin::tasksDirectory();
        VSTATUS status = vantra::addin::ensureAreaDirectory(directory);
        if (status != VNOERROR) return status;
        const std::string key = vantra::addin::taskKey(taskName);
        // Held locally until the program module is open: if that fails, the registration is
        // dropped on return and the shared state is unchanged.
        std::unique_ptr<vantra::addin::TaskRegistration> task;
        status = vantra::addin::TaskRegistration::create(directory, key, task);
        if (status != VNOERROR) return status;
        VHMODULE program = 0;
        status = vantra::loader::openProgramModule(program);
        if (status != VNOERROR) return status;
        s.task = std::move(task);
        s.programModule = program;
        s.quitSeen = false;
        // Comes after the last step that can refuse the session, so a refused start leaves no
        // handlers installed; AddInEndSession restores them.
        vantra::addin::installStopHandlers();
        s.defaultModule = program;
        // Needs `s.task` set already, or the new line would not reach the task's entry. With 1024
        // lines in use it gives 0, and the session starts without a default line.
        s.defaultLine = vantra::addin::createLine(s, taskName);
        // Compares the key made from the task name, not the name as the caller wrote it.
        if (key == "server") {
            // The server runs without a console rather than not at all; the log says why.
            std::string error;
            s.console = vantra::console::Listener::start(vantra::dataDirectory(), error);
            if (!s.console) vantra::addin::writeLog("server: no console: " + error);
        }
        if (module != nullptr) *module = program;
        return VNOERROR;
    });
}

void AddInEndSession(void) {
    vantra::valueBoundary([&] {
        AddInState &s = vantra::addin::state();
        std::lock_guard<std::mutex> guard(s.mutex);
        // Ending without a session does nothing, so a second call is harmless.
        if (!s.task) return;
        s.console.reset();
        // Drops lines made before the session too, so every id handed out so far stops being
        // valid. Nothing is published, as the task's registration goes next.
        s.lines.clear();
        s.defaultLine = 0;
        s.defaultModule = 0;
        s.task.reset();
        vantra::addin::restoreStopHandlers();
        // Must come before the field is cleared below, which would lose the handle to free.
        vantra::loader::freeModule(s.programModule);
        s.programModule = 0;
        s.quitSeen = false;
    });
}

}  // extern "C"
