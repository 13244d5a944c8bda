// vtool settings: list, read and change the variables of the settings file.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "commands.h"
#include "json_out.h"
#include "runtime/path_text.h"
#include "runtime/runtime.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vtool {

namespace {

const char kUsage[] =
    "usage: vtool settings              list every variable as NAME=VALUE (--json: an object)\n"
    "       vtool settings get NAME     print the value of NAME\n"
    "       vtool settings set NAME VALUE\n"
    "                                   create or replace NAME\n"
    "       vtool settings path         print the settings file and the data directory\n"
    "Names compare without regard to case. A value may not hold a line break.\n";

const char kGetUsage[] =
    "usage: vtool settings get NAME\n"
    "Prints the value of the variable NAME. Exit status 1 when it is not set.\n";

const char kSetUsage[] =
    "usage: vtool settings set NAME VALUE\n"
    "Creates or replaces the variable NAME. The settings file is rewritten atomically; its\n"
    "other lines are kept. Names holding '=' or a line break, and values holding a line\n"
    "break, are refused.\n";

const char kPathUsage[] =
    "usage: vtool settings path\n"
    "Prints the settings file in use and the data directory (the variable Directory, taken\n"
    "relative to the settings file's directory; that directory when Directory is unset).\n";

// An exact comparison, used for the argument after "settings" and the one after the subcommand.
bool isHelp(const char *arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// Help that was asked for goes to stdout with status 0; misuse prints the same texts to stderr
// with status 2.
int help(const char *usage) {
    std::fputs(usage, stdout);
    return 0;
}

// Usage for a wrong number of arguments: to stderr, exit status 2.
int misuse(const char *usage) {
    std::fputs("vtool settings: wrong number of arguments; its usage:\n", stderr);
    std::fputs(usage, stderr);
    return 2;
}

// Prints the same variables in both forms; with --json each becomes a field of one object, so a
// value holding "=" cannot be misread.
int listAll() {
    if (jsonOutput()) {
        Json json;
        json.object();
        for (const auto &[name, value] : vantra::listSettings()) json.field(name, value);
        json.end().print();
        return 0;
    }
    for (const auto &[name, value] : vantra::listSettings())
        std::printf("%s=%s\n", name.c_str(), value.c_str());
    return 0;
}

// An unset variable and an empty one differ: the empty one prints a blank line and returns 0, the
// unset one leaves stdout empty and returns 1, so a script can tell them apart.
int get(const char *name) {
    std::optional<std::string> value = vantra::getSetting(name);
    if (!value) {
        std::fprintf(stderr, "vtool settings: \"%s\" is not set in %s\n", name,
                     vantra::settingsFilePath().c_str());
        return 1;
    }
    std::printf("%s\n", value->c_str());
    return 0;
}

// Name and value are passed on unchecked; a refusal comes back as a status, which is shown as text
// and as a hexadecimal code. Success prints nothing.
int set(const char *name, const char *value) {
    VSTATUS status = OSSetEnvironmentVariable(name, value);
    if (status != VNOERROR) {
        char text[256];
        OSLoadString(0, status, text, sizeof text);
        std::fprintf(stderr, "vtool settings: cannot set \"%s\": %s (0x%X)\n", name, text,
                     VERR(status));
        return 1;
    }
    return 0;
}

// The data directory is fetched before anything is printed, so a failure leaves stdout empty.
// OSGetDataDirectory signals failure by returning 0, not by a status code.
int path() {
    char directory[VMAXPATH];
    if (OSGetDataDirectory(directory) == 0) {
        std::fprintf(stderr, "vtool settings: the data directory is too long or unknown\n");
        return 1;
    }
    std::printf("settings file: %s\ndata directory: %s\n",
                vantra::nativePath(vantra::settingsFilePath()).c_str(),
                directory);
    return 0;
}

}  // namespace

// Chooses the subcommand, checks its argument count, opens the session and runs it. Without a
// subcommand it lists every variable.
int cmdSettings(int argc, char **argv) {
    struct Subcommand {
        const char *name;
        int arguments;
        const char *usage;
        int (*run)(char **args);
    };
    // One row for each subcommand: its exact argument count, its own usage text and a function
    // that gets the arguments after the subcommand's name. The count is checked before the call,
    // so the functions index args without a test of their own.
    static const Subcommand kSubcommands[] = {
        {"get", 1, kGetUsage, [](char **args) { return get(args[0]); }},
        {"set", 2, kSetUsage, [](char **args) { return set(args[0], args[1]); }},
        {"path", 0, kPathUsage, [](char **) { return path(); }},
    };

    // Help is asked for right after "settings" or right after the subcommand; later arguments
    // are names and values, which may be anything.
    if (argc >= 2 && isHelp(argv[1])) return help(kUsage);
    // Stays null when nothing follows "settings"; that is how the last line knows to list
    // everything.
    const Subcommand *chosen = nullptr;
    if (argc >= 2) {
        for (const Subcommand &s : kSubcommands)
            if (std::strcmp(argv[1], s.name) == 0) chosen = &s;
        if (chosen == nullptr) {
            std::fprintf(stderr, "vtool settings: unknown subcommand \"%s\"\n", argv[1]);
            return misuse(kUsage);
        }
        // Must come before the count check and the call: "get --help" has the one argument that
        // get wants and would otherwise look up a variable named "--help". In "set NAME --help"
        // the word is not in this place and stays a value.
        if (argc >= 3 && isHelp(argv[2])) return help(chosen->usage);
        // The program word and the subcommand are not counted: "settings set X 1" has argc 4, and
        // 4 - 2 is the 2 that set requires.
        if (argc - 2 != chosen->arguments) return misuse(chosen->usage);
    }

    // Opened after all usage checks and kept until the return, so the chosen function runs inside
    // the session.
    PlatformSession session;
    if (!session.ok()) return 1;
    return chosen == nullptr ? listAll() : chosen->run(argv + 2);
}

}  // namespace vtool
