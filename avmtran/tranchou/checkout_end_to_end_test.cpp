// Checkouts end to end on one server: the server host runs the task program over a fresh copy
// of the checkout's databases; requests are saved and signed by a user in a process of their
// own, and the test waits (bounded) for their outcome in the stored documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "avutil/message_table.h"
#include "avzapi.h"
#include "testsupport/transactions/checkout_fixture.h"
#include "testsupport/transactions/task_processes.h"
#include "testsupport/transactions/trans_database.h"
#include "testsupport/transactions/trans_fixtures.h"

namespace avmtran_test {
namespace {

using archivon_test::CheckoutItems;
using archivon_test::kCheckoutBinderDb;
using archivon_test::kCheckoutCabinet;
using archivon_test::kCheckoutLibrary;
using archivon_test::kTestServerName;
using archivon_test::kTestUserAlice;
using archivon_test::kTestUserBob;
using archivon_test::RunningProgram;
using archivon_test::StoredNote;
using archivon_test::waitFor;

const std::string kE2eTaskLine = "Transaction Manager: UNIX Solaris build 12: ";
const std::string kE2eRequester = kTestUserAlice;
constexpr const char *kE2eRequesterMailFile = "mail/alice.vsf";

std::string e2eLibraryText(uint32_t status) {
    char text[256] = "";
    ZKErrorGetInfo(status, nullptr, text);
    return text;
}

class CheckoutEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform_.started());
        ASSERT_TRUE(library_.started());
        ASSERT_EQ(archivon_test::createTransDatabase("trans.vsf"), 0);
        ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
        archivon_test::storeAcl(trans, {{"-Default-", 4}});
        ZKDatabaseClose(trans, 0);
        fixture = archivon_test::buildCheckoutFixture();
        const archivon_test::ProcessResult made = archivon_test::runVtoolFor(
            server, {"mail", "create-file", kE2eRequesterMailFile, "--owner", kE2eRequester});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }

    void TearDown() override { stopServer(); }

    void startServer() {
        host_ = std::make_unique<RunningProgram>(server, archivon_test::vserverCommand(server),
                                                 "vserver");
    }
    void stopServer() {
        if (host_ == nullptr) return;
        EXPECT_EQ(archivon_test::runVtoolFor(server, {"tell", "server", "quit"}).exitCode, 0);
        EXPECT_EQ(host_->wait(), 0);
        host_.reset();
    }

    // A checkout request saved by `saver` and signed with `signer` ("" unsigned).
    uint32_t request(bool document, const CheckoutItems &changes = {},
                     const std::string &saver = "alice.id",
                     const std::string &signer = "alice.id") {
        CheckoutItems items = {{"TransType", "text", "Checkout"},
                               {"IntendedServer", "text", kTestServerName}};
        for (const auto &item : archivon_test::checkoutRequestItems(fixture, document, changes)) {
            items.push_back(item);
        }
        const uint32_t id =
            archivon_test::saveCheckoutRequest(server, saver, "trans.vsf", items, signer);
        EXPECT_NE(id, 0u);
        return id;
    }

    std::optional<StoredNote> read(const std::string &path, uint32_t noteId) const {
        return archivon_test::readNote(path, noteId);
    }
    std::string text(const std::string &path, uint32_t noteId, const char *item) const {
        const std::optional<StoredNote> note = read(path, noteId);
        return note ? note->text(item).value_or("<none>") : "<gone>";
    }
    std::string status(uint32_t noteId) const { return text("trans.vsf", noteId, "Status"); }

    // Waits until the request leaves "Pending" (or the given status), at most 30 seconds.
    bool waitForStatus(uint32_t noteId, const std::string &wanted) const {
        return waitFor([&] { return status(noteId) == wanted; }, 30);
    }

    std::vector<uint32_t> noteIds(const std::string &path, const std::string &formula) const {
        std::vector<uint32_t> ids;
        ZKHANDLE database = archivon_test::openDatabase(path);
        ZKHANDLE index = 0;
        if (database == 0 || ZKIndexOpen(database, &index) != 0) return ids;
        if (ZKIndexSearch(index, formula.c_str(), 0, nullptr) == 0) {
            for (uint32_t id = 0; ZKIndexNavigate(index, ZKNAV_NEXT, 0, &id, nullptr) == 0;) {
                ids.push_back(id);
            }
        }
        ZKIndexClose(index);
        ZKDatabaseClose(database, 0);
        return ids;
    }
    std::vector<StoredNote> documents(const std::string &path, const std::string &formula) const {
        std::vector<StoredNote> found;
        for (uint32_t id : noteIds(path, formula)) {
            if (std::optional<StoredNote> note = read(path, id)) found.push_back(*note);
        }
        return found;
    }
    std::vector<uint32_t> followUps(const std::string &type) const {
        return noteIds("trans.vsf", "SELECT TransType = \"" + type + "\"");
    }
    std::size_t logCount(const std::string &line) const {
        return archivon_test::logCount(server, kE2eTaskLine + line);
    }

    // Routes the server's mail and gives the notice of the kind that reached Alice: one memo
    // whose one link names the target.
    void expectNoticeDelivered(const std::string &mailType, const std::string &replicaId,
                               const std::string &unid) const {
        const archivon_test::ProcessResult routed =
            archivon_test::runVtoolFor(server, {"mail", "route"});
        EXPECT_EQ(routed.exitCode, 0) << routed.out << routed.err;
        const std::vector<archivon_test::NoticeMemo> notices =
            archivon_test::noticeMemos(server, kE2eRequesterMailFile, mailType);
        ASSERT_EQ(notices.size(), 1u) << mailType;
        ASSERT_EQ(notices[0].links.size(), 1u);
        EXPECT_EQ(notices[0].links[0].replicaId, replicaId);
        EXPECT_EQ(notices[0].links[0].documentUnid, unid);
    }
    std::string parentOf(const std::string &path, uint32_t noteId) const {
        ZKHANDLE database = archivon_test::openDatabase(path);
        ZKHANDLE document = 0;
        unsigned char parent[16] = {};
        if (ZKDocumentOpen(database, noteId, 0, &document) == 0) {
            ZKDocumentGetProperty(document, ZKDOCUMENT_PARENT_UNID, parent);
            ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
        }
        ZKDatabaseClose(database, 0);
        return archivon_test::unidTextOf(parent);
    }
    std::string unidOf(const std::string &path, uint32_t noteId) const {
        ZKHANDLE database = archivon_test::openDatabase(path);
        ZKHANDLE document = 0;
        unsigned char unid[16] = {};
        if (ZKDocumentOpen(database, noteId, 0, &document) == 0) {
            ZKDocumentGetProperty(document, ZKDOCUMENT_UNID, unid);
            ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
        }
        ZKDatabaseClose(database, 0);
        return archivon_test::unidTextOf(unid);
    }

    // What the cabinet, the binder database, the library and the transaction database hold
    // besides the requests: nothing changes for a request that is refused or not for us.
    void expectNoEffect() const {
        const StoredNote master = read(kCheckoutCabinet, fixture.masterNoteId).value();
        EXPECT_FALSE(master.has("CheckOutUser"));
        EXPECT_FALSE(master.has("ActivityLog1"));
        EXPECT_EQ(text(kCheckoutLibrary, fixture.checkoutDocNoteId, "LockStatus"), "4");
        EXPECT_TRUE(followUps("UpdateLockStatus").empty());
        EXPECT_TRUE(followUps("MakeResponse").empty());
        EXPECT_TRUE(noteIds(kCheckoutBinderDb, "SELECT @All").empty());
        EXPECT_TRUE(noteIds(kCheckoutCabinet, "SELECT Form = \"CheckoutRejection\"").empty());
        EXPECT_TRUE(noteIds(kCheckoutCabinet, "SELECT mailtype != \"\"").empty());
    }

    archivon_test::ServerDirectory server{
        "ServerKeyFileName=server.id\nAVMTransDB=trans.vsf\nAVMTransPollingInterval=1\n"
        "AVMTransSaveOnSuccess=Yes\nAVMTransRetryInterval=2\nAVMTransRetryFailCount=1\n"
        "ServerTasks=avmtran\n"};
    archivon_test::CheckoutFixture fixture;

  private:
    archivon_test::PlatformSession platform_{server, nullptr};
    archivon_test::LibrarySession library_;
    std::unique_ptr<RunningProgram> host_;
};

