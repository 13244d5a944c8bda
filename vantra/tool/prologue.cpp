/*
 * Takes a command family from its raw arguments to the exit status: runActions finds the action in
 * the family's table, checks the argument count and starts the platform if needed, while rejected
 * command lines end in usageError and its 2.
 */
#include "prologue.h"

#include <cstdio>
#include <cstring>

#include "commands.h"

namespace vtool {

int usageError(const char *family, const char *usage, const std::string &problem) {
    if (problem.empty()) {
        std::fprintf(stderr, "vtool %s: missing or wrong arguments; its usage:\n", family);
        std::fputs(usage, stderr);
    } else {
        std::fprintf(stderr, "vtool %s: %s\n(vtool %s --help shows the usage)\n", family,
                     problem.c_str(), family);
    }
    return 2;
}

int runActions(const char *family, const char *usage, std::span<const Action> actions, int argc,
               char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 2) return usageError(family, usage);
    for (const Action &action : actions) {
        if (std::strcmp(argv[1], action.name) != 0) continue;
        // Drops the family and action words, so "db copy a b" counts as two arguments.
        const Args args(argv + 2, argv + argc);
        if (args.size() < action.minArgs || args.size() > action.maxArgs)
            return usageError(family, usage,
                              std::string("wrong number of arguments for ") + action.name);
        if (!action.needsPlatform) return action.run(args);
        // Lives until the action has returned; its destructor then ends the platform.
        PlatformSession session;
        if (!session.ok()) return 1;
        return action.run(args);
    }
    return usageError(family, usage, std::string("unknown action \"") + argv[1] + "\"");
}

}  // namespace vtool
