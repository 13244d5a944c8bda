// A checkout's follow-ups carried out by the task the server host runs: the lock status update
// and the make-response request, as the master server writes them, reach the working copy.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/transactions/followup_fixtures.h"
#include "testsupport/transactions/task_processes.h"
#include "testsupport/transactions/trans_database.h"
#include "zkdatabase.h"

namespace {

using archivon_test::TextItems;

// Runs both follow-ups through a separately started server program instead of calling the
// transaction classes directly. The test builds the databases, a master document, a working copy
// and the two requests, then closes its handles and starts the host. It polls the stored requests
// until both say Success, stops the host, and only then reopens the cabinet to look at the copy.
TEST(CheckoutFollowupsProcess, TheWorkingCopyTakesTheLockStatusAndBecomesAResponse) {
    const std::string thisServer = archivon_test::kTestServerName;
    // ServerTasks makes the host start avmtran, and TaskDirectory points at the directory of the
    // program AVMTRAN_PATH names, so the host can find it.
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
    ZKHANDLE cabinet = archivon_test::createDatabase("cabinet.vsf");
    // The profiles must name this server as master, since the make-response request is refused
    // with message 114 when its last saver is not the target database's master.
    archivon_test::addServerProfiles(cabinet, thisServer);
    const uint32_t master = archivon_test::createDocument(cabinet, {{"Form", "Document"}});
    // The copy starts at "4" and "1", while the request asks for "0" and "0", so the values
    // checked at the end cannot be left over from the setup.
    const uint32_t copy = archivon_test::createDocument(
        cabinet, {{"Form", "Document"}, {"LockStatus", "4"}, {"IsProvisional", "1"}});
    const std::string replicaId = archivon_test::followupReplicaIdText(cabinet);
    ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
    const uint32_t lock = archivon_test::serverSignedRequest(
        trans, {{"IntendedServer", thisServer},
                {"TransType", "UpdateLockStatus"},
                {"LockReplicaId", replicaId},
                {"LockDocUNID", archivon_test::followupUnidText(cabinet, copy)},
                {"LockAuthors", "[Administrator]:[KavelDeveloper]"},
                {"LockStatus", "0"},
                {"IsProvisional", "0"}});
    const uint32_t response = archivon_test::serverSignedRequest(
        trans, {{"IntendedServer", thisServer},
                {"TransType", "MakeResponse"},
                {"TargetReplicaId", replicaId},
                {"ChildUNID", archivon_test::followupUnidText(cabinet, copy)},
                {"ParentUNID", archivon_test::followupUnidText(cabinet, master)}});
    // The note ids kept from the setup stay usable after this, and the databases are opened again
    // by name when needed.
    for (ZKHANDLE db : {names, cabinet, trans}) ZKDatabaseClose(db, 0);

    archivon_test::RunningProgram host(server, archivon_test::vserverCommand(server), "vserver");
    // A request that cannot be read counts as not finished yet, so the poll just tries again.
    const auto succeeded = [](uint32_t id) {
        const auto stored = archivon_test::readNote("trans.vsf", id);
        return stored && stored->text("Status") == "Success";
    };
    // An EXPECT, not an ASSERT: after a timeout the test still goes on to tell the host to quit
    // and to wait for it.
    EXPECT_TRUE(archivon_test::waitFor([&] { return succeeded(lock) && succeeded(response); }));
    EXPECT_EQ(archivon_test::runVtoolFor(server, {"tell", "server", "quit"}).exitCode, 0);
    EXPECT_EQ(host.wait(), 0);

    cabinet = archivon_test::openDatabase("cabinet.vsf");
    EXPECT_EQ(archivon_test::itemText(cabinet, copy, "LockStatus"), "0");
    EXPECT_EQ(archivon_test::itemText(cabinet, copy, "IsProvisional"), "0");
    EXPECT_EQ(archivon_test::parentNoteId(cabinet, copy), master);
    ZKDatabaseClose(cabinet, 0);
}

}  // namespace
