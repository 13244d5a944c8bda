// vscript: runs a Lua script against the script engine host, with the settings file and the ID
// the other programs use.
//
//   vscript [--ini PATH] [--extension LIBRARY]... SCRIPT.lua [ARGUMENT...]
//
// Exit status 0 when the script ran to its end, 1 when it failed or the platform did not start,
// 2 for wrong usage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine_instance.h"
#include "lua/lua_binding.h"
#include "vantra/vruntime.h"

namespace {

const char kUsage[] =
    "usage: vscript [--ini PATH] [--extension LIBRARY]... SCRIPT.lua [ARGUMENT...]\n"
    "  Runs the Lua script with the classes of the extensions loaded beforehand (a script can\n"
    "  load more with UseExtension(LIBRARY)). Objects: New(\"Class\", ...) or Class.New(...);\n"
    "  their properties read and set as fields, their methods called as object:Method(...).\n"
    "  --ini PATH   the settings file (else $VANTRA_INI, else ./VANTRA.INI)\n";

// Returns the exit status for wrong usage, so callers can return its result directly. Help that
// was asked for goes to stdout with status 0 instead.
int usage(const char *problem) {
    if (problem != nullptr) std::fprintf(stderr, "vscript: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

int run(int argc, char **argv) {
    std::string ini;
    std::vector<std::string> extensions;
    int at = 1;
    // Options end at the first argument that does not begin with two dashes, and that one is the
    // script. Everything after it belongs to the script: in "vscript --ini a.ini s.lua --ini b"
    // the script receives "--ini" and "b".
    for (; at < argc; ++at) {
        const std::string option = argv[at];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // A repeated --ini replaces the earlier path, while each --extension adds a library to be
        // loaded in the order given.
        if (option == "--ini" || option == "--extension") {
            if (at + 1 >= argc) return usage((option + " needs a value").c_str());
            (option == "--ini" ? ini : extensions.emplace_back()) = argv[++at];
            continue;
        }
        if (option.rfind("--", 0) == 0) return usage(("unknown option " + option).c_str());
        break;
    }
    if (at >= argc) return usage("no script given");
    const std::string script = argv[at++];
    std::vector<std::string> arguments(argv + at, argv + argc);

    // The platform takes the settings file as an argument with "=" before the path, so "--ini
    // a.ini" becomes "=a.ini". The string is a named variable because platformArgs points into its
    // buffer during the call.
    std::string iniArgument = ini.empty() ? std::string() : "=" + ini;
    char *platformArgs[] = {iniArgument.data(), nullptr};
    const VSTATUS started = VantraInitExtended(1, platformArgs);
    if (started != VNOERROR) {
        char text[256] = "";
        OSLoadString(0, VERR(started), text, sizeof text);
        std::fprintf(stderr, "vscript: the platform did not start: %s (0x%X)\n", text, VERR(started));
        return 1;
    }
    int result = 0;
    {
        // The inner block destroys the host before VantraTerm shuts the platform down.
        vantra::script::EngineInstance host;
        std::string problem;
        try {
            for (const std::string &extension : extensions) host.loadExtension(extension);
        } catch (const vantra::script::ScriptError &error) {
            problem = error.what();
        }
        // An extension that failed to load has already filled problem, so the script is not run
        // and the failure is reported below in the same way as a script error.
        if (problem.empty() && !vantra::script::runLuaScript(host, script, arguments, problem)) result = 1;
        if (!problem.empty()) {
            std::fprintf(stderr, "vscript: %s\n", problem.c_str());
            result = 1;
        }
        host.end();
    }
    VantraTerm();
    return result;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vscript: %s\n", error.what());
        return 1;
    }
}
