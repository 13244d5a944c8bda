// Two servers, each with its own task process: a review finished on Srv1, where the draft's
// status document has not arrived, sends one signed follow-up to Srv2, which creates the status
// documents; after replication of the transaction database Srv2 applies it, and drops the one
// whose status document changed after the request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/processes.h"
#include "testsupport/temp_dir.h"
#include "testsupport/transactions/review_fixture.h"
#include "testsupport/transactions/task_processes.h"
#include "testsupport/transactions/trans_database.h"
#include "avzapi.h"

namespace {

namespace fs = std::filesystem;
using archivon_test::FixtureItems;
using archivon_test::listItem;
using archivon_test::numberItem;
using archivon_test::ServerDirectory;
using archivon_test::textItem;
using archivon_test::timeItem;

constexpr const char *kSecondServer = "CN=Srv2/O=Test";
const char *const kTwoServerTaskSettings =
    "AVMTransDB=trans.vsf\nAVMTransPollingInterval=1\nAVMTransSaveOnSuccess=Yes\n";

// A document as `vtool doc show --json` gives it.
struct ShownNote {
    std::string json;
    // The value of the item as JSON text ("\"text\"", "[...]", a number); "" without it.
    std::string value(const std::string &item) const {
        const std::regex pattern("\\{\"name\":\"" + item +
                                 "\",[^{}]*?\"value\":(\"[^\"]*\"|\\[[^\\]]*\\]|[-0-9.eE]+)");
        std::smatch match;
        return std::regex_search(json, match, pattern) ? match[1].str() : "";
    }
};

ShownNote showNote(const ServerDirectory &server, const std::string &db, uint32_t noteId) {
    const archivon_test::ProcessResult shown =
        archivon_test::runVtoolFor(server, {"doc", "show", "--json", db, std::to_string(noteId)});
    return ShownNote{shown.exitCode == 0 ? shown.out : ""};
}

// The note ids of the database's documents.
std::vector<uint32_t> noteIds(const ServerDirectory &server, const std::string &db) {
    const archivon_test::ProcessResult listed =
        archivon_test::runVtoolFor(server, {"doc", "list", db, "--class", "1"});
    std::vector<uint32_t> ids;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        const unsigned long id = std::strtoul(line.c_str(), nullptr, 10);
        if (id != 0) ids.push_back(static_cast<uint32_t>(id));
    }
    return ids;
}

std::vector<uint32_t> followUpsIn(const ServerDirectory &server) {
    std::vector<uint32_t> found;
    for (uint32_t id : noteIds(server, "trans.vsf")) {
        if (showNote(server, "trans.vsf", id).value("TransType") == "\"UpdateStatusDoc\"") {
            found.push_back(id);
        }
    }
    return found;
}

// Runs the server's task until `done` holds, then stops it.
bool runTaskUntil(const ServerDirectory &server, const std::function<bool()> &done) {
    archivon_test::RunningProgram task(server, archivon_test::taskCommand(server, AVMTRAN_PATH),
                                       "avmtran");
    const bool reached = archivon_test::waitFor(done);
    archivon_test::runVtoolFor(server, {"tell", "avmtran", "quit"});
    EXPECT_EQ(task.wait(), 0) << "the task ends cleanly";
    return reached;
}

