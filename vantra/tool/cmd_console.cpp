// vtool console: gives a console command to a running server host and prints its reply.
#include <cstdio>
#include <string>

#include "commands.h"
#include "vantra/vmem.h"
#include "vantra/vserver.h"

namespace vtool {

namespace {

// Sends one command line to a server's console and prints the reply. The command has no action
// words, so it does without runActions and handles help, the argument count and the platform
// session itself.
const char kUsage[] =
    "usage: vtool console SERVER COMMAND...\n"
    "Gives COMMAND to the console of the running server SERVER and prints its reply. SERVER is\n"
    "this server's name (or \"\") or another server of this machine (setting Server.<name>).\n"
    "Only the user the server runs as (or root) is answered. Commands:\n"
    "  show tasks        the running add-in tasks and their status lines\n"
    "  tell TASK quit    asks the task TASK (program name or process id) to stop\n";

}  // namespace

int cmdConsole(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // argv[0] is the command's own word, so a server and one word of command make three.
    if (argc < 3) {
        std::fputs("vtool console: give a server and a command; its usage:\n", stderr);
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The command's words may come as one argument or several.
    std::string command = argv[2];
    // "show" "tasks" and "show tasks" both reach the server as the same command.
    for (int i = 3; i < argc; ++i) command += std::string(" ") + argv[i];
    // Opened only once the arguments are good, so help and usage errors need no working platform.
    PlatformSession session;
    if (!session.ok()) return 1;
    VHANDLE reply = VNULLHANDLE;
    const VSTATUS status = VSFRemoteConsole(argv[1], command.c_str(), &reply);
    if (status != VNOERROR) return reportFailure("console", argv[1], status);
    // The reply arrives as a memory handle that this command must free. It is locked to read the
    // text and unlocked before the free.
    const auto *text = static_cast<const char *>(OSLockObject(reply));
    if (text != nullptr) std::fputs(text, stdout);
    OSUnlockObject(reply);
    OSMemFree(reply);
    return 0;
}

}  // namespace vtool
