// The server host killed while its task works through a long queue of lock-status and
// activity-log requests: the host and the task are killed together (SIGKILL, as a machine
// that loses power) at random points and started again, many times. In the end every request
// is done once in effect: each working copy holds its lock status, each activity entry is in
// the binder's log exactly once, the binder is not left locked, nothing is pending and every
// database passes its integrity check.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#endif

#include "testsupport/transactions/followup_fixtures.h"
#include "testsupport/transactions/task_processes.h"
#include "testsupport/transactions/trans_database.h"
#include "zkdatabase.h"
#include "zkindex.h"

namespace {

#ifndef _WIN32

// Requests in the queue (half lock-status updates, half activity-log entries) and kills. Each
// request costs the task tens of milliseconds of database work (opening the databases, syncing
// each save), so the queue holds 400 requests (under 20 s on an idle machine);
// ARCHIVON_CRASH_REQUESTS asks for another number (1000 for the full run, about two and a half
// times as long). The sanitizer build, several times slower, takes half as many (the kills
// still fall at random points of the work), and the s390x build under emulation a tenth: the
// recovery does not depend on the byte order, and every step there is many times slower.
constexpr int kCrashKills = 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kCrashDefaultRequests = 200;
#elif defined(__s390x__)
constexpr int kCrashDefaultRequests = 2 * kCrashKills;
#else
constexpr int kCrashDefaultRequests = 400;
#endif

int crashRequestCount() {
    const char *asked = std::getenv("ARCHIVON_CRASH_REQUESTS");
    if (asked != nullptr && std::atoi(asked) >= 2 * kCrashKills) return std::atoi(asked);
    return kCrashDefaultRequests;
}
constexpr const char *kCrashIdleLine = ": Idle";

// The processes whose parent is `parent` (the server host's tasks).
std::vector<pid_t> crashChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent *entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        const std::string statPath = std::string("/proc/") + entry->d_name + "/stat";
        FILE *stat = std::fopen(statPath.c_str(), "r");
        if (stat == nullptr) continue;
        char line[512] = "";
        const bool read = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        if (!read) continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
        const char *close = std::strrchr(line, ')');
        char state = 0;
        int ppid = 0;
        if (close != nullptr && std::sscanf(close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == parent) {
            children.push_back(pid);
        }
    }
    closedir(proc);
    return children;
}

// The requests still "Pending" in the transaction database.
int crashPendingCount() {
    ZKHANDLE db = archivon_test::openDatabase("trans.vsf");
    if (db == 0) return -1;
    ZKHANDLE index = 0;
    int count = 0;
    if (ZKIndexOpen(db, &index) == 0) {
        if (ZKIndexSearch(index, "SELECT Status = \"Pending\"", 0, nullptr) == 0) {
            uint32_t id = 0;
            while (ZKIndexNavigate(index, ZKNAV_NEXT, 0, &id, nullptr) == 0) ++count;
        } else {
            count = -1;
        }
        ZKIndexClose(index);
    } else {
        count = -1;
    }
    ZKDatabaseClose(db, 0);
    return count;
}

// Lines of the server log that hold `text`.
std::size_t crashLogLinesWith(const archivon_test::ServerDirectory &server,
                              const std::string &text) {
    std::size_t n = 0;
    for (const std::string &line : archivon_test::serverLogLines(server)) {
        if (line.find(text) != std::string::npos) ++n;
    }
    return n;
}