// Granted: the master is locked for the requester with an activity line, the follow-ups the
// task wrote for the checkout server are signed by it, and no mail request is left behind.
TEST_F(CheckoutEndToEndTest, Granted) {
    const uint32_t id = request(true);
    startServer();
    ASSERT_TRUE(waitForStatus(id, "Success")) << text("trans.vsf", id, "ErrorMessage");
    EXPECT_TRUE(read("trans.vsf", id)->has("TimeProcessed"));

    const StoredNote master = read(kCheckoutCabinet, fixture.masterNoteId).value();
    EXPECT_EQ(master.text("CheckOutUser"), kE2eRequester);
    EXPECT_TRUE(master.has("CheckOutDateTime"));
    EXPECT_EQ(master.text("WIPUNID"), fixture.workingCopyUnid);
    EXPECT_EQ(master.text("CheckoutServer"), kTestServerName);
    const std::string line = master.text("ActivityLog1").value_or("");
    EXPECT_EQ(line.find(';'), std::string::npos) << line;
    const std::string entry = ":  Checked out by Alice/Test";
    EXPECT_TRUE(line.size() > entry.size() &&
                line.compare(line.size() - entry.size(), entry.size(), entry) == 0)
        << line;
    EXPECT_EQ(text(kCheckoutLibrary, fixture.checkoutDocNoteId, "LockStatus"), "0");

    // The follow-ups for the checkout server (this one) are carried out in a later pass, which
    // takes only a server's own requests: the working copy takes the lock status and becomes a
    // response to the master.
    for (const char *type : {"UpdateLockStatus", "MakeResponse"}) {
        const std::vector<uint32_t> ids = followUps(type);
        ASSERT_EQ(ids.size(), 1u) << type;
        EXPECT_TRUE(waitForStatus(ids[0], "Success"))
            << type << ": " << text("trans.vsf", ids[0], "ErrorMessage");
    }
    EXPECT_EQ(text(kCheckoutCabinet, fixture.workingCopyNoteId, "LockStatus"), "0");
    EXPECT_EQ(text(kCheckoutCabinet, fixture.workingCopyNoteId, "IsProvisional"), "0");
    EXPECT_EQ(parentOf(kCheckoutCabinet, fixture.workingCopyNoteId), fixture.masterUnid);

    EXPECT_TRUE(noteIds(kCheckoutCabinet, "SELECT mailtype != \"\"").empty());
    expectNoticeDelivered("8", fixture.cabinetReplicaId, fixture.workingCopyUnid);
}

