#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avutil/message_table.h"
#include "taddin/task_fixture.h"
#include "taddin/trans_registry.h"
#include "testlib/standin_trans.h"
#include "zkconst.h"
#include "zkdocument.h"

namespace {

using archivon_test::RequestItems;
using archivon_test::saveRequest;
using avmtran_test::TaskTest;
using avmtran_test::taskLine;

const std::string kOutcomeServer = archivon_test::kTestServerName;

class OutcomeTest : public TaskTest {
  protected:
    // Ids left by an earlier test would otherwise break the exact comparisons of the processed
    // list.
    void SetUp() override { StandInTrans::processed.clear(); }

    static uint32_t request(RequestItems items) {
        // The two common items go in front of the caller's own, so an empty list gives a plain
        // CopyFile request for this server.
        items.insert(items.begin(), {{"IntendedServer", kOutcomeServer}, {"TransType", "CopyFile"}});
        return saveRequest("trans.vsf", items);
    }

    ScopedTransStandIn standIn_{TransType::CopyFile,
                                &MakeTransaction<TransType::CopyFile, StandInTrans>};
};

// One request and the outcome expected of it. A null pointer leaves the item out, while "" stores
// an empty one.
struct FailureCase {
    const char *action;
    const char *allowRetry;  // null: no item
    const char *earlierError;  // null: no item
    const char *status;
    std::string errorMessage;
};

// A failure's text is appended to ErrorMessage; only AllowRetry "YES", exactly, makes it
// retryable.
TEST_F(OutcomeTest, FailuresAreAppendedAndRetriedOnlyWhenAllowed) {
    start("");
    const std::string text39 = MessageText(39);
    const std::string notFound = "Cannot locate requested information";
    // Near misses such as "Yes" and "YES " with a trailing blank end as Failed. Earlier text is
    // joined with "; ", so "first; second" becomes "first; second; Cannot locate requested
    // information", while an empty earlier item adds no separator.
    const FailureCase cases[] = {
        {"fail-message", "YES", nullptr, "FailedRetry", text39},
        {"fail-message", "Yes", nullptr, "Failed", text39},
        {"fail-message", "yes", "", "Failed", text39},
        {"fail-message", nullptr, "earlier text", "Failed", "earlier text; " + text39},
        {"fail-library", "YES", "first; second", "FailedRetry", "first; second; " + notFound},
        {"fail-platform", "YES ", nullptr, "Failed", "File does not exist"},
    };
    // Filled in the order of the cases, so the same index finds a case and its note below.
    std::vector<uint32_t> ids;
    for (const FailureCase &c : cases) {
        RequestItems items = {{"StandInAction", c.action}};
        if (c.allowRetry != nullptr) items.emplace_back("AllowRetry", c.allowRetry);
        if (c.earlierError != nullptr) items.emplace_back("ErrorMessage", c.earlierError);
        ids.push_back(request(items));
    }
    startTask();
    // A single pass has to deal with all the requests, so one failure must not keep the later ones
    // from being processed.
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        const archivon_test::StoredNote stored = note(ids[i]);
        EXPECT_EQ(stored.text("Status"), cases[i].status);
        EXPECT_EQ(stored.text("ErrorMessage"), cases[i].errorMessage);
        EXPECT_TRUE(stored.has("TimeProcessed"));
    }
}

// Only the failure of a request that passed the security check gets the server's signature,
// whatever its kind; the retry pass then takes it up again.
TEST_F(OutcomeTest, OnlyAnAuthenticatedRequestsFailureIsSigned) {
    start("AVMTransRetryFailCount=1\n");
    std::vector<uint32_t> checked;
    for (const char *action : {"fail-platform", "fail-message", "fail-library"}) {
        checked.push_back(
            request({{"StandInAction", action}, {"StandInSecure", "1"}, {"AllowRetry", "YES"}}));
    }
    // Differs from the first checked request only in lacking StandInSecure; AllowRetry is the
    // same, so the missing signature is what decides in the retry pass.
    const uint32_t unchecked = request({{"StandInAction", "fail-platform"}, {"AllowRetry", "YES"}});
    startTask();
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    for (uint32_t id : checked) {
        const archivon_test::StoredNote stored = note(id);
        EXPECT_TRUE(stored.signedNote && stored.signer == kOutcomeServer) << id;
    }
    EXPECT_FALSE(note(unchecked).signedNote);

    // Called directly with no main pass after it, so the requests it takes up are still Pending
    // when they are read.
    task_->ProcessRetry();
    for (uint32_t id : checked) EXPECT_EQ(note(id).text("Status"), "Pending") << id;
    EXPECT_EQ(note(unchecked).text("Status"), "Failed");
}

