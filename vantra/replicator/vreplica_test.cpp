// vreplica: the replicator task replicates this server's databases with the servers its settings
// name, both ways, on its schedule; newer versions win and deletions travel; it shows its last run
// per server; one runs per server; killed in the middle of a run it loses nothing.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <string>
#include <vector>

#include "addin/addin_test_support.h"
#include "netpath/server_test_support.h"
#include "vantra/vantra.h"

namespace vantra {
namespace {

class Replicator : public test::ServersTest {
  protected:
    void SetUp() override {
        ServersTest::SetUp();
        test::stopPlatform();
        writeSettings("100");
        std::string argument = "=" + ini;
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
        here = createOpen("r.vsf");
        ASSERT_EQ(VSFDbCreateAndCopy("r.vsf", onTwo("r.vsf").c_str(), VNOTE_CLASS_ALL, 0,
                                     VDB_CREATECOPY_REPLICA, &there),
                  VNOERROR);
    }
    void TearDown() override {
        if (task > 0) {
#ifndef _WIN32
            ::kill(task, SIGKILL);
#endif
            test::waitProcess(task);
        }
        VSFDbClose(here);
        VSFDbClose(there);
        ServersTest::TearDown();
    }

    void writeSettings(const std::string &intervalMs,
                       const std::string &servers = "Server Two/Org") {
        test::writeFile(ini,
                        "Directory=data\n"
                        "ServerName=CN=Server One/O=Org\n"
                        "Server.Server Two/Org=two\n"
                        "ReplicatorServers=" +
                            servers + "\nReplicatorIntervalMs=" + intervalMs + "\n");
    }

    pid_t startTask(const std::string &name = "vreplica") {
        return test::startProcess({VREPLICA_PATH, "=" + ini}, dir.file(name + ".out"),
                                  dir.file(name + ".err"));
    }
    // Asks the task to stop and waits for its end; its exit status.
    int stopTask() {
        EXPECT_EQ(test::runVtool(ini, {"tell", "vreplica", "quit"}).exitCode, 0);
        const int status = test::waitProcess(task);
        task = -1;
        return status;
    }

    UNID save(VHANDLE db, const std::string &subject, const UNID *unid = nullptr,
              std::size_t padding = 0) {
        VHANDLE note = VNULLHANDLE;
        if (unid != nullptr) {
            NOTEID id = 0;
            EXPECT_EQ(VSFDbGetNoteInfoByUNID(db, unid, &id, nullptr, nullptr, nullptr), VNOERROR);
            EXPECT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        } else {
            EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        }
        EXPECT_EQ(VSFItemSetText(note, "Subject", subject.c_str(), 0xFFFF), VNOERROR);
        if (padding != 0) {
            const std::string body(padding, 'x');
            EXPECT_EQ(VSFItemSetText(note, "Body", body.c_str(), 0xFFFF), VNOERROR);
        }
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        OID oid{};
        VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
        VSFNoteClose(note);
        return oid.unid;
    }
    void remove(VHANDLE db, const UNID &unid) {
        NOTEID id = 0;
        ASSERT_EQ(VSFDbGetNoteInfoByUNID(db, &unid, &id, nullptr, nullptr, nullptr), VNOERROR);
        ASSERT_EQ(VSFNoteDelete(db, id, 0), VNOERROR);
    }
    static std::string subjectOf(VHANDLE db, const UNID &unid) {
        NOTEID id = 0;
        if (VSFDbGetNoteInfoByUNID(db, &unid, &id, nullptr, nullptr, nullptr) != VNOERROR)
            return "<missing>";
        VHANDLE note = VNULLHANDLE;
        if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) return "<gone>";
        char text[128] = "";
        VSFItemGetText(note, "Subject", text, sizeof text);
        VSFNoteClose(note);
        return text;
    }

    // The status line the task shows under `label` ("" while there is none).
    static std::string shownLine(const std::string &label = "Server Two/Org") {
        for (const addin::TaskEntry &entry : test::runningTasks())
            if (entry.key == "vreplica")
                for (const addin::ShownLine &line : entry.lines)
                    if (line.label == label) return line.text;
        return "";
    }
    static std::string serverLine() {
        return shownLine();
    }
    // The number of runs the task has made with server two.
    static int runs() {
        const std::string line = serverLine();
        const std::size_t at = line.find("(run ");
        return at == std::string::npos ? 0 : std::stoi(line.substr(at + 5));
    }
    // Waits until the task has finished two more runs (so one began after this call).
    static bool twoMoreRuns() {
        const int now = runs();
        return test::waitUntil([&] { return runs() >= now + 2; });
    }

