/*
 * Matches this server's databases with those in another server's data directory by replica id and
 * moves ACLs and notes between each matching pair. replicateWithServer gathers the local
 * candidates, maps the remote replicas once, and calls replicatePair for each match. All pairs add
 * to one VREPLSTATS with saturating sums. A database that fails is counted and the loop goes on,
 * so the returned status is that of the last failure.
 */
#include "replication/replicator.h"

#include <cstring>
#include <map>
#include <utility>

#include "netpath/servers.h"
#include "replication/acl_transfer.h"
#include "replication/note_transfer.h"
#include "search/file_walk.h"
#include "store/db_path.h"
#include "store/stamps.h"
#include "vantra/vstatus.h"

namespace vantra::replication {

namespace {

VSTATUS openReplica(const std::string &path, Replica &replica) {
    replica.path = path;
    VSTATUS st = store::openDbFile(path, replica.file);
    if (st != VNOERROR) return st;
    return replica.file->withConnection([&](store::Connection &connection) {
        return store::readHeader(connection, replica.header);
    });
}

// Adds in 64 bits so the sum cannot wrap before it is compared: 0xFFFFFFF0 plus 0x20 is
// 0x100000010, which is stored as 0xFFFFFFFF.
void addCounts(uint32_t &to, uint32_t more) {
    uint64_t sum = uint64_t{to} + more;
    to = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}

// Sets both places together, so the lastError a caller reads matches the status
// replicateWithServer returns at its end. A later error replaces an earlier one.
void noteError(VREPLSTATS &stats, VSTATUS st, VSTATUS &last) {
    stats.lastError = st;
    last = st;
}

using ReplicaKey = std::pair<uint32_t, uint32_t>;

ReplicaKey keyOf(const TIMEDATE &id) {
    return {id.w[1], id.w[0]};
}

// The databases and templates below `directory`, in path order.
std::vector<std::string> databaseFiles(const std::string &directory, bool databases,
                                       bool templates) {
    std::vector<std::string> files;
    search::walkDirectory(directory, true, [&](const search::WalkEntry &entry) {
        if (!entry.directory && ((databases && search::hasDatabaseExtension(entry.name)) ||
                                 (templates && search::hasTemplateExtension(entry.name))))
            files.push_back(entry.path);
        return VSTATUS{VNOERROR};
    });
    return files;
}

// The databases of a server's data directory by replica id (the first in path order wins).
std::map<ReplicaKey, std::string> replicasBelow(const std::string &directory) {
    std::map<ReplicaKey, std::string> found;
    for (const std::string &path : databaseFiles(directory, true, true)) {
        Replica replica;
        if (openReplica(path, replica) != VNOERROR) continue;  // not one of ours: passed over
        // emplace leaves an existing key alone, which is what lets the first path win: with
        // design.vsf and r.vsf under one replica id, design.vsf stays.
        found.emplace(keyOf(replica.header.replica.id), path);
    }
    return found;
}

// The priority is a two-bit field inside the replica flags, so the result lies between 0 and 3.
uint16_t priorityOf(const DBREPLICAINFO &info) {
    return static_cast<uint16_t>((info.flags >> VDB_REPL_PRIORITY_SHIFT) & 3);
}

// The high bit is tested first and wins when both are set. Without either the minimum is 0, which
// no database falls below.
uint16_t wantedPriority(uint16_t options) {
    if ((options & VREPL_PRIORITY_HIGH) != 0) return 2;
    if ((options & VREPL_PRIORITY_MEDIUM) != 0) return 1;
    return 0;
}

}  // namespace

// Adds to `stats` without clearing it, so one block can collect many pairs. `outcome` tells
// skipped from replicated only when the status is VNOERROR. With an error it may hold either
// value, so test the status first.
VSTATUS replicatePair(const std::string &local, const std::string &remote,
                      const PairOptions &options, VREPLSTATS &stats, PairOutcome &outcome,
                      Withheld *withheld) {
    outcome = PairOutcome::Skipped;
    Replica here, there;
    VSTATUS st = openReplica(local, here);
    if (st == VNOERROR) st = openReplica(remote, there);
    if (st != VNOERROR) return st;
    if (!store::sameStamp(here.header.replica.id, there.header.replica.id))
        return VERR_REPL_NOT_REPLICA;
    if (here.file == there.file) return VNOERROR;  // one file reached by two paths
    // The flags of both sides are combined, so disabling replication on one replica stops both
    // directions.
    if (((here.header.replica.flags | there.header.replica.flags) & VDB_REPL_DISABLE) != 0)
        return VNOERROR;
    outcome = PairOutcome::Replicated;
    VSTATUS result = VNOERROR;
    // Each direction carries the ACL first, so the notes meet the rules they will live under.
    AclOutcome acl = AclOutcome::Unchanged;
    // Receiving runs before sending, so notes taken from `there` are already stored in `here` when
    // the second direction starts.
    if (options.receive) {
        DirectionCounts counts;
        // A failed ACL transfer is remembered but does not keep the notes from being tried. If the
        // notes fail too, their status replaces this one.
        if ((st = transferAcl(there, here, acl)) != VNOERROR) result = st;
        st = transferChanges(there, here, options.full, counts);
        // Counts are added before the status is checked, so a direction that failed partway still
        // reports what it moved.
        if (withheld != nullptr) addCounts(withheld->received, counts.withheld);
        addCounts(stats.receivedAdded, counts.added);
        addCounts(stats.receivedUpdated, counts.updated);
        addCounts(stats.receivedDeleted, counts.deleted);
        addCounts(stats.receivedBytes, counts.bytes);
        addCounts(stats.receivedFailed, counts.failed);
        if (st != VNOERROR) result = st;
    }
    if (options.send) {
        DirectionCounts counts;
        if ((st = transferAcl(here, there, acl)) != VNOERROR) result = st;
        st = transferChanges(here, there, options.full, counts);
        if (withheld != nullptr) addCounts(withheld->sent, counts.withheld);
        addCounts(stats.sentAdded, counts.added);
        addCounts(stats.sentUpdated, counts.updated);
        addCounts(stats.sentDeleted, counts.deleted);
        addCounts(stats.sentBytes, counts.bytes);
        addCounts(stats.sentFailed, counts.failed);
        if (st != VNOERROR) result = st;
    }
    return result;
}

VSTATUS replicateWithServer(const std::string &port, const std::string &server, uint16_t options,
                            const std::vector<std::string> &paths, VREPLSTATS &stats,
                            bool full, Withheld *withheld) {
    // Cleared ahead of every check, so an early return leaves zeros and nothing carries over from
    // a previous run.
    std::memset(&stats, 0, sizeof stats);
    PairOptions pair;
    pair.full = full;
    pair.receive = (options & VREPL_RECEIVE) != 0;
    pair.send = (options & VREPL_SEND) != 0;
    if (!pair.receive && !pair.send) return VERR_BAD_PARAM;
    if (netpath::isThisServer(server)) return VERR_NS_LOCAL_SERVER;
    VSTATUS st = netpath::checkPort(port);
    if (st != VNOERROR) return st;
    std::string remoteDirectory;
    if ((st = netpath::serverDirectory(server, remoteDirectory)) != VNOERROR) return st;

    // The databases of this server to replicate: the named ones, or those the options pick.
    struct Candidate {
        std::string path;
        bool named;
    };
    // `named` stays with each path because it decides how trouble is reported: a named database
    // that cannot be opened or matched is a failure, a picked one is not.
    std::vector<Candidate> candidates;
    VSTATUS last = VNOERROR;
    if (!paths.empty()) {
        for (const std::string &path : paths) {
            std::string absolute;
            if ((st = store::resolveDatabasePath(path.c_str(), absolute)) != VNOERROR) {
                ++stats.databasesFailed;
                noteError(stats, st, last);
                continue;
            }
            candidates.push_back({absolute, true});
        }
    } else {
        const std::string local = store::dataDirectoryPath();
        if (local.empty()) return VERR_NOT_INITIALIZED;
        bool databases = (options & VREPL_ALL_DATABASES) != 0;
        bool templates = (options & VREPL_ALL_TEMPLATES) != 0;
        // With neither option set, both kinds are picked.
        if (!databases && !templates) databases = templates = true;
        for (std::string &path : databaseFiles(local, databases, templates))
            candidates.push_back({std::move(path), false});
    }

    const std::map<ReplicaKey, std::string> remote = replicasBelow(remoteDirectory);
    const uint16_t minimumPriority = wantedPriority(options);
    for (const Candidate &candidate : candidates) {
        Replica here;
        st = openReplica(candidate.path, here);
        if (st != VNOERROR) {
            if (candidate.named) {
                ++stats.databasesFailed;
                noteError(stats, st, last);
            }
            continue;  // a picked file that is not one of ours is passed over
        }
        auto match = remote.find(keyOf(here.header.replica.id));
        // Too low a priority is a skip even for a named database. With high priority asked for,
        // the minimum is 2, so a replica of priority 1 is skipped.
        if (match == remote.end() || priorityOf(here.header.replica) < minimumPriority) {
            if (candidate.named && match == remote.end()) {
                ++stats.databasesFailed;
                noteError(stats, VERR_DB_NO_REPLICA, last);
            } else {
                ++stats.databasesSkipped;
            }
            continue;
        }
        PairOutcome outcome;
        st = replicatePair(candidate.path, match->second, pair, stats, outcome, withheld);
        if (st != VNOERROR) {
            ++stats.databasesFailed;
            noteError(stats, st, last);
        } else if (outcome == PairOutcome::Replicated) {
            ++stats.databases;
        } else {
            ++stats.databasesSkipped;
        }
    }
    // Holds only the last failure; databasesFailed tells how many there were. If the first of two
    // named databases has no replica and the second replicates, this is VERR_DB_NO_REPLICA with
    // one failed and one done.
    return last;
}

}  // namespace vantra::replication
