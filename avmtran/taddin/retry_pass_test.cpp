#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "taddin/task_fixture.h"

namespace {

using archivon_test::changeNote;
using archivon_test::saveRequest;
using avmtran_test::TaskTest;
using avmtran_test::taskLine;

const std::string kServer = archivon_test::kTestServerName;

// A request the task recorded as a retryable failure: "FailedRetry", signed by the server.
uint32_t failedRetry(const std::string &server = kServer) {
    return saveRequest("trans.vsf", {{"IntendedServer", server},
                                     {"TransType", "CopyFile"},
                                     {"Status", "FailedRetry"},
                                     {"ErrorMessage", "first failure"}});
}

struct RetryStep {
    const char *status;
    const char *count;
    const char *left;
};

struct RetryCase {
    int32_t failCount;
    std::vector<RetryStep> steps;  // after each retry pass; the request fails again between
};

void PrintTo(const RetryCase &c, std::ostream *os) {
    *os << "AVMTransRetryFailCount=" << c.failCount;
}

class RetryArithmetic : public TaskTest, public ::testing::WithParamInterface<RetryCase> {};

// With AVMTransRetryFailCount = N a failing request is carried out N + 1 times, then "Failed";
// with 0 it goes back to "Pending" without limit.
TEST_P(RetryArithmetic, CountsDownThenFails) {
    const RetryCase &c = GetParam();
    start("AVMTransRetryFailCount=" + std::to_string(c.failCount) + "\n");
    const uint32_t id = failedRetry();
    startTask();
    for (std::size_t pass = 0; pass < c.steps.size(); ++pass) {
        SCOPED_TRACE("retry pass " + std::to_string(pass + 1));
        task_->ProcessRetry();
        const archivon_test::StoredNote stored = note(id);
        EXPECT_EQ(stored.text("Status"), c.steps[pass].status);
        EXPECT_EQ(stored.text("RetryFailCount"), c.steps[pass].count);
        EXPECT_EQ(stored.text("RetryFailCountLeft"), c.steps[pass].left);
        EXPECT_TRUE(stored.signedNote && stored.signer == kServer);
        if (std::string(c.steps[pass].status) == "Pending") {
            EXPECT_EQ(stored.text("ErrorMessage"), "");
            // The request fails again: the task records it and signs it.
            ASSERT_TRUE(changeNote("trans.vsf", id, {{"Status", "FailedRetry"}}, true));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RetryArithmetic,
    ::testing::Values(
        RetryCase{0, {{"Pending", "0", "0"}, {"Pending", "0", "0"}, {"Pending", "0", "0"}}},
        RetryCase{1, {{"Pending", "1", "-1"}, {"Failed", "1", "-1"}}},
        RetryCase{3, {{"Pending", "3", "2"}, {"Pending", "3", "1"}, {"Pending", "3", "-1"},
                      {"Failed", "3", "-1"}}}));

TEST_F(TaskTest, RetryPassEndsAtTheFirstRequestForAnotherServer) {
    start("AVMTransRetryFailCount=2\n");
    const uint32_t mine = failedRetry();
    const uint32_t other = failedRetry("CN=Srv2/O=Test");
    const uint32_t behind = failedRetry();
    startTask();
    task_->ProcessRetry();
    EXPECT_EQ(note(mine).text("Status"), "Pending");
    for (uint32_t id : {other, behind}) {
        EXPECT_EQ(note(id).text("Status"), "FailedRetry");
        EXPECT_EQ(note(id).text("RetryFailCountLeft"), "0");
    }
}

// The retry pass signs what it resets; a "FailedRetry" request the task did not record (saved so
// by a user, or changed since) is not signed but recorded "Failed" with message 37.
TEST_F(TaskTest, RetryPassNeverSignsARequestItDidNotRecord) {
    start("AVMTransRetryFailCount=2\n");
    const uint32_t unsignedRequest = saveRequest(
        "trans.vsf", {{"IntendedServer", kServer}, {"TransType", "CopyFile"},
                      {"Status", "FailedRetry"}},
        false);
    const uint32_t byUser = archivon_test::saveRequestAsUser(
        server_, "alice.id", "trans.vsf",
        {{"IntendedServer", kServer}, {"TransType", "CopyFile"}, {"Status", "FailedRetry"}});
    ASSERT_NE(byUser, 0u);
    const uint32_t recorded = failedRetry();
    startTask();
    task_->ProcessRetry();
    for (uint32_t id : {unsignedRequest, byUser}) {
        const archivon_test::StoredNote stored = note(id);
        EXPECT_EQ(stored.text("Status"), "Failed") << id;
        EXPECT_EQ(stored.text("ErrorMessage"),
                  "Creator of transaction record does not have sufficient access to request "
                  "this transaction");
        EXPECT_FALSE(stored.signedNote && stored.signer == kServer) << id;
    }
    EXPECT_EQ(note(recorded).text("Status"), "Pending");
}

// A "FailedRetry" request without its count item ends the retry pass with the library's text.
TEST_F(TaskTest, RetryPassEndsAtARequestWithoutItsCount) {
    start("AVMTransRetryFailCount=2\n");
    const uint32_t broken = failedRetry();
    ASSERT_TRUE(archivon_test::removeItems("trans.vsf", broken, {"RetryFailCount"}, true));
    const uint32_t behind = failedRetry();
    startTask();
    task_->ProcessRetry();
    EXPECT_EQ(note(broken).text("Status"), "FailedRetry");
    EXPECT_EQ(note(behind).text("Status"), "FailedRetry");
    const std::vector<std::string> lines = log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              taskLine("Could not get field info from transaction document RetryFailCount"));
}

}  // namespace