    VHANDLE here = VNULLHANDLE;
    VHANDLE there = VNULLHANDLE;
    pid_t task = -1;
};

TEST_F(Replicator, ReplicatesBothWaysOnItsScheduleAndShowsEachServer) {
    const UNID mine = save(here, "from one");
    const UNID theirs = save(there, "from two");
    task = startTask();
    ASSERT_GT(task, 0);
    ASSERT_TRUE(test::waitUntil([&] {
        return subjectOf(there, mine) == "from one" && subjectOf(here, theirs) != "<missing>";
    })) << test::readFile(dir.file("vreplica.err"));

    // A conflict: edited twice on server two and once here; the later version wins everywhere.
    save(here, "edited here", &mine);
    save(there, "edited there", &mine);
    save(there, "edited there again", &mine);
    ASSERT_TRUE(twoMoreRuns());
    EXPECT_EQ(subjectOf(here, mine), "edited there again");
    EXPECT_EQ(subjectOf(there, mine), "edited there again");

    // A deletion travels as a stub, and a later run does not bring the note back.
    remove(there, mine);
    ASSERT_TRUE(test::waitUntil([&] { return subjectOf(here, mine) == "<missing>"; }));
    ASSERT_TRUE(twoMoreRuns());
    EXPECT_EQ(subjectOf(here, mine), "<missing>");
    EXPECT_EQ(subjectOf(there, mine), "<missing>");

    // vtool status shows the last run with the server.
    const test::ProcessResult status = test::runVtool(ini, {"status"});
    EXPECT_NE(status.out.find("]  Server Two/Org: last run "), std::string::npos) << status.out;
    EXPECT_NE(serverLine().find("0 failed"), std::string::npos) << serverLine();

    // One replicator per server: a second stops at once, the first goes on.
    const pid_t second = startTask("second");
    EXPECT_NE(test::waitProcess(second), 0);
    EXPECT_TRUE(twoMoreRuns());
    EXPECT_EQ(stopTask(), 0);
    const std::string log = test::readFile(dir.file("data/vserver.log"));
    EXPECT_NE(log.find("vreplica: another replicator is running on this server; stopping"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("vreplica: Server Two/Org: received "), std::string::npos) << log;
}

// Told to, the task replicates at once, whatever its schedule says, and says when that run ended.
TEST_F(Replicator, ReplicatesAtOnceWhenTold) {
    const test::ProcessResult none = test::runVtool(ini, {"tell", "vreplica", "replicate"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no task \"vreplica\" is running"), std::string::npos) << none.err;

    // A server it cannot reach shows its failure on its own line, logged once.
    writeSettings("3600000", "Server Two/Org, Nowhere/Org");
    task = startTask();
    ASSERT_GT(task, 0);
    ASSERT_TRUE(test::waitUntil([&] { return runs() == 1 && shownLine("vreplica") == "Idle"; }))
        << shownLine("vreplica");
    const UNID late = save(here, "after the first run");
    const test::ProcessResult told = test::runVtool(ini, {"tell", "vreplica", "replicate"});
    ASSERT_EQ(told.exitCode, 0) << told.err;
    const std::string prefix = "asked vreplica to replicate now (request ";
    ASSERT_EQ(told.out.rfind(prefix, 0), 0u) << told.out;
    const std::string number = told.out.substr(prefix.size(), told.out.find(')') - prefix.size());
    ASSERT_TRUE(test::waitUntil([&] {
        return shownLine("vreplica") == "Idle; replicated on request " + number;
    })) << shownLine("vreplica");
    EXPECT_EQ(subjectOf(there, late), "after the first run");
    EXPECT_EQ(runs(), 2);
    const std::string nowhere = shownLine("Nowhere/Org");
    EXPECT_EQ(nowhere.rfind("last run ", 0), 0u) << nowhere;
    EXPECT_NE(nowhere.find("(run 2): received 0 added"), std::string::npos) << nowhere;
    EXPECT_NE(nowhere.find("; 0 databases, 0 failed; "), std::string::npos) << nowhere;
    EXPECT_EQ(stopTask(), 0);
    const std::string log = test::readFile(dir.file("data/vserver.log"));
    const std::string failed = "vreplica: Nowhere/Org: received 0 added";
    EXPECT_NE(log.find(failed), std::string::npos) << log;
    EXPECT_EQ(log.find(failed), log.rfind(failed)) << "one line per new trouble: " << log;
}

#ifndef _WIN32
// Killed while it writes, the replicator leaves each database as its last finished transaction
// left it; the next run takes what is missing and both replicas end alike.
TEST_F(Replicator, KilledInTheMiddleOfARunItLosesNothing) {
#if defined(__s390x__)
    constexpr int kNotes = 96;  // under emulation every step is many times slower
#else
    constexpr int kNotes = 256;
#endif
    std::vector<UNID> notes;
    for (int i = 0; i < kNotes; ++i)
        notes.push_back(save(here, "note " + std::to_string(i), nullptr, 16000));
    const UNID kept = save(there, "kept on two");

    task = startTask();
    ASSERT_GT(task, 0);
    ASSERT_TRUE(test::waitUntil([&] { return subjectOf(there, notes.front()) != "<missing>"; }));
    ::kill(task, SIGKILL);
    test::waitProcess(task);
    task = -1;
    const bool interrupted = subjectOf(there, notes.back()) == "<missing>";
    RecordProperty("interrupted", interrupted ? "yes" : "no");

    task = startTask("again");
    ASSERT_GT(task, 0);
    ASSERT_TRUE(test::waitUntil([&] { return runs() >= 1; }));
    for (int i = 0; i < kNotes; ++i)
        ASSERT_EQ(subjectOf(there, notes[static_cast<std::size_t>(i)]),
                  "note " + std::to_string(i));
    EXPECT_EQ(subjectOf(here, kept), "kept on two");
    EXPECT_NE(serverLine().find("0 failed"), std::string::npos) << serverLine();
    EXPECT_EQ(stopTask(), 0);
    const test::ProcessResult check = test::runVtool(ini, {"db", "check", onTwo("r.vsf")});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}
#endif

}  // namespace
}  // namespace vantra
