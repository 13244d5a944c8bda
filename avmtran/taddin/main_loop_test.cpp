#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avutil/message_table.h"
#include "taddin/task_fixture.h"
#include "taddin/trans_registry.h"
#include "testlib/standin_trans.h"
#include "zkconst.h"

namespace {

using archivon_test::RequestItems;
using archivon_test::saveRequest;
using avmtran_test::TaskTest;
using avmtran_test::taskLine;

const std::string kServer = archivon_test::kTestServerName;

// The stand-in carries out "CopyFile" requests.
class PassTest : public TaskTest {
  protected:
    void SetUp() override { StandInTrans::processed.clear(); }

    // Puts IntendedServer in front of the given items, this server unless another is named.
    // `items` is a copy, so the caller's list is unchanged. A request without that item has to
    // call saveRequest directly.
    static uint32_t request(RequestItems items, const std::string &server = kServer) {
        items.insert(items.begin(), {"IntendedServer", server});
        return saveRequest("trans.vsf", items);
    }

    ScopedTransStandIn standIn_{TransType::CopyFile,
                                &MakeTransaction<TransType::CopyFile, StandInTrans>};
};

TEST_F(PassTest, RequestsAreCarriedOutOldestFirstAndRecorded) {
    start("AVMTransSaveOnSuccess=yes\nAVMTransShowStatus=Yes\n");
    const uint32_t first = request({{"TransType", "CopyFile"}});
    const uint32_t second = request({{"TransType", "copyfile"}});
    const uint32_t third = request({{"TransType", "COPYFILE"}, {"StandInAction", "fail-message"}});
    startTask();
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    EXPECT_EQ(StandInTrans::processed, (std::vector<uint32_t>{first, second, third}));

    // AVMTransSaveOnSuccess keeps successful requests, so their documents can be read back here.
    for (uint32_t id : {first, second}) {
        const archivon_test::StoredNote stored = note(id);
        EXPECT_EQ(stored.text("Status"), "Success");
        EXPECT_TRUE(stored.has("TimeProcessed"));
        EXPECT_FALSE(stored.signedNote && stored.signer == kServer) << "success is not signed";
    }
    EXPECT_EQ(note(third).text("Status"), "Failed");
    EXPECT_EQ(note(third).text("ErrorMessage"), MessageText(39));

    // A second pass finds nothing left to do.
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    EXPECT_EQ(StandInTrans::processed.size(), 3u);
    const std::vector<std::string> lines = log();
    // Three requests give three "Process Pending" lines; the second pass meets an empty view and
    // adds none.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), taskLine("Process Pending")), 3);
    EXPECT_EQ(lines.back(), taskLine("Idle"));
}

// With no settings text both saveOnSuccess and showStatus are 0. The request disappears after
// success, and the log holds just the start-up line, which is written whatever showStatus says.
TEST_F(PassTest, WithoutSaveOnSuccessASuccessfulRequestIsDeleted) {
    start("");
    const uint32_t id = request({{"TransType", "CopyFile"}});
    startTask();
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    EXPECT_EQ(StandInTrans::processed, (std::vector<uint32_t>{id}));
    EXPECT_FALSE(archivon_test::readNote("trans.vsf", id).has_value());
    EXPECT_EQ(log(), (std::vector<std::string>{taskLine("Initialization Complete")}));
}

// Requests the task must not carry out: another server's stays as it was (and is met again),
// an unknown type is recorded "Failed" and signed, malformed common items leave the request as
// it was; none of them stops the pass.
TEST_F(PassTest, RequestsItCannotCarryOutNeverStopThePass) {
    start("AVMTransSaveOnSuccess=yes\nAVMTransShowStatus=yes\n");
    const std::string longName(300, 'S');
    const uint32_t otherServer = request({{"TransType", "CopyFile"}}, "CN=Srv2/O=Test");
    // The abbreviated form of the server's name must be accepted as this server, so this request
    // is carried out.
    const uint32_t abbreviated = request({{"TransType", "CopyFile"}}, "Srv1/Test");
    // AllowRetry is set to show that an unknown type still ends as "Failed" and is not put up for
    // a retry.
    const uint32_t unknown = request({{"TransType", "NoSuchType"}, {"AllowRetry", "YES"}});
    const uint32_t longServer = request({{"TransType", "CopyFile"}}, longName);
    const uint32_t longType = request({{"TransType", std::string(5000, 'T')}});
    const uint32_t noType = request({});
    const uint32_t noServer = saveRequest("trans.vsf", {{"TransType", "CopyFile"}});
    const uint32_t good = request({{"TransType", "CopyFile"}});
    startTask();
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    EXPECT_EQ(StandInTrans::processed, (std::vector<uint32_t>{abbreviated, good}));

    const archivon_test::StoredNote failed = note(unknown);
    EXPECT_EQ(failed.text("Status"), "Failed");
    EXPECT_EQ(failed.text("ErrorMessage"), "Transaction type is unknown");
    EXPECT_TRUE(failed.has("TimeProcessed"));
    EXPECT_TRUE(failed.signedNote);
    EXPECT_EQ(failed.signer, kServer);

    for (uint32_t id : {otherServer, longServer, longType, noType, noServer}) {
        const archivon_test::StoredNote left = note(id);
        EXPECT_EQ(left.text("Status"), "Pending") << id;
        EXPECT_FALSE(left.has("TimeProcessed")) << id;
        EXPECT_FALSE(left.has("ErrorMessage")) << id;
    }
    const std::vector<std::string> lines = log();
    const auto count = [&](const std::string &text) {
        return std::count(lines.begin(), lines.end(), taskLine(text));
    };
    // "Process Pending" follows the server check: another server's request shows none.
    EXPECT_EQ(count("Process Pending"), 5);
    // The two come from longServer and noServer; the two for TransType below come from longType
    // and noType.
    EXPECT_EQ(count("Could not get field info from transaction document IntendedServer"), 2);
    EXPECT_EQ(count("Could not get field info from transaction document TransType"), 2);
}

// A type whose class is not built yet waits: its requests stay pending, unchanged.
TEST_F(PassTest, ATypeWithoutItsClassLeavesItsRequestsPending) {
    // Ends up as the last type in the table without a factory. When every type has one it stays
    // null and the test is skipped.
    const TransTypeInfo *waiting = nullptr;
    for (const TransTypeInfo &info : kTransTypes) {
        if (TransFactoryOf(info.type) == nullptr) waiting = &info;
    }
    if (waiting == nullptr) GTEST_SKIP() << "every type has its class";
    start("AVMTransSaveOnSuccess=yes\n");
    const uint32_t id = request({{"TransType", waiting->name}});
    startTask();
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    const archivon_test::StoredNote left = note(id);
    EXPECT_EQ(left.text("Status"), "Pending");
    EXPECT_FALSE(left.has("ErrorMessage"));
}

TEST_F(PassTest, AnEmptyViewCountsTheRetryDown) {
    start("AVMTransPollingInterval=1\nAVMTransRetryInterval=2\n");
    startTask();
    // A polling interval of 1 times a retry interval of 2 gives a countdown of 2. The first empty
    // pass lowers it to 1, the second to 0, which triggers ProcessRetry.
    ASSERT_EQ(task_->retryCountdown, 2);
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    EXPECT_EQ(task_->retryCountdown, 1);
    ASSERT_EQ(task_->AddInMainLoop(), 0u);  // the retry pass runs and starts the count again
    EXPECT_EQ(task_->retryCountdown, 2);
    // The pass closes its index and clears the handle, even when the view was empty.
    EXPECT_EQ(task_->hPendingIndex, 0u);
}

// A library failure that a transaction lets escape ends the task with the library's text.
TEST_F(PassTest, AnEscapedLibraryFailureEndsTheTask) {
    start("AVMTransSaveOnSuccess=yes\n");
    const uint32_t escaping = request(
        {{"TransType", "CopyFile"}, {"StandInAction", "escape"}, {"StandInSecure", "0"}});
    // Saved after the escaping request, so it would come next; the pass ends before reaching it
    // and it stays pending.
    const uint32_t behind = request({{"TransType", "CopyFile"}});
    startTask();
    EXPECT_EQ(task_->AddInMainLoop(), ZKFAIL_ADDIN_TERM);
    EXPECT_EQ(StandInTrans::processed, (std::vector<uint32_t>{escaping}));
    EXPECT_EQ(note(behind).text("Status"), "Pending");
    // showStatus is off here, so no "Idle" line follows the failure's text and it remains the last
    // one.
    EXPECT_EQ(log().back(), taskLine("Cannot locate requested information"));
}

}  // namespace
