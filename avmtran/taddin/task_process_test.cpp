// The task as the server runs it: the program avmtran started by the server host, and alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/transactions/task_processes.h"
#include "testsupport/transactions/trans_database.h"

namespace {

using archivon_test::logCount;
using archivon_test::PlatformSession;
using archivon_test::programDirectory;
using archivon_test::RunningProgram;
using archivon_test::ServerDirectory;
using archivon_test::waitFor;

const std::string kTask = "Transaction Manager: UNIX Solaris build 12: ";

// The server host starts the task from ServerTasks; the task carries out a request of the
// stand-in type, shows its status line, and stops with the server, writing "Terminating".
TEST(TaskProcess, RunsUnderTheServerHost) {
    ServerDirectory server("AVMTransDB=trans.vsf\nAVMTransPollingInterval=1\n"
                           "AVMTransSaveOnSuccess=Yes\nAVMTransShowStatus=Yes\n"
                           "ServerTasks=avmtran\nTaskDirectory=" +
                           programDirectory(AVMTRAN_STANDIN_PATH) + "\n");
    PlatformSession platform(server, nullptr);
    ASSERT_TRUE(platform.started());
    ASSERT_EQ(archivon_test::createTransDatabase(), 0);
    const uint32_t id = archivon_test::saveRequest(
        "trans.vsf", {{"IntendedServer", archivon_test::kTestServerName}, {"TransType", "CopyFile"}});
    ASSERT_NE(id, 0u);

    RunningProgram host(server, archivon_test::vserverCommand(server), "vserver");
    ASSERT_TRUE(waitFor([&] {
        const auto stored = archivon_test::readNote("trans.vsf", id);
        return stored && stored->text("Status") == "Success";
    }));
    ASSERT_TRUE(waitFor([&] { return logCount(server, kTask + "Idle") >= 2; }));
    const archivon_test::ProcessResult status = archivon_test::runVtoolFor(server, {"status"});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_NE(status.out.find("Idle"), std::string::npos) << status.out;

    // A request saved while the task runs is met in a later pass.
    const uint32_t later = archivon_test::saveRequest(
        "trans.vsf", {{"IntendedServer", archivon_test::kTestServerName}, {"TransType", "CopyFile"}});
    ASSERT_TRUE(waitFor([&] {
        const auto stored = archivon_test::readNote("trans.vsf", later);
        return stored && stored->text("Status") == "Success";
    }));

    EXPECT_EQ(archivon_test::runVtoolFor(server, {"tell", "server", "quit"}).exitCode, 0);
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(logCount(server, kTask + "Initialization Complete"), 1u);
    EXPECT_EQ(logCount(server, kTask + "Process Pending"), 2u);
    EXPECT_EQ(logCount(server, kTask + "Terminating"), 1u);
}

// One task per server: a second is refused while the first runs, and a task that was killed
// leaves nothing that refuses the next. `vtool tell avmtran quit` stops the task alone.
TEST(TaskProcess, OneTaskPerServer) {
    ServerDirectory server("AVMTransDB=trans.vsf\nAVMTransPollingInterval=1\n");
    {
        PlatformSession platform(server, nullptr);
        ASSERT_TRUE(platform.started());
        ASSERT_EQ(archivon_test::createTransDatabase(), 0);
    }
    const std::string complete = kTask + "Initialization Complete";
    RunningProgram first(server, archivon_test::taskCommand(server, AVMTRAN_PATH), "first");
    ASSERT_TRUE(waitFor([&] { return logCount(server, complete) == 1; }));

    RunningProgram second(server, archivon_test::taskCommand(server, AVMTRAN_PATH), "second");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(logCount(server, kTask + "Another instance of the Archivon Transaction Manager is "
                                       "already running on this server"),
              1u);
    EXPECT_EQ(logCount(server, kTask + "Initialization Failed"), 1u);
    EXPECT_EQ(logCount(server, kTask + "Terminating"), 0u);

    first.kill();
    RunningProgram third(server, archivon_test::taskCommand(server, AVMTRAN_PATH), "third");
    ASSERT_TRUE(waitFor([&] { return logCount(server, complete) == 2; }));
    EXPECT_EQ(archivon_test::runVtoolFor(server, {"tell", "avmtran", "quit"}).exitCode, 0);
    EXPECT_EQ(third.wait(), 0);
    EXPECT_EQ(logCount(server, kTask + "Terminating"), 1u);
}

#if defined(_WIN32)
// The Windows task reads its texts from its message library beside it: a copy of the program
// without nxactrc.dll says so on its status line and in the log, and does not start.
TEST(TaskProcess, WithoutItsMessageLibraryTheWindowsTaskDoesNotStart) {
    ServerDirectory server("AVMTransDB=trans.vsf\nAVMTransPollingInterval=1\n");
    {
        PlatformSession platform(server, nullptr);
        ASSERT_TRUE(platform.started());
        ASSERT_EQ(archivon_test::createTransDatabase(), 0);
    }
    const std::filesystem::path built(AVMTRAN_PATH);
    const std::filesystem::path alone = std::filesystem::path(server.path()) / "alone";
    std::filesystem::create_directories(alone);
    for (const auto &entry : std::filesystem::directory_iterator(built.parent_path())) {
        const std::string name = entry.path().filename().string();
        const bool library = entry.path().extension() == ".dll" || entry.path().extension() == ".DLL";
        if ((library && name != "nxactrc.dll") || entry.path() == built)
            std::filesystem::copy_file(entry.path(), alone / name);
    }
    RunningProgram task(server, archivon_test::taskCommand(server, (alone / "avmtran.exe").string()),
                        "alone");
    EXPECT_EQ(task.wait(), 0);
    EXPECT_EQ(logCount(server, "Could not load supporting resource dll for NAVMTRAN.EXE"), 1u);
    EXPECT_EQ(logCount(server, kTask + "Initialization Complete"), 0u);
    EXPECT_EQ(logCount(server, kTask + "Terminating"), 0u);
}
#endif

}  // namespace
