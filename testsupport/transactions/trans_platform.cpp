// Server directories with IDs, the platform started in the test's process, and the server log.
#include "testsupport/transactions/trans_platform.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "testsupport/processes.h"
#include "vantra/vaddin.h"
#include "vantra/vruntime.h"

namespace archivon_test {

namespace {

namespace fs = std::filesystem;

// The files each server directory receives from the template. All of them must be in the
// template's data directory once makeIdTemplate has run. names.vsf is not named in any command
// there; the runs with "--register" work on the address book.
const char *const kIdFiles[] = {"cert.id", "server.id", "alice.id", "bob.id", "names.vsf"};

// Every line ends with a line break so that further settings can be appended directly. The
// template uses the same settings, and the server name must match the "--name Srv1" and "--org
// Test" given when the IDs are made.
std::string baseSettings() {
    return std::string("Directory=data\nServerName=") + kTestServerName + "\nKeyFileName=server.id\n";
}

// An empty ARCHIVON_TEST_TMP counts as not set.
fs::path testTemporaryRoot() {
    const char *root = std::getenv("ARCHIVON_TEST_TMP");
    if (root != nullptr && root[0] != '\0') return root;
    return fs::temp_directory_path();
}

// A failed assertion returns from this function only; makeIdTemplate goes on with its next
// command.
void runVtool(const std::string &ini, std::vector<std::string> args) {
    args.insert(args.begin(), {vtoolPath(), "--ini", ini});
    const ProcessResult result = runProcess(args);
    ASSERT_EQ(result.exitCode, 0) << args[3] << " " << args[4] << ": " << result.err;
}

// Makes the IDs in a directory of its own, then moves it into place in one step, so that test
// processes running at once never see a half-made set (the last to finish discards its own).
fs::path makeIdTemplate(const fs::path &final) {
    std::random_device random;
    // The random suffix keeps processes running at once apart. The working directory lies beside
    // the final one, so the rename stays within one parent directory.
    const fs::path work = final.string() + "-" + std::to_string(random());
    fs::create_directories(work / "data");
    const std::string ini = (work / "VANTRA.INI").string();
    writeFile(ini, baseSettings());
    const std::string data = (work / "data").string();
    // The certifier comes first because the server and user IDs below are made with its cert.id.
    runVtool(ini, {"id", "create-certifier", data + "/cert.id", "--org", "Test", "--no-password"});
    runVtool(ini, {"id", "create-server", data + "/server.id", "--name", "Srv1", "--certifier",
                   data + "/cert.id", "--register", "--no-password"});
    const std::pair<const char *, const char *> users[] = {{"Alice", "alice.id"},
                                                           {"Bob", "bob.id"}};
    for (const auto &[user, file] : users) {
        runVtool(ini, {"id", "create-user", data + "/" + file, "--name", user, "--certifier",
                       data + "/cert.id", "--register", "--no-password"});
    }
    std::error_code error;
    // Renaming fails when another process has already put its filled directory there. The
    // error_code form reports this without throwing; the process then deletes its own set and uses
    // the one in place.
    fs::rename(work, final, error);
    if (error) fs::remove_all(work, error);
    return final;
}

const fs::path &idTemplate() {
    // The static is initialised once per process, so later calls return the path without looking
    // at the disk.
    static const fs::path dir = [] {
        const fs::path final = testTemporaryRoot() / "avmtran-test-ids-1";
        // bob.id is the last ID made, and the set appears under this name only by the rename, so
        // finding it means the set is complete.
        if (fs::exists(final / "data" / "bob.id")) return final;
        return makeIdTemplate(final);
    }();
    return dir;
}

}  // namespace

std::string vtoolPath() {
    return VTOOL_PATH;
}

// Each test gets its own copies, so changes to its address book do not reach the template or other
// tests.
ServerDirectory::ServerDirectory(const std::string &settings) : dir_("avmtran") {
    fs::create_directories(data());
    for (const char *name : kIdFiles) {
        fs::copy_file(idTemplate() / "data" / name, fs::path(data()) / name);
    }
    writeSettings(settings);
}

// Replaces the whole file: further lines from an earlier call are gone unless they are passed
// again.
void ServerDirectory::writeSettings(const std::string &settings) const {
    writeFile(ini(), baseSettings() + settings);
}

// The file lies beside VANTRA.INI, for example alice.id.ini, and is written anew on each call.
std::string ServerDirectory::userIni(const std::string &idFile) const {
    const std::string path = dir_.file(idFile + ".ini");
    writeFile(path, "Directory=data\nKeyFileName=" + idFile + "\n");
    return path;
}

// A log that does not exist yet gives an empty list, so a test can poll before the server has
// written anything.
std::vector<std::string> serverLogLines(const ServerDirectory &server) {
    std::vector<std::string> lines;
    const std::string log = server.dataFile("vserver.log");
    if (!fs::exists(log)) return lines;
    std::istringstream text(readFile(log));
    constexpr std::size_t kStampLength = 20;  // "YYYY-MM-DD HH:MM:SS "
    for (std::string line; std::getline(text, line);) {
        // The date (10), a space, the time (8) and a space make 20 characters: "2000-01-02
        // 03:04:05 Ready" becomes "Ready". A line shorter than that is kept whole.
        lines.push_back(line.size() >= kStampLength ? line.substr(kStampLength) : line);
    }
    return lines;
}

// Starts the platform first and the add-in session second. started_ becomes true only when
// everything asked for is running, and the destructor relies on that.
PlatformSession::PlatformSession(const ServerDirectory &server, const char *taskName) {
    // The leading "=" marks the argument as the path of the settings file. The string is a named
    // variable because argv points into its buffer during the call.
    std::string argument = "=" + server.ini();
    char *argv[] = {argument.data(), nullptr};
    if (VantraInitExtended(1, argv) != 0) return;
    if (taskName == nullptr) {
        started_ = true;
        // Tells the destructor that there is no add-in session to end.
        withSession_ = false;
        return;
    }
    VHMODULE module = 0;
    if (AddInBeginSession(taskName, &module) != 0) {
        // The platform is already running here, and the destructor does nothing while started_ is
        // false, so it has to be ended at this point.
        VantraTerm();
        return;
    }
    module_ = module;
    started_ = true;
}

PlatformSession::~PlatformSession() {
    if (!started_) return;
    // Ends in the reverse order of the start: the session needs the platform beneath it.
    if (withSession_) AddInEndSession();
    VantraTerm();
}

}  // namespace archivon_test

#ifndef _WIN32
#include <unistd.h>
#else
#include <process.h>
// Lets ownStatusLines use one name for the process id call on both platforms.
#define getpid _getpid
#endif

namespace archivon_test {

// The file name joins the task key and this process's id: key "avmtran" in process 4321 reads
// data/vserver/tasks/avmtran.4321.status. Without such a file the result is empty.
std::vector<std::string> ownStatusLines(const ServerDirectory &server, const std::string &taskKey) {
    std::vector<std::string> lines;
    const std::string path = server.dataFile("vserver/tasks/" + taskKey + "." +
                                             std::to_string(getpid()) + ".status");
    if (!std::filesystem::exists(path)) return lines;
    std::istringstream text(readFile(path));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

}  // namespace archivon_test