// Conflict: granted, with a conflict document for the requester and the administrators.
TEST_F(CheckoutEndToEndTest, Conflict) {
    const uint32_t id = request(true, {{"LastModDate", "time", "2026-02-01T10:00:00.00Z"}});
    startServer();
    ASSERT_TRUE(waitForStatus(id, "Success")) << text("trans.vsf", id, "ErrorMessage");
    EXPECT_EQ(text(kCheckoutLibrary, fixture.checkoutDocNoteId, "LockStatus"), "3");
    const std::vector<StoredNote> conflicts =
        documents(kCheckoutBinderDb, "SELECT Form = \"CheckoutConflict\"");
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].text("MasterChanges"), "3");
    EXPECT_EQ(conflicts[0].text("ComputedReaders"), kE2eRequester + ";[Administrator]");
    EXPECT_EQ(conflicts[0].text("CurrVersionUNID"), fixture.masterUnid);
    EXPECT_EQ(read(kCheckoutCabinet, fixture.masterNoteId)->text("CheckOutUser"), kE2eRequester);
    const std::vector<uint32_t> conflictIds =
        noteIds(kCheckoutBinderDb, "SELECT Form = \"CheckoutConflict\"");
    ASSERT_EQ(conflictIds.size(), 1u);
    expectNoticeDelivered("10", fixture.binderDbReplicaId,
                          unidOf(kCheckoutBinderDb, conflictIds[0]));
}

