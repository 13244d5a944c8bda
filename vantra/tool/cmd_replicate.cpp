// vtool replicate: replicate two databases, or this server's databases with another server.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "replication/replicator.h"
#include "store/db_path.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

const char kUsage[] =
    "usage: vtool replicate [--receive] [--send] [--full] DATABASE REPLICA\n"
    "       vtool replicate --server NAME [--port PORT] [--receive] [--send] [--full]\n"
    "                       [--databases] [--templates] [PATH...]\n"
    "DATABASE and REPLICA are replicas of each other (the same replica id), each a path relative\n"
    "to the data directory, an absolute path or a network path \"[port!]server!!path\".\n"
    "--receive takes REPLICA's changes into DATABASE, --send takes DATABASE's into REPLICA;\n"
    "without either both go. Notes are merged by universal id (the newer version wins) and\n"
    "deletions travel; a second run copies only what changed since. --full compares every note,\n"
    "whatever earlier runs took (a replica that lost notes is completed again).\n"
    "Notes the ID in use may not read in the source, or may not store in the destination, are\n"
    "left where they are and counted as not taken; a later run by an ID that may takes them.\n"
    "A run that took nothing while notes were left behind fails (exit 1).\n"
    "--server replicates this server's databases that have a replica on server NAME: the PATHs\n"
    "named, or every database (--databases) and template (--templates), by default both.\n"
    "Other servers are named in the settings file, one line each: Server.NAME=DATA-DIRECTORY.\n";

// Puts the command's name in front of the report; the result is used as the exit status.
int fail(const char *what, VSTATUS st) {
    return reportFailure("replicate", what, st);
}

// Both callers call this before they look at the status, so a run that broke off midway still
// tells what it had moved. The databases line is left out for a pair, where there is just one
// database on each side.
void show(const VREPLSTATS &s, bool withDatabases) {
    std::printf("received: %u added, %u updated, %u deleted, %u failed, %u bytes\n",
                s.receivedAdded, s.receivedUpdated, s.receivedDeleted, s.receivedFailed,
                s.receivedBytes);
    std::printf("sent: %u added, %u updated, %u deleted, %u failed, %u bytes\n", s.sentAdded,
                s.sentUpdated, s.sentDeleted, s.sentFailed, s.sentBytes);
    if (withDatabases)
        std::printf("databases: %u replicated, %u skipped, %u failed\n", s.databases,
                    s.databasesSkipped, s.databasesFailed);
}

// Counts what changed in either direction. The failed counts stay out, so a run in which notes
// only failed counts as having taken nothing.
uint32_t copiedCount(const VREPLSTATS &s) {
    return s.receivedAdded + s.receivedUpdated + s.receivedDeleted + s.sentAdded + s.sentUpdated +
           s.sentDeleted;
}

// Says what was left behind for lack of access; a run that left notes behind and took nothing
// fails.
int reportWithheld(const VREPLSTATS &stats, const vantra::replication::Withheld &withheld) {
    // Nothing withheld is success even when nothing was copied, as with two replicas that are
    // already equal.
    if (withheld.received == 0 && withheld.sent == 0) return 0;
    std::fprintf(stderr,
                 "vtool replicate: not taken: %u received, %u sent: the ID in use may not read "
                 "them where they are or may not store them where they would go (or they are "
                 "damaged); they stay unreplicated until a run by an ID that may\n",
                 withheld.received, withheld.sent);
    // The warning above is printed in both cases; the exit status depends on the copies. With 3
    // notes added and 2 withheld the result is 0, with none copied and 2 withheld it is 1.
    if (copiedCount(stats) != 0) return 0;
    std::fprintf(stderr, "vtool replicate: nothing was replicated\n");
    return 1;
}