// ErrorMessage keeps under its cap by dropping the oldest texts.
TEST_F(OutcomeTest, ErrorMessageStaysBounded) {
    start("");
    // Each old text has 18 characters, so the loop stops after 889 of them at 16002. With "newest
    // old" the item holds 16012 characters, over the cap of 16000 before the new failure is added.
    std::string earlier;
    while (earlier.size() < 15990) earlier += "old failure text; ";
    earlier += "newest old";
    const uint32_t id = request({{"StandInAction", "fail-message"}, {"ErrorMessage", earlier}});
    startTask();
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    const std::string stored = note(id).text("ErrorMessage").value_or("");
    EXPECT_LE(stored.size(), 16000u);
    // The stored value still begins with a complete old text, which shows that texts are dropped
    // whole and not cut in the middle.
    EXPECT_EQ(stored.rfind("old failure text; ", 0), 0u);
    EXPECT_NE(stored.find("newest old; " + std::string(MessageText(39))), std::string::npos);
}

// A request whose common items have another type is read as text or left as it was.
TEST_F(OutcomeTest, WronglyTypedCommonItemsDoNotStopThePass) {
    start("AVMTransSaveOnSuccess=yes\n");
    const uint32_t numberServer = request({});
    const uint32_t numberType = request({});
    const uint32_t good = request({});
    // The task is started before the items are changed because the documents are opened through
    // its database handle; no pass has run yet.
    startTask();
    for (const auto &[id, name] : {std::pair{numberServer, "IntendedServer"},
                                   std::pair{numberType, "TransType"}}) {
        ZKHANDLE document = 0;
        ASSERT_EQ(ZKDocumentOpen(task_->hDb, id, 0, &document), 0u);
        const double number = 12;
        ASSERT_EQ(ZKItemPut(document, name, ZKTYPE_NUMBER, sizeof number, ZKTYPE_NUMBER, &number, 0),
                  0u);
        ASSERT_EQ(ZKDocumentClose(document, 0), 0u);
    }
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    EXPECT_EQ(StandInTrans::processed, (std::vector<uint32_t>{good}));
    // As text the number names neither this server nor a known type. The first request is
    // therefore left alone as another server's, while the second is this server's and fails.
    EXPECT_EQ(note(numberServer).text("Status"), "Pending");
    EXPECT_EQ(note(numberType).text("Status"), "Failed");
    EXPECT_EQ(note(numberType).text("ErrorMessage"), "Transaction type is unknown");
}

#ifndef _WIN32
// A stop request that arrives during a pass: the request in hand is finished, the pass ends
// before the next, and the task writes "Terminating" without waiting again.
TEST_F(OutcomeTest, AStopDuringAPassFinishesTheRequestInHand) {
    // The long polling interval makes a wait after the stop show up as a test that hangs.
    start("AVMTransSaveOnSuccess=yes\nAVMTransPollingInterval=3600\n");
    const uint32_t stopping = request({{"StandInAction", "stop"}});
    const uint32_t behind = request({});
    // Runs the task's whole life in this call, start-up and termination included, so startTask is
    // not used and TearDown finds no task object to terminate.
    EXPECT_EQ(AddInMain(session_->module(), 0, nullptr), 0);
    EXPECT_EQ(StandInTrans::processed, (std::vector<uint32_t>{stopping}));
    EXPECT_EQ(note(stopping).text("Status"), "Success");
    EXPECT_EQ(note(behind).text("Status"), "Pending");
    EXPECT_EQ(log().back(), taskLine("Terminating"));
}
#endif

}  // namespace