TEST(TwoServers, AStatusDocumentMissingHereIsUpdatedOnItsServerThroughOneFollowUp) {
    ServerDirectory first(kTwoServerTaskSettings);
    ServerDirectory second;
    // The second server's ID, listed in the first's address book, which both then use.
    ASSERT_EQ(archivon_test::runVtoolFor(
                  first, {"id", "create-server", first.dataFile("srv2.id"), "--name", "Srv2",
                          "--certifier", first.dataFile("cert.id"), "--register", "--no-password"})
                  .exitCode,
              0);

    uint32_t requestMoved = 0, requestStale = 0, statusMoved = 0, statusStale = 0;
    {
        archivon_test::PlatformSession platform(first, nullptr);
        ASSERT_TRUE(platform.started());
        archivon_test::LibrarySession library;
        ASSERT_TRUE(library.started());
        ZKHANDLE names = archivon_test::openDatabase("names.vsf");
        archivon_test::addServersLookup(names);
        ZKDatabaseClose(names, 0);
        ASSERT_EQ(archivon_test::createTransDatabase(), 0);
        ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
        archivon_test::storeAcl(trans, {{"-Default-", 4},
                                        {archivon_test::kTestServerName, 6},
                                        {kSecondServer, 6}});
        archivon_test::ReviewDatabases dbs = archivon_test::createReviewDatabases(
            "drafts.vsf", "library.vsf", archivon_test::kTestServerName, {kSecondServer});

        // Two drafts under parallel review by Alice and Bob; their status documents are made
        // on the second server (here first, then removed from this replica before it is used).
        const ZKDATETIME lastChange = archivon_test::nowPlus(-3600);
        const ZKDATETIME changedLater = archivon_test::nowPlus(3600);
        std::vector<uint32_t> drafts, statuses;
        for (const char *docId : {"S1", "S2"}) {
            drafts.push_back(archivon_test::createFixtureDocument(
                dbs.draftDb,
                {textItem("Form", "Draft"), textItem("DocID", docId), textItem("LCSTATE", "3"),
                 textItem("Version", "1"), textItem("Title", "Plan"),
                 textItem("RvwRouting", "2"), textItem("RvwOriginator", "CN=Olga/O=Test"),
                 listItem("RvwCurrent", {archivon_test::kTestUserAlice,
                                         archivon_test::kTestUserBob})}));
            statuses.push_back(archivon_test::createFixtureDocument(
                dbs.libraryDb,
                {textItem("Form", "StatusDoc"), textItem("DocID", docId), numberItem("State", 3),
                 listItem("CurrentUser", {archivon_test::kTestUserAlice,
                                          archivon_test::kTestUserBob}),
                 timeItem("LastModDate", std::string(docId) == "S1" ? lastChange : changedLater)}));
        }
        statusMoved = statuses[0];
        statusStale = statuses[1];
        dbs.close();
        ZKDatabaseClose(trans, 0);
        // The second server's replicas: the transaction database and the library with the
        // status documents, which the first server's library lacks.
        // Replaced by removing first: the C++ library of the Windows cross compiler refuses to
        // copy over an existing file even when told to.
        for (const char *file : {"trans.vsf", "library.vsf", "names.vsf", "srv2.id"}) {
            fs::remove(second.dataFile(file));
            fs::copy_file(first.dataFile(file), second.dataFile(file));
        }
        ZKHANDLE libraryHere = archivon_test::openDatabase("library.vsf");
        for (uint32_t id : statuses) ZKDocumentDelete(libraryHere, id, ZKDOCDELETEF_FORCE_COMMIT);
        ZKDatabaseClose(libraryHere, 0);

        trans = archivon_test::openDatabase("trans.vsf");
        ZKHANDLE draftDb = archivon_test::openDatabase("drafts.vsf");
        const std::string draftReplica = archivon_test::replicaIdText(draftDb);
        std::vector<uint32_t> requests;
        for (uint32_t draftId : drafts) {
            requests.push_back(archivon_test::serverRequest(
                trans, archivon_test::kTestUserAlice,
                {textItem("TransType", "CompleteReview"),
                 textItem("Reviewer", archivon_test::kTestUserAlice),
                 textItem("DraftUnid", archivon_test::unidText(draftDb, draftId)),
                 textItem("StatusDocCreationServer", kSecondServer),
                 textItem("ReplicaID", draftReplica),
                 timeItem("RequestDate", archivon_test::nowPlus(0))}));
        }
        requestMoved = requests[0];
        requestStale = requests[1];
        ZKDatabaseClose(draftDb, 0);
        ZKDatabaseClose(trans, 0);
    }
    archivon_test::writeFile(second.ini(), std::string("Directory=data\nServerName=") +
                                               kSecondServer + "\nKeyFileName=srv2.id\n" +
                                               kTwoServerTaskSettings);

    // The first server finishes both turns and writes one follow-up each for the second.
    ASSERT_TRUE(runTaskUntil(first, [&] {
        return showNote(first, "trans.vsf", requestMoved).value("Status") == "\"Success\"" &&
               showNote(first, "trans.vsf", requestStale).value("Status") == "\"Success\"";
    })) << showNote(first, "trans.vsf", requestMoved).json;
    const std::vector<uint32_t> followUps = followUpsIn(first);
    ASSERT_EQ(followUps.size(), 2u);
    for (uint32_t id : followUps) {
        const ShownNote followUp = showNote(first, "trans.vsf", id);
        EXPECT_EQ(followUp.value("IntendedServer"), std::string("\"") + kSecondServer + "\"");
        EXPECT_EQ(followUp.value("Status"), "\"Pending\"");
    }

    // Replication carries them to the second server, whose task carries them out.
    const archivon_test::ProcessResult sent = archivon_test::runVtoolFor(
        first, {"replicate", "trans.vsf", second.dataFile("trans.vsf")});
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    const std::vector<uint32_t> arrived = followUpsIn(second);
    ASSERT_EQ(arrived.size(), 2u);
    ASSERT_TRUE(runTaskUntil(second, [&] {
        for (uint32_t id : arrived) {
            if (showNote(second, "trans.vsf", id).value("Status") != "\"Success\"") return false;
        }
        return true;
    })) << showNote(second, "trans.vsf", arrived[0]).json;

    const ShownNote moved = showNote(second, "library.vsf", statusMoved);
    EXPECT_EQ(moved.value("CurrentUser"), std::string("[\"") + archivon_test::kTestUserBob + "\"]");
    const ShownNote stale = showNote(second, "library.vsf", statusStale);
    EXPECT_EQ(stale.value("CurrentUser"),
              std::string("[\"") + archivon_test::kTestUserAlice + "\",\"" +
                  archivon_test::kTestUserBob + "\"]")
        << "changed after the request: left alone";
    EXPECT_EQ(followUpsIn(second).size(), 2u) << "no further follow-up";
}

}  // namespace
