/*
 * Splits a console line into words and matches them, by count and keyword, to one of two actions
 * on the add-in tasks. The list of live tasks is asked for afresh on each such command, and
 * nothing is kept between commands. Results and refusals alike come back as an Answer, a status
 * with the text to show.
 */
#include "console/console_commands.h"

#include <strings.h>

#include <vector>

#include "addin/task_registry.h"
#include "vantra/vstatus.h"

namespace vantra::console {

namespace {

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        // Blanks at the end of the text leave end equal to at, so no empty word is added to upset
        // the word counts in runCommand.
        if (end > at) result.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return result;
}

bool is(const std::string &word, const char *keyword) {
    return strcasecmp(word.c_str(), keyword) == 0;
}

bool isNumber(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

Answer showTasks(const std::string &tasksDirectory) {
    const std::string text = addin::describeTasks(addin::liveTasks(tasksDirectory));
    return {VNOERROR, text.empty() ? "no add-in tasks are running\n" : text};
}

Answer tellQuit(const std::string &task, const std::string &tasksDirectory) {
    const std::string key = addin::taskKey(task);
    // A task given in digits alone is taken as a process id and compared as text, so "007" does
    // not match process 7.
    const bool byPid = isNumber(task);
    Answer answer;
    int asked = 0;
    for (const addin::TaskEntry &entry : addin::liveTasks(tasksDirectory)) {
        if (byPid ? std::to_string(entry.pid) != task : entry.key != key) continue;
        const std::string name = entry.key + "[" + std::to_string(entry.pid) + "]";
        if (!addin::requestStop(tasksDirectory, entry.key, entry.pid)) {
            // One failed request sets the status for the whole reply, even if others succeed; the
            // loop goes on so that the remaining matches are still asked.
            answer.status = VERR_IO;
            answer.text += "cannot ask " + name + " to stop\n";
            continue;
        }
        answer.text += "asked " + name + " to stop\n";
        ++asked;
    }
    // A match that could not be asked also leaves asked at 0, but its status is VERR_IO by then,
    // so "no task" is said only when nothing matched.
    if (asked == 0 && answer.status == VNOERROR)
        return {VERR_CONSOLE_NO_TASK, "no task \"" + task + "\" is running\n"};
    return answer;
}

}  // namespace

Answer runCommand(std::string_view command, const std::string &tasksDirectory) {
    // Replies echo words of the command; control characters never get that far.
    for (char c : command)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {VERR_CONSOLE_UNKNOWN, "a command holds no control characters\n"};
    const std::vector<std::string> w = words(command);
    if (w.size() == 2 && is(w[0], "show") && is(w[1], "tasks")) return showTasks(tasksDirectory);
    if (w.size() == 3 && is(w[0], "tell") && (is(w[2], "quit") || is(w[2], "exit")))
        return tellQuit(w[1], tasksDirectory);
    return {VERR_CONSOLE_UNKNOWN,
            "unknown command; the console understands \"show tasks\" and \"tell TASK quit\"\n"};
}

}  // namespace vantra::console
