/*
 * Runs the status and raising routines against a started platform session in a server directory,
 * then reads back what reached the server log and the task's status lines. The tests cover the
 * show flag, the difference between status line and log line, literal handling of '%', the length
 * limit and the failure type each raising routine throws. Each test needs the session to have
 * started before it writes anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avutil/failures.h"
#include "avutil/status_output.h"
#include "testsupport/transactions/trans_platform.h"

namespace {

using archivon_test::PlatformSession;
using archivon_test::ServerDirectory;

// Must equal message 6, which begins each log line.
constexpr const char *kTask = "Transaction Manager: UNIX Solaris build 12";

class StatusOutput : public ::testing::Test {
  protected:
    std::vector<std::string> log() const { return archivon_test::serverLogLines(server_); }
    std::vector<std::string> statusLines() const {
        return archivon_test::ownStatusLines(server_, "avmtran");
    }

    // Declared before session_, which is built from it and has to be destroyed first.
    ServerDirectory server_;
    PlatformSession session_{server_};
};

TEST_F(StatusOutput, LinesNameTheTaskAndShowFlagZeroWritesNothing) {
    ASSERT_TRUE(session_.started());
    WriteStatus(3, 0);
    WriteStatusWithInfo(10, "x", 0);
    WriteStatusStr("nothing", 0);
    EXPECT_TRUE(log().empty());

    // Message 93 has no text, so the fallback text is logged in its place.
    WriteStatus(93, 1);
    WriteStatusWithInfo(8, "PendingTransactions", 1);
    WriteStatusStr("library text", 1);
    EXPECT_EQ(log(), (std::vector<std::string>{
                         std::string(kTask) + ": Unix string table error",
                         std::string(kTask) + ": Could not open index PendingTransactions",
                         std::string(kTask) + ": library text"}));
}

TEST_F(StatusOutput, StatusLineShowsTheTextWithoutDetail) {
    ASSERT_TRUE(session_.started());
    WriteStatusWithInfo(7, "trans.vsf", 1);
    const std::vector<std::string> lines = statusLines();
    ASSERT_EQ(lines.size(), 1u);
    // The part after the first tab is the message alone; the detail "trans.vsf" must not appear in
    // it.
    EXPECT_EQ(lines[0].substr(lines[0].find('\t') + 1), "Could not open transaction database");
}

// Texts and details come from requests and error texts: they are written as they are, and a
// line never grows beyond 255 bytes.
TEST_F(StatusOutput, TextsAreLiteralAndLinesBounded) {
    ASSERT_TRUE(session_.started());
    // The placeholders would be expanded or misread if the line were used as a format string.
    WriteStatusWithInfo(10, "100% %s %n %d", 1);
    const std::string longDetail(600, 'd');
    WriteStatusWithInfo(171, longDetail.c_str(), 1);
    const std::vector<std::string> lines = log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(kTask) +
                            ": Could not get field info from transaction document 100% %s %n %d");
    // Each 'd' is a one-byte character, so the cut falls exactly on the limit; a longer character
    // across it would give a shorter line.
    EXPECT_EQ(lines[1].size(), 255u);
    EXPECT_EQ(lines[1].rfind(std::string(kTask) + ": The review could not be completed", 0), 0u);
}

TEST_F(StatusOutput, RaisingRoutinesShowThenRaiseTheirKind) {
    ASSERT_TRUE(session_.started());
    // A zero status or condition neither raises nor logs, whatever id and detail come with it.
    StatusThrowZK(0, 10, "detail");
    StatusThrowId(0, 37);
    StatusThrowN(0, 148, "agent");
    EXPECT_TRUE(log().empty());

    // An empty detail takes the path without detail, which is why the first line expected below
    // has no trailing blank.
    EXPECT_THROW(StatusThrowZK(0x8000010F, 10, ""), LibraryFailure);
    try {
        StatusThrowId(1, 37);
        FAIL();
    } catch (const MessageFailure &failure) {
        EXPECT_EQ(failure.id, 37);
    }
    try {
        StatusThrowN(0x0103, 148, "db.vsf");
        FAIL();
    } catch (const PlatformFailure &failure) {
        EXPECT_EQ(failure.status, 0x0103);
    }
    const std::vector<std::string> lines = log();
    // One line for each of the three raises: the message is written before the exception leaves
    // the routine.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(kTask) + ": Could not get field info from transaction document");
    EXPECT_EQ(lines[1], std::string(kTask) + ": Creator of transaction record does not have "
                                              "sufficient access to request this transaction");
    EXPECT_EQ(lines[2], std::string(kTask) + ": cannot open agent database db.vsf");
}

}  // namespace