// The pair form of the command: resolves both paths, replicates, shows the counts and turns the
// outcome into the exit status. It needs a PlatformSession that the caller has already opened.
int replicateTwo(const char *database, const char *replica, uint16_t options, bool full) {
    std::string local, remote;
    // Both paths are resolved before anything is replicated, and a failure names the argument as
    // the user typed it.
    VSTATUS st = vantra::store::resolveDatabasePath(database, local);
    if (st != VNOERROR) return fail(database, st);
    if ((st = vantra::store::resolveDatabasePath(replica, remote)) != VNOERROR)
        return fail(replica, st);
    vantra::replication::PairOptions pair;
    // At least one direction is set here, because cmdReplicate turns on both bits when the user
    // gave neither.
    pair.receive = (options & VREPL_RECEIVE) != 0;
    pair.send = (options & VREPL_SEND) != 0;
    pair.full = full;
    VREPLSTATS stats;
    // The counts are printed even when replicatePair fails, so they must hold defined values
    // before the call.
    std::memset(&stats, 0, sizeof stats);
    vantra::replication::PairOutcome outcome;
    vantra::replication::Withheld withheld;
    st = vantra::replication::replicatePair(local, remote, pair, stats, outcome, &withheld);
    show(stats, false);
    if (st != VNOERROR) return fail("replication failed", st);
    // Disabled replication is reported on stdout and is no failure in itself: the exit status
    // still comes from reportWithheld, which is 0 when nothing was withheld.
    if (outcome == vantra::replication::PairOutcome::Skipped)
        std::printf("replication is disabled for one of the databases: nothing was done\n");
    return reportWithheld(stats, withheld);
}

}  // namespace

// Reads all arguments first, then opens the platform session and hands over to replicateTwo or
// replicateWithServer. Exit status 2 means wrong usage, 1 a failure or a run that only left notes
// behind, 0 success.
int cmdReplicate(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const char *server = nullptr;
    const char *port = nullptr;
    uint16_t options = 0;
    bool full = false;
    std::vector<const char *> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--receive") == 0) {
            options |= VREPL_RECEIVE;
        } else if (std::strcmp(argv[i], "--send") == 0) {
            options |= VREPL_SEND;
        } else if (std::strcmp(argv[i], "--full") == 0) {
            full = true;
        } else if (std::strcmp(argv[i], "--databases") == 0) {
            options |= VREPL_ALL_DATABASES;
        } else if (std::strcmp(argv[i], "--templates") == 0) {
            options |= VREPL_ALL_TEMPLATES;
        } else if (std::strcmp(argv[i], "--server") == 0 && i + 1 < argc) {
            // Taking the value with ++i keeps it from being read as an option or a path. A
            // --server or --port at the very end has no value, fails its test and ends in the last
            // branch as an unknown option.
            server = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = argv[++i];
        } else if (argv[i][0] != '-' || argv[i][1] == '\0') {
            // Options and paths may be mixed in any order. A lone "-" counts as a path, as does an
            // empty argument.
            paths.push_back(argv[i]);
        } else {
            std::fprintf(stderr, "vtool replicate: unknown option \"%s\"; its usage:\n", argv[i]);
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // No direction means both, so a plain run equals one with --receive --send. This has to come
    // before the options are handed on, since replicateTwo reads the two bits as they are.
    if ((options & (VREPL_RECEIVE | VREPL_SEND)) == 0) options |= VREPL_RECEIVE | VREPL_SEND;
    const bool pairMode = server == nullptr;
    // The pair form needs exactly two paths and refuses what only makes sense with a server: a
    // port, --databases and --templates. The server form may have no paths at all, and up to 65535
    // of them; 65536 is refused.
    if ((pairMode && (paths.size() != 2 || port != nullptr || (options & VREPL_ALL_FILES) != 0)) ||
        (!pairMode && paths.size() > 0xFFFF)) {
        std::fputs(pairMode ? "vtool replicate: give DATABASE and REPLICA (or --server NAME); "
                              "its usage:\n"
                            : "vtool replicate: too many paths; its usage:\n",
                   stderr);
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Opened only after the arguments have passed, so help and usage errors need no platform.
    PlatformSession session;
    if (!session.ok()) return 1;
    if (pairMode) return replicateTwo(paths[0], paths[1], options, full);

    VREPLSTATS stats;
    vantra::replication::Withheld withheld;
    // An empty list means that no PATH was given. No default for --databases and --templates is
    // filled in here; the options go on as the user set them.
    const std::vector<std::string> named(paths.begin(), paths.end());
    VSTATUS st = vantra::replication::replicateWithServer(port ? port : "", server, options, named,
                                                          stats, full, &withheld);
    // A server run covers several databases, so the line with the database counts is shown too.
    show(stats, true);
    if (st != VNOERROR) return fail(server, st);
    return reportWithheld(stats, withheld);
}

}  // namespace vtool