// Rejected: the master another user holds stays his; the request fails with the reason.
TEST_F(CheckoutEndToEndTest, Rejected) {
    archivon_test::setCheckoutItems(kCheckoutCabinet, fixture.masterNoteId,
                                    {{"CheckOutUser", "text", kTestUserBob}});
    const uint32_t id = request(true);
    startServer();
    ASSERT_TRUE(waitForStatus(id, "Failed"));
    EXPECT_EQ(text("trans.vsf", id, "ErrorMessage"), "The document is already checked out");
    EXPECT_EQ(text(kCheckoutLibrary, fixture.checkoutDocNoteId, "LockStatus"), "2");
    const std::vector<StoredNote> rejections =
        documents(kCheckoutBinderDb, "SELECT Form = \"CheckoutRejection\"");
    ASSERT_EQ(rejections.size(), 1u);
    EXPECT_EQ(rejections[0].text("RejectionReason"), MessageText(47));
    EXPECT_EQ(read(kCheckoutCabinet, fixture.masterNoteId)->text("CheckOutUser"), kTestUserBob);
    const std::vector<uint32_t> rejectionIds =
        noteIds(kCheckoutBinderDb, "SELECT Form = \"CheckoutRejection\"");
    ASSERT_EQ(rejectionIds.size(), 1u);
    expectNoticeDelivered("9", fixture.binderDbReplicaId,
                          unidOf(kCheckoutBinderDb, rejectionIds[0]));
}

// A request whose master cannot be found, with AllowRetry "YES": its failure is retried once
// (the retry pass puts it back to "Pending" with RetryFailCountLeft "-1") and then stays
// "Failed".
TEST_F(CheckoutEndToEndTest, RetryAfterAFailedConstruction) {
    const uint32_t id = request(true, {{"DocID", "text", "D-404"}, {"AllowRetry", "text", "YES"}});
    startServer();
    std::vector<std::string> seen;
    const bool failed = waitFor([&] {
        const std::optional<StoredNote> note = read("trans.vsf", id);
        if (!note) return false;
        const std::string now =
            note->text("Status").value_or("") + "/" + note->text("RetryFailCountLeft").value_or("");
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        return note->text("Status") == "Failed";
    });
    ASSERT_TRUE(failed);
    const std::vector<std::string> expected = {"Pending/0", "FailedRetry/0", "Pending/-1",
                                               "FailedRetry/-1", "Failed/-1"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(text("trans.vsf", id, "ErrorMessage"), e2eLibraryText(ZKFAIL_NOT_FOUND));
    EXPECT_EQ(logCount("The document or binder requested for checkout cannot be located DocLookup"),
              2u);
    EXPECT_EQ(noteIds(kCheckoutCabinet, "SELECT Form = \"CheckoutRejection\"").size(), 2u);
}

// A forged request (saved by Alice, signed by Bob) and an unsigned one fail with message 37 and
// change nothing else.
TEST_F(CheckoutEndToEndTest, ForgedOrUnsignedRequestsHaveNoEffect) {
    const uint32_t forged = request(true, {}, "alice.id", "bob.id");
    const uint32_t unsignedRequest = request(true, {}, "alice.id", "");
    startServer();
    for (uint32_t id : {forged, unsignedRequest}) {
        ASSERT_TRUE(waitForStatus(id, "Failed")) << id;
        EXPECT_EQ(text("trans.vsf", id, "ErrorMessage"), MessageText(37));
    }
    expectNoEffect();
}

// A request for another server stays "Pending" and unchanged while this server's task passes it
// by; a second task on this server is refused while the first keeps running.
TEST_F(CheckoutEndToEndTest, OtherServersRequestAndASecondTask) {
    const uint32_t other = request(true, {{"IntendedServer", "text", "CN=Srv2/O=Test"}});
    const StoredNote before = read("trans.vsf", other).value();
    const uint32_t behind = request(true, {}, "alice.id", "");
    startServer();
    ASSERT_TRUE(waitForStatus(behind, "Failed"));
    const StoredNote after = read("trans.vsf", other).value();
    EXPECT_EQ(after.texts, before.texts);
    EXPECT_TRUE(after.signedNote);
    EXPECT_EQ(after.signer, kE2eRequester);

    RunningProgram second(server, archivon_test::taskCommand(server, AVMTRAN_PATH), "second");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(logCount("Another instance of the Archivon Transaction Manager is already running on "
                       "this server"),
              1u);
    EXPECT_EQ(logCount("Initialization Failed"), 1u);
    EXPECT_EQ(logCount("Terminating"), 0u);
    // The first goes on: a request saved now is carried out.
    const uint32_t later = request(true, {}, "alice.id", "");
    EXPECT_TRUE(waitForStatus(later, "Failed"));
    EXPECT_EQ(status(other), "Pending");
}

}  // namespace
}  // namespace avmtran_test
