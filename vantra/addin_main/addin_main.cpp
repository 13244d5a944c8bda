// The start-up code of an add-in program (library vantra_addin_main): starts the platform with
// the program's arguments (an argument "=PATH" names the settings file), makes the process the
// add-in task named after the program, runs the program's AddInMain, and ends the session and
// the platform when it returns.
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>

#include "vantra/vaddin.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "vantra/vxlate.h"

namespace {

std::string programName(const char *argv0) {
    if (argv0 == nullptr || argv0[0] == '\0') return "addin";
    const char *slash = std::strrchr(argv0, '/');
    std::string name = slash != nullptr ? slash + 1 : argv0;
#if defined(_WIN32)
    // Windows names the program with either separator, as the file "NAME.exe": the task is NAME.
    const std::size_t backslash = name.rfind('\\');
    if (backslash != std::string::npos) name.erase(0, backslash + 1);
    if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".exe") == 0 ||
                            name.compare(name.size() - 4, 4, ".EXE") == 0))
        name.resize(name.size() - 4);
#endif
    return name;
}

void report(const char *program, const char *what, VSTATUS status) {
    char text[256] = "";
    const uint16_t length = OSLoadString(0, status, text, sizeof text);
    char shown[3 * sizeof text] = "";  // the stored text as the host shows it
    OSTranslate(VXLATE_KMBCS_TO_NATIVE, text, length, shown, sizeof shown - 1);
    std::fprintf(stderr, "%s: %s: %s (0x%X)\n", program, what, shown, VERR(status));
}

}  // namespace

#ifndef ARCHIVON_VERSION
#define ARCHIVON_VERSION "0"
#endif

int main(int argc, char **argv) {
#if defined(_WIN32)
    // The platform's programs write their output and the log's echo as vtool does, byte for byte:
    // no "\r\n" for "\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::string name = programName(argc > 0 ? argv[0] : nullptr);
    const char *program = name.c_str();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf(
                "usage: %s [=SETTINGS-FILE]\n"
                "Runs the server add-in task \"%s\" until it is asked to stop: SIGTERM, SIGINT,\n"
                "or \"vtool tell %s quit\". The settings file is SETTINGS-FILE, else $VANTRA_INI,\n"
                "else ./VANTRA.INI; the server log is vserver.log in its data directory.\n",
                program, program, program);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", program, ARCHIVON_VERSION);
            return 0;
        }
        // An option the task does not know must not start it (it would run as if not given).
        if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "%s: unknown option \"%s\" (--help, --version)\n", program,
                         argv[i]);
            return 2;
        }
    }
    VSTATUS status = VantraInitExtended(argc, argv);
    if (status != VNOERROR) {
        report(program, "the platform did not start", status);
        return 1;
    }
    VHMODULE module = 0;
    status = AddInBeginSession(program, &module);
    if (status != VNOERROR) {
        report(program, "the add-in task could not start", status);
        VantraTerm();
        return 1;
    }
    status = AddInMain(module, argc, argv);
    AddInEndSession();
    VantraTerm();
    return status == VNOERROR ? 0 : 1;
}
