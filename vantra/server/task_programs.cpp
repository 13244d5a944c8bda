#include "task_programs.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vserver {

namespace {

bool isProgram(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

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
        std::string_view entry = trimmed(value.substr(0, comma));
        if (!entry.empty()) entries.emplace_back(entry);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return entries;
}

bool findTaskProgram(const std::string &entry, const std::vector<std::string> &directories,
                     std::string &program, std::string &error) {
    if (entry.front() == '/') {
        if (!isProgram(entry)) {
            error = "no executable program " + entry;
            return false;
        }
        program = entry;
        return true;
    }
    if (entry == "." || entry == ".." || entry.find_first_of("/\\") != std::string::npos) {
        error = "give a program name or an absolute path";
        return false;
    }
    std::string searched;
    for (const std::string &directory : directories) {
        if (directory.empty()) continue;
        const std::string candidate = directory + "/" + entry;
        if (isProgram(candidate)) {
            program = candidate;
            return true;
        }
        searched += (searched.empty() ? "" : ", ") + directory;
    }
    error =
        "no executable program of that name in " + (searched.empty() ? "any directory" : searched);
    return false;
}

}  // namespace vserver