TEST(CrashRestart, EveryRequestIsDoneOnceThoughTheHostIsKilledAgainAndAgain) {
    const std::string thisServer = archivon_test::kTestServerName;
    archivon_test::ServerDirectory server(
        "AVMTransDB=trans.vsf\nAVMTransPollingInterval=1\nAVMTransSaveOnSuccess=Yes\n"
        "AVMTransShowStatus=Yes\nServerTasks=avmtran\nTaskDirectory=" +
        archivon_test::programDirectory(AVMTRAN_PATH) + "\n");
    archivon_test::PlatformSession platform(server, nullptr);
    ASSERT_TRUE(platform.started());
    archivon_test::LibrarySession library;
    ASSERT_TRUE(library.started());
    ASSERT_EQ(archivon_test::createTransDatabase(), 0);

    ZKHANDLE names = archivon_test::openDatabase("names.vsf");
    archivon_test::addServersLookup(names);
    ZKDatabaseClose(names, 0);
    archivon_test::BinderDatabase binders = archivon_test::createBinderDatabase(
        "binders.vsf", "B1", thisServer, {archivon_test::kTestUserAlice});
    ZKHANDLE cabinet = archivon_test::createDatabase("cabinet.vsf");
    archivon_test::addServerProfiles(cabinet, thisServer);
    const std::string cabinetId = archivon_test::followupReplicaIdText(cabinet);

    // The queue, lock-status updates and activity entries taking turns; each entry is unique.
    const int crashRequests = crashRequestCount();
    ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
    std::vector<uint32_t> requests;
    std::vector<uint32_t> copies;
    std::vector<std::string> entries;
    for (int i = 0; i < crashRequests; ++i) {
        if (i % 2 == 0) {
            const uint32_t copy = archivon_test::createDocument(
                cabinet, {{"Form", "Document"}, {"LockStatus", "4"}, {"IsProvisional", "1"}});
            copies.push_back(copy);
            requests.push_back(archivon_test::serverSignedRequest(
                trans, {{"IntendedServer", thisServer},
                        {"TransType", "UpdateLockStatus"},
                        {"LockReplicaId", cabinetId},
                        {"LockDocUNID", archivon_test::followupUnidText(cabinet, copy)},
                        {"LockAuthors", "[Administrator]"},
                        {"LockStatus", "0"},
                        {"IsProvisional", "0"}}));
        } else {
            char entry[32];
            std::snprintf(entry, sizeof entry, "Entry %04d", i);
            entries.emplace_back(entry);
            // Carried for Alice, as a forwarded request is.
            requests.push_back(archivon_test::serverSignedRequest(
                trans,
                {{"IntendedServer", thisServer},
                 {"LastUpdatedBy", archivon_test::kTestUserAlice},
                 {"TransType", "LogActivity"},
                 {"TargetReplicaId", binders.replicaId},
                 {"ObjectType", "Binder"},
                 {"ID", "B1"}},
                {{"Entries", {entry}}}));
        }
        ASSERT_NE(requests.back(), 0u);
    }
    for (ZKHANDLE db : {trans, cabinet, binders.database}) ZKDatabaseClose(db, 0);

    // Killed at random points of the work: each time once the task has carried out a random
    // number of further requests (the status line "Idle" follows each), and a random part of a
    // request's time later.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> progress(1, (crashRequests * 3) / (4 * kCrashKills));
    std::uniform_int_distribution<int> delayMs(0, 40);
    std::size_t target = 0;
    for (int kill = 0; kill < kCrashKills; ++kill) {
        target += static_cast<std::size_t>(progress(random));
        archivon_test::RunningProgram host(server, archivon_test::vserverCommand(server),
                                           "vserver");
        ASSERT_TRUE(archivon_test::waitFor(
            [&] { return crashLogLinesWith(server, kCrashIdleLine) >= target; }, 60))
            << "the task did not work on, time " << kill + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        // The task first, then the host: a task told of its host's end would stop in order.
        for (pid_t task : crashChildrenOf(host.pid())) ::kill(task, SIGKILL);
        host.kill();
        target = crashLogLinesWith(server, kCrashIdleLine);
    }
    const int leftPending = crashPendingCount();
    EXPECT_GT(leftPending, 0) << "the kills came after the work was done";

    // Started once more, it finishes the queue.
    {
        archivon_test::RunningProgram host(server, archivon_test::vserverCommand(server),
                                           "vserver");
        EXPECT_TRUE(archivon_test::waitFor([] { return crashPendingCount() == 0; }, 120));
        EXPECT_EQ(archivon_test::runVtoolFor(server, {"tell", "server", "quit"}).exitCode, 0);
        EXPECT_EQ(host.wait(), 0);
    }

    for (uint32_t id : requests) {
        const auto stored = archivon_test::readNote("trans.vsf", id);
        ASSERT_TRUE(stored.has_value()) << id;
        EXPECT_EQ(stored->text("Status"), "Success")
            << id << ": " << stored->text("ErrorMessage").value_or("");
    }
    cabinet = archivon_test::openDatabase("cabinet.vsf");
    for (uint32_t copy : copies) {
        EXPECT_EQ(archivon_test::itemText(cabinet, copy, "LockStatus"), "0") << copy;
        EXPECT_EQ(archivon_test::itemText(cabinet, copy, "IsProvisional"), "0") << copy;
    }
    ZKDatabaseClose(cabinet, 0);

    // Every entry once, in the log items the entries fill (the archive is not reached).
    const ZKHANDLE binderDb = archivon_test::openDatabase("binders.vsf");
    std::map<std::string, int> seen;
    for (int item = 1; item <= 10; ++item) {
        for (const std::string &line : archivon_test::textListItem(
                 binderDb, binders.binder, "ActivityLog" + std::to_string(item))) {
            const std::size_t at = line.find(":  ");
            ++seen[at == std::string::npos ? line : line.substr(at + 3)];
        }
    }
    EXPECT_EQ(archivon_test::itemText(binderDb, binders.binder, "ActivityLog"), "<none>");
    for (const std::string &entry : entries) EXPECT_EQ(seen[entry], 1) << entry;
    EXPECT_EQ(seen.size(), entries.size());
    EXPECT_EQ(archivon_test::itemText(binderDb, binders.binder, "CheckOutUser"), "<none>");
    EXPECT_EQ(archivon_test::itemText(binderDb, binders.binder, "CheckOutDateTime"), "<none>");
    ZKDatabaseClose(binderDb, 0);

    for (const char *db : {"trans.vsf", "binders.vsf", "cabinet.vsf", "names.vsf"}) {
        const archivon_test::ProcessResult check =
            archivon_test::runVtoolFor(server, {"db", "check", db});
        EXPECT_EQ(check.exitCode, 0) << db << ": " << check.out << check.err;
    }
}

#endif

}  // namespace
