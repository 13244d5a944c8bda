// vtool: a command-line window into the platform. Exit status: 0 success, 1 failure (including a
// failed write of the output), 2 wrong usage.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "console_text.h"
#include "json_out.h"

#ifndef VTOOL_VERSION
// Stands in when the build defines no version of its own.
#define VTOOL_VERSION "0"
#endif

namespace vtool {

// Looks at each word after argv[0], so "--help" counts in any position, even where a value is
// expected. runActions asks this before it checks the action.
bool wantsHelp(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

}  // namespace vtool

namespace {

// The order here is the order of the usage text. A name must be unique, because run takes the
// first exact match, and names longer than ten characters would break the column that usage pads.
const vtool::Command kCommands[] = {
    {"settings", "show, read or change VANTRA.INI variables", vtool::cmdSettings},
    {"translate", "translate text between the host character set and KMBCS", vtool::cmdTranslate},
    {"time", "show a time value: now, or a stamp given as text or as two hex words",
     vtool::cmdTime},
    {"db", "create, copy, list, delete and compact databases; show them; share encrypted ones",
     vtool::cmdDb},
    {"catalog", "keep the catalog of this server's databases up to date", vtool::cmdCatalog},
    {"doc", "put (signed on request), show, list, copy and delete documents", vtool::cmdDoc},
    {"attach", "attach files to a document, list, extract and detach them", vtool::cmdAttach},
    {"status", "show the status lines of the running add-in tasks", vtool::cmdStatus},
    {"tell", "give a running add-in task a console command (quit)", vtool::cmdTell},
    {"acl", "show and change the access control list of a database and its roles", vtool::cmdAcl},
    {"id", "create certifier, server and user IDs; show an ID's public information", vtool::cmdId},
    {"replicate", "replicate two databases, or this server's databases with another server",
     vtool::cmdReplicate},
    {"design", "create, show, list and delete views and folders; fill folders", vtool::cmdDesign},
    {"form", "create forms from a text description, list and show them", vtool::cmdForm},
    {"agent", "create formula agents from a text description, list, show, run and delete them",
     vtool::cmdAgent},
    {"formula", "evaluate a formula on a document or on none", vtool::cmdFormula},
    {"ft", "build, show and delete a full-text index; search it", vtool::cmdFullText},
    {"view", "list a view's entries, look entries up by key, run a full-text query",
     vtool::cmdView},
    {"encrypt", "encrypt items of a document for its recipients", vtool::cmdEncrypt},
    {"decrypt", "decrypt a document with the ID in use; store it in the clear or show it",
     vtool::cmdDecrypt},
    {"sign", "sign a document as a user, show or check its signature", vtool::cmdSign},
    {"trans", "submit a signed transaction request, list the requests and their outcome",
     vtool::cmdTrans},
    {"mail", "send a message, route the mail box, show a mail file", vtool::cmdMail},
    {"mq", "list the message queues that running processes hold", vtool::cmdMq},
    {"console", "give a console command to a running server", vtool::cmdConsole},
};

// The stream is the caller's choice: stdout when help was asked for, stderr when the command line
// was wrong.
void usage(FILE *out) {
    std::fprintf(out,
                 "usage: vtool [--ini PATH] [--json] COMMAND [ARGS...]\n"
                 "       vtool COMMAND --help\n"
                 "       vtool --version\n\n"
                 "The settings file is PATH, else $VANTRA_INI, else ./VANTRA.INI. --json (before\n"
                 "or after COMMAND) makes listing and show commands print one JSON value.\n"
                 "Texts are taken and shown as UTF-8 and stored in the platform's character set.\n"
                 "Exit status: 0 success, 1 failure, 2 wrong usage.\n\ncommands:\n");
    for (const auto &c : kCommands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
}

// Output that could not be written (a full disk, a closed pipe) is a failure, not a success.
int finish(int status) {
    // stdout is buffered, so a write error may show up only at this flush; ferror also catches one
    // that happened earlier, during the command.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vtool: the output could not be written: %s\n", std::strerror(errno));
        // Wrong usage stays 2; both 0 and 1 become 1.
        return status == 2 ? 2 : 1;
    }
    return status;
}

// Strips the global options and hands the rest to a command. For "vtool --json --ini a.ini db
// list" the filtered list is "vtool --ini a.ini db list" with argc 5; "--ini" moves i from 1 to 3,
// and cmdDb receives argc 2 with "db" and "list".
int run(int argc, char **argv) {
    // "--json" may stand anywhere; it is taken out before the command reads its arguments.
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--json") == 0)
            vtool::setJsonOutput(true);
        else
            args.push_back(argv[i]);
    }
    // Keeps the convention that argv[argc] is null; the count below leaves this entry out.
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();

    int i = 1;
    // Accepted only ahead of the command and only with a value; a lone "--ini" ends up as an
    // unknown command. The path has to be set before the command runs, because PlatformSession
    // reads it when it starts the platform.
    if (i + 1 < argc && std::strcmp(argv[i], "--ini") == 0) {
        vtool::setIniPath(argv[i + 1]);
        i += 2;
    }
    // Only a help word in the command's place asks for the general usage; after a command name it
    // is passed on to that command.
    if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    if (i < argc && std::strcmp(argv[i], "--version") == 0) {
        std::printf("vtool %s\n", VTOOL_VERSION);
        return 0;
    }
    // No command at all is wrong usage, hence stderr and 2, unlike the help request above.
    if (i >= argc) {
        usage(stderr);
        return 2;
    }
    // The command sees its own name as argv[0], which is the layout runActions expects.
    for (const auto &c : kCommands)
        if (std::strcmp(argv[i], c.name) == 0) return c.run(argc - i, argv + i);
    std::fprintf(stderr, "vtool: unknown command \"%s\"\n", argv[i]);
    usage(stderr);
    return 2;
}

}  // namespace

// `text` owns the converted arguments and `args` only points into them, so `text` must stay
// unchanged until run returns. finish comes last because it has to see the output of the whole
// command.
int main(int argc, char **argv) {
    std::vector<std::string> text = vtool::utf8Arguments(argc, argv);
    std::vector<char *> args;
    for (std::string &arg : text) args.push_back(arg.data());
    args.push_back(nullptr);
    return finish(run(static_cast<int>(text.size()), args.data()));
}
