// An activity-log request carried out by the task the server host runs: a user's entries reach
// the binder's log, and the binder is unlocked afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/transactions/followup_fixtures.h"
#include "testsupport/transactions/task_processes.h"
#include "testsupport/transactions/trans_database.h"
#include "zkdatabase.h"

namespace {

// Follows a LogActivity request across processes: the test prepares the databases and a request
// signed by Alice, starts the server host, and waits until the stored request reads "Success". It
// then has the host quit and reads the binder back. The databases and the request must be in place
// before the host starts, and the binder is inspected only after the host has been waited for.
TEST(ActivityLogProcess, AUsersEntriesReachTheBinderUnderTheServerHost) {
    const std::string thisServer = archivon_test::kTestServerName;
    archivon_test::ServerDirectory server(
        "AVMTransDB=trans.vsf\nAVMTransPollingInterval=1\nAVMTransSaveOnSuccess=Yes\n"
        "ServerTasks=avmtran\nTaskDirectory=" +
        archivon_test::programDirectory(AVMTRAN_PATH) + "\n");
    archivon_test::PlatformSession platform(server, nullptr);
    ASSERT_TRUE(platform.started());
    archivon_test::LibrarySession library;
    ASSERT_TRUE(library.started());
    ASSERT_EQ(archivon_test::createTransDatabase(), 0);

    ZKHANDLE names = archivon_test::openDatabase("names.vsf");
    archivon_test::addServersLookup(names);
    // The transaction demands author access of its requester, so Alice, who signs the request
    // below, is named here.
    archivon_test::BinderDatabase binders = archivon_test::createBinderDatabase(
        "binders.vsf", "B1", thisServer, {archivon_test::kTestUserAlice});
    ZKDatabaseClose(names, 0);
    ZKDatabaseClose(binders.database, 0);
    const uint32_t request =
        archivon_test::userSignedRequest(server, "alice.id", "trans.vsf",
                                         {{"IntendedServer", thisServer},
                                          {"TransType", "LogActivity"},
                                          {"TargetReplicaId", binders.replicaId},
                                          {"ObjectType", "Binder"},
                                          {"ID", "B1"}},
                                         {{"Entries", {"Filed by Alice", "Sent for review"}}});

    archivon_test::RunningProgram host(server, archivon_test::vserverCommand(server), "vserver");
    // Another process records the outcome, so each poll reads the note again; a read that yields
    // no note counts as not done yet.
    EXPECT_TRUE(archivon_test::waitFor([&] {
        const auto stored = archivon_test::readNote("trans.vsf", request);
        return stored && stored->text("Status") == "Success";
    }));
    EXPECT_EQ(archivon_test::runVtoolFor(server, {"tell", "server", "quit"}).exitCode, 0);
    EXPECT_EQ(host.wait(), 0);

    const ZKHANDLE db = archivon_test::openDatabase("binders.vsf");
    const std::vector<std::string> lines =
        archivon_test::textListItem(db, binders.binder, "ActivityLog1");
    // Ends the test on a wrong count, because both lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    // Only the separator and the entry are matched, leaving whatever precedes them in the line
    // open.
    EXPECT_NE(lines[0].find(":  Filed by Alice"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(":  Sent for review"), std::string::npos) << lines[1];
    // Unlocking deletes the lock items instead of blanking them, so both must read as absent.
    EXPECT_EQ(archivon_test::itemText(db, binders.binder, "CheckOutUser"), "<none>");
    EXPECT_EQ(archivon_test::itemText(db, binders.binder, "CheckOutDateTime"), "<none>");
    ZKDatabaseClose(db, 0);
}

}  // namespace
