/*
 * Starts the transaction task under different settings and checks what it makes of them. One table
 * pairs settings text with the values expected in the task's fields after a good start; the other
 * pairs settings and database designs with the log lines of a start that must fail. In both, the
 * fixture's start() prepares the server and its settings before the task runs. The failing cases
 * call AddInMain directly, which returns because initialization does not succeed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "taddin/task_fixture.h"

namespace {

using avmtran_test::TaskTest;

// Polling is set in seconds and held in milliseconds. Leading digits count, so "7x" gives 7000,
// while "abc" or an empty value gives 0; a missing line gives 60000. Values too large stop at
// INT32_MAX.
struct SettingsCase {
    const char *settings;
    int32_t pollingMs;
    int32_t retryReload;
    int32_t retryFailCount;
    int32_t saveOnSuccess;
    int32_t showStatus;
};

// Test names show the settings on one line.
void PrintTo(const SettingsCase &c, std::ostream *os) {
    // GoogleTest finds PrintTo by the type of its argument, so it has to stay in the namespace of
    // SettingsCase.
    std::string settings = c.settings;
    std::replace(settings.begin(), settings.end(), '\n', ' ');
    *os << (settings.empty() ? "no settings" : settings);
}

class TaskSettings : public TaskTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(TaskSettings, AreReadAsTheTaskUsesThem) {
    const SettingsCase &c = GetParam();
    start(c.settings);
    startTask();
    EXPECT_EQ(task_->pollingMs, c.pollingMs);
    // With polling 5 and retry 3 this is 15. With an empty polling value it is 0 whatever the
    // retry setting says, since 0 times 4 is 0.
    EXPECT_EQ(task_->retryReload, c.retryReload);
    // The countdown starts from the full interval, not from zero.
    EXPECT_EQ(task_->retryCountdown, c.retryReload);
    // A negative count such as -2 is taken as 0.
    EXPECT_EQ(task_->retryFailCount, c.retryFailCount);
    // The switches take "yes" in any letter case but only as the whole word: "Yess" gives 0.
    EXPECT_EQ(task_->saveOnSuccess, c.saveOnSuccess);
    EXPECT_EQ(task_->showStatus, c.showStatus);
}

// The retry interval counts passes: polling seconds times the setting.
INSTANTIATE_TEST_SUITE_P(
    Table, TaskSettings,
    ::testing::Values(
        SettingsCase{"", 60000, 0, 0, 0, 0},
        SettingsCase{"AVMTransRetryInterval=2\n", 60000, 120, 0, 0, 0},
        SettingsCase{"AVMTransPollingInterval=5\nAVMTransRetryInterval=3\n", 5000, 15, 0, 0, 0},
        SettingsCase{"AVMTransPollingInterval=5\n", 5000, 0, 0, 0, 0},
        SettingsCase{"AVMTransPollingInterval=\nAVMTransRetryInterval=4\n", 0, 0, 0, 0, 0},
        SettingsCase{"AVMTransPollingInterval=abc\n", 0, 0, 0, 0, 0},
        SettingsCase{"AVMTransPollingInterval=7x\nAVMTransRetryInterval=x\n", 7000, 0, 0, 0, 0},
        SettingsCase{"AVMTransPollingInterval=99999999999\nAVMTransRetryInterval=99999\n",
                     INT32_MAX, INT32_MAX, 0, 0, 0},
        SettingsCase{"AVMTransRetryFailCount=3\n", 60000, 0, 3, 0, 0},
        SettingsCase{"AVMTransRetryFailCount=-2\n", 60000, 0, 0, 0, 0},
        SettingsCase{"AVMTransSaveOnSuccess=yes\nAVMTransShowStatus=YES\n", 60000, 0, 0, 1, 1},
        SettingsCase{"AVMTransSaveOnSuccess=Yes\nAVMTransShowStatus=Yess\n", 60000, 0, 0, 1, 0},
        SettingsCase{"AVMTransSaveOnSuccess=\nAVMTransShowStatus=no\n", 60000, 0, 0, 0, 0}));

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
// The lines are given bare; taskLine() completes them.
struct StartupCase {
    const char *name;
    const char *settings;
    archivon_test::TransDatabaseDesign design;
    std::vector<std::string> lines;
};

void PrintTo(const StartupCase &c, std::ostream *os) {
    *os << c.name;
}

class TaskStartup : public TaskTest, public ::testing::WithParamInterface<StartupCase> {};

// A start-up that fails writes the failing step's message, then "Could not open index", then
// "Initialization Failed", terminates, and never writes "Terminating".
TEST_P(TaskStartup, FailureWritesItsMessagesAndEndsTheTask) {
    const StartupCase &c = GetParam();
    start(c.settings, c.design);
    // The result is 0 even though the start fails, so the failure shows only in the log and in the
    // cleared Addin pointer.
    EXPECT_EQ(AddInMain(session_->module(), 0, nullptr), 0);
    std::vector<std::string> expected;
    for (const std::string &line : c.lines) expected.push_back(avmtran_test::taskLine(line));
    // The whole log is compared, so an extra line or a changed order fails as well.
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(Addin, nullptr);
    // The failed task holds no queue: a task that starts next is not refused.
    VHMQUEUE queue = 0;
    // Opening must fail: the queue has to be gone with the task.
    EXPECT_NE(MQOpen(kTransMgrQueueName, 0, &queue), 0);
}

// A database that cannot be opened adds a line of its own, with the file name if one was set. A
// missing view, pending or retry, adds none, so those logs begin with the index line.
INSTANTIATE_TEST_SUITE_P(
    Table, TaskStartup,
    ::testing::Values(
        StartupCase{"NoDatabaseSetting", "AVMTransDB=\n", {},
                    {"Could not open transaction database", "Could not open index",
                     "Initialization Failed"}},
        StartupCase{"DatabaseMissing", "AVMTransDB=missing.vsf\n", {},
                    {"Could not open transaction database missing.vsf", "Could not open index",
                     "Initialization Failed"}},
        StartupCase{"NoPendingView", "", {false, true},
                    {"Could not open index", "Initialization Failed"}},
        StartupCase{"NoRetryView", "", {true, false},
                    {"Could not open index", "Initialization Failed"}}),
    [](const ::testing::TestParamInfo<StartupCase> &param) { return param.param.name; });

TEST_F(TaskTest, MissingDatabaseSettingIsNamed) {
    start("", {}, false);
    // The settings are written again without any AVMTransDB line, unlike the table's case where
    // the line is there but empty; the first message differs accordingly.
    server_.writeSettings("AVMTransPollingInterval=1\n");
    EXPECT_EQ(AddInMain(session_->module(), 0, nullptr), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{
                         avmtran_test::taskLine("Could not get Transaction server or database "
                                                "name from vantra.ini AVMTransDB"),
                         avmtran_test::taskLine("Could not open index"),
                         avmtran_test::taskLine("Initialization Failed")}));
}

}  // namespace
