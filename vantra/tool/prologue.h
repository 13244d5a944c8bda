// The one prologue every vtool command family runs before its work: answers --help, checks the
// action and the number of arguments, and starts the platform for the action.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace vtool {

using Args = std::vector<char *>;

struct Action {
    const char *name;
    std::size_t minArgs;  // arguments after the action word
    std::size_t maxArgs;  // kAnyCount: no upper bound
    int (*run)(const Args &args);
    bool needsPlatform = true;
};

inline constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

// Runs "vtool FAMILY ACTION ARGS...": argv[0] is the family, argv[1] the action. Exit status 0
// for --help, 2 (with the usage on stderr) for an unknown action or a wrong number of arguments,
// 1 when the platform does not start, else the action's own.
int runActions(const char *family, const char *usage, std::span<const Action> actions, int argc,
               char **argv);

// Prints "vtool FAMILY: PROBLEM" and where the usage is, or (without a problem) the usage, on
// stderr; returns 2.
int usageError(const char *family, const char *usage, const std::string &problem = {});

}  // namespace vtool
