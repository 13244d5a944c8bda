/*
 * Turns the text of a task list into entries and each entry into the path of a program file.
 * splitTaskList() cuts the list up; findTaskProgram() then takes one entry, accepts an absolute
 * path as it stands and tries a plain name in each directory in order. What counts as a program,
 * and how a name becomes a file name, differs by platform and is settled in the helpers.
 */
#include "task_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include "runtime/path_text.h"

namespace vserver {

namespace {

#if defined(_WIN32)
// Windows runs a file by its name: a program is a file whose name ends in ".exe".
bool isProgram(const std::string &path) {
    struct stat st {};
    const std::size_t dot = path.rfind('.');
    // Only the part from the last dot is lowered for the comparison, so "TASK.EXE" passes.
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".exe" && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A name without an extension names NAME.exe, as the command interpreter finds programs.
std::string programFileName(const std::string &entry) {
    // A leading dot does not count as an extension: "task" becomes "task.exe" and ".task" becomes
    // ".task.exe", while "task.v2" stays as it is.
    const std::size_t dot = entry.rfind('.');
    return dot == std::string::npos || dot == 0 ? entry + ".exe" : entry;
}
#else
bool isProgram(const std::string &path) {
    struct stat st {};
    // The regular file test is needed because directories usually have execute permission too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string programFileName(const std::string &entry) {
    return entry;
}
#endif

std::string_view trimmed(std::string_view text) {
    const char *blanks = " \t";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> splitTaskList(std::string_view value) {
    std::vector<std::string> entries;
    while (true) {
        std::size_t comma = value.find(',');
        // Without a comma the count is npos, so substr takes the whole rest. For " a ,,b" the
        // entries are "a" and "b".
        std::string_view entry = trimmed(value.substr(0, comma));
        if (!entry.empty()) entries.emplace_back(entry);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return entries;
}

bool findTaskProgram(const std::string &entry, const std::vector<std::string> &directories,
                     std::string &program, std::string &error) {
    if (vantra::isAbsolutePath(entry)) {
        if (!isProgram(entry)) {
            error = "no executable program " + entry;
            return false;
        }
        program = entry;
        return true;
    }
    // Keeps a plain name inside the given directories: "sub/task" or ".." would lead out of the
    // directory being searched.
    if (entry == "." || entry == ".." || entry.find_first_of("/\\") != std::string::npos) {
        error = "give a program name or an absolute path";
        return false;
    }
    std::string searched;
    for (const std::string &directory : directories) {
        if (directory.empty()) continue;
        const std::string candidate = directory + "/" + programFileName(entry);
        // The first match wins, so earlier directories take precedence.
        if (isProgram(candidate)) {
            program = candidate;
            return true;
        }
        searched += (searched.empty() ? "" : ", ") + directory;
    }
    // The list is empty when no directory was given or all were empty strings.
    error =
        "no executable program of that name in " + (searched.empty() ? "any directory" : searched);
    return false;
}

}  // namespace vserver
