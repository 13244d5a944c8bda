// The task as a program of its own meets file cabinet updates that are not genuine: each is
// recorded as failed, and the task keeps running.
#include <gtest/gtest.h>

#include <string>

#include "avutil/message_table.h"
#include "testsupport/transactions/task_processes.h"
#include "testsupport/transactions/trans_database.h"

namespace {

using archivon_test::kTestServerName;
using archivon_test::RunningProgram;
using archivon_test::waitFor;

const std::string kTaskLine = "Transaction Manager: UNIX Solaris build 12: ";

bool recordedFailed(uint32_t id) {
    const auto stored = archivon_test::readNote("trans.vsf", id);
    return stored && stored->text("Status") == "Failed";
}

TEST(UpdateFileCabinetProcess, AnUnsignedRequestIsRecordedAndTheTaskKeepsRunning) {
    archivon_test::ServerDirectory server("AVMTransDB=trans.vsf\nAVMTransPollingInterval=1\n");
    archivon_test::PlatformSession platform(server, nullptr);
    ASSERT_TRUE(platform.started());
    ASSERT_EQ(archivon_test::createTransDatabase(), 0);
    const archivon_test::RequestItems unsignedUpdate = {
        {"IntendedServer", kTestServerName},
        {"TransType", "UpdateFileCabinet"},
        {"BinderDBReplicaID", "0123456789ABCDEF"}};
    const uint32_t first = archivon_test::saveRequest("trans.vsf", unsignedUpdate, false);
    ASSERT_NE(first, 0u);

    RunningProgram task(server, archivon_test::taskCommand(server, AVMTRAN_PATH), "task");
    ASSERT_TRUE(waitFor([&] { return recordedFailed(first); }));
    EXPECT_EQ(archivon_test::readNote("trans.vsf", first)->text("ErrorMessage"), MessageText(37));

    // Still running: a request saved now is met in a later pass.
    const uint32_t second = archivon_test::saveRequest("trans.vsf", unsignedUpdate, false);
    ASSERT_TRUE(waitFor([&] { return recordedFailed(second); }));
    EXPECT_EQ(archivon_test::logCount(server, kTaskLine + "Terminating"), 0u);

    EXPECT_EQ(archivon_test::runVtoolFor(server, {"tell", "avmtran", "quit"}).exitCode, 0);
    EXPECT_EQ(task.wait(), 0);
    EXPECT_EQ(archivon_test::logCount(server, kTaskLine + "Terminating"), 1u);
}

}  // namespace
