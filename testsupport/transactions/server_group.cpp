// Several servers on one machine for the end-to-end tests of the transaction manager.
#include "testsupport/transactions/server_group.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/processes.h"
#include "testsupport/temp_dir.h"
#include "vantra/vantra.h"

namespace archivon_test {

namespace {

namespace fs = std::filesystem;

// The files every server of a group takes from the group's template: the certifier, the users,
// the three server IDs and the address book that lists them all.
const char *const kGroupFiles[] = {"cert.id", "alice.id", "bob.id", "names.vsf",
                                   "srv1.id", "srv2.id",  "srv3.id"};

// An empty ARCHIVON_TEST_TMP counts as unset, since an empty root would make the template path
// relative to the working directory.
fs::path groupTemporaryRoot() {
    const char *root = std::getenv("ARCHIVON_TEST_TMP");
    if (root != nullptr && root[0] != '\0') return root;
    return fs::temp_directory_path();
}

// The failure message reads the first two arguments, so a caller passes at least two. A failed
// ASSERT_EQ returns from this helper alone; the caller goes on.
void groupIdVtool(const ServerDirectory &server, const std::vector<std::string> &args) {
    const ProcessResult result = runVtoolFor(server, args);
    ASSERT_EQ(result.exitCode, 0) << args[0] << " " << args[1] << ": " << result.err;
}

// Makes the group's IDs once per build from a server directory's (the first server's ID and the
// users', certified by its O=Test): the second and third server registered in its address book,
// and the view "$ServersLookup". Made aside and moved into place in one step, as the IDs are.
fs::path groupTemplate() {
    // The static's initializer runs once per process; later calls, from other threads too, get the
    // stored path.
    static const fs::path dir = [] {
        const fs::path final = groupTemporaryRoot() / "avmtran-test-servers-1";
        // One file can stand for the whole template because the directory appears under this name
        // by a single rename, with its files already inside.
        if (fs::exists(final / "data" / "srv3.id")) return final;
        ServerDirectory base;
        const std::string data = base.data();
        for (const char *server : {"Srv2", "Srv3"}) {
            std::string file = server;
            file[0] = 's';
            groupIdVtool(base, {"id", "create-server", data + "/" + file + ".id", "--name", server,
                                "--certifier", data + "/cert.id", "--register", "--no-password"});
        }
        // The view has to exist before names.vsf is copied below, so that each server's address
        // book brings it along.
        groupIdVtool(base, {"design", "create", "names.vsf", "$ServersLookup", "--selection",
                            "SELECT Form = \"Server\"", "--column", "ServerName", "--sorted",
                            "--case-blind"});
        // The base directory's own server ID becomes that of the group's first server; only the
        // second and third are newly made.
        fs::copy_file(fs::path(data) / "server.id", fs::path(data) / "srv1.id");
        std::random_device random;
        // The random suffix keeps test processes that build the template at the same time out of
        // each other's work directory. It lies beside the final one, so the rename stays within
        // one file system.
        const fs::path work = final.string() + "-" + std::to_string(random());
        fs::create_directories(work / "data");
        for (const char *file : kGroupFiles)
            fs::copy_file(fs::path(data) / file, work / "data" / file);
        std::error_code error;
        // When another process has put its template there first, renaming onto the filled
        // directory fails; the error code keeps that from throwing, this copy is removed and the
        // other one is used.
        fs::rename(work, final, error);
        if (error) fs::remove_all(work, error);
        return final;
    }();
    return dir;
}

// The short form used as the key of the Server.<name> settings: index 0 gives "Srv1/Test", where
// ServerGroup::name gives "CN=Srv1/O=Test".
std::string groupShortName(std::size_t i) {
    return "Srv" + std::to_string(i + 1) + "/Test";
}

}  // namespace

// The condition is looked at before the clock, so it is tried at least once even with 0 seconds.
// The limit is checked only between looks, so a slow look can run past it.
bool groupWait(const std::function<bool()> &condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string ServerGroup::name(std::size_t i) {
    return "CN=Srv" + std::to_string(i + 1) + "/O=Test";
}

// The template holds three server IDs, so `count` is at most 3; a fourth server would find no ID
// to copy and the copy would throw. A null entry in hosts_ means that the server is not running.
ServerGroup::ServerGroup(std::size_t count, const std::string &settings) {
    const fs::path ids = groupTemplate() / "data";
    for (std::size_t i = 0; i < count; ++i) {
        servers_.push_back(std::make_unique<ServerDirectory>());
        hosts_.push_back(nullptr);
    }
    // A second pass, because each server's settings name the data directories of all the others,
    // which must exist by then.
    for (std::size_t i = 0; i < count; ++i) {
        const ServerDirectory &server = *servers_[i];
        for (const char *file : kGroupFiles)
            fs::copy_file(ids / file, fs::path(server.data()) / file,
                          fs::copy_options::overwrite_existing);
        // Replaces the directory's own server ID with the group's: for i = 1, srv2.id becomes
        // server.id, matching the ServerName written below.
        fs::copy_file(ids / ("srv" + std::to_string(i + 1) + ".id"),
                      fs::path(server.data()) / "server.id", fs::copy_options::overwrite_existing);
        std::string ini = "Directory=data\nServerName=" + name(i) +
                          "\nServerKeyFileName=server.id\n"
                          "ServerTasks=avmtran,vreplica\nReplicatorIntervalMs=3600000\n";
        // With three servers, i = 1 gets lines for Srv1/Test and Srv3/Test but none for itself.
        for (std::size_t j = 0; j < count; ++j)
            if (j != i) ini += "Server." + groupShortName(j) + "=" + servers_[j]->data() + "\n";
        writeFile(server.ini(), ini + settings);
        writeFile(readerIni(i), "Directory=data\n");
    }
}

ServerGroup::~ServerGroup() {
    for (std::size_t i = 0; i < hosts_.size(); ++i) stop(i);
}

void ServerGroup::makeReplica(const std::string &file, std::size_t to) const {
    VHANDLE made = VNULLHANDLE;
    ASSERT_EQ(VSFDbCreateAndCopy(file.c_str(), (name(to) + "!!" + file).c_str(), VNOTE_CLASS_ALL, 0,
                                 VDB_CREATECOPY_REPLICA, &made),
              VNOERROR)
        << file;
    VSFDbClose(made);
}

void ServerGroup::start(std::size_t i) {
    if (hosts_[i] != nullptr) return;
    launchHost(i);
    waitUntilRunning(i);
}

// Launches all hosts before waiting for the first, so that their startups overlap. Hosts that
// already ran are neither launched nor waited for.
void ServerGroup::startAll() {
    std::vector<std::size_t> started;
    for (std::size_t i = 0; i < hosts_.size(); ++i)
        if (hosts_[i] == nullptr) {
            launchHost(i);
            started.push_back(i);
        }
    for (std::size_t i : started) waitUntilRunning(i);
}

void ServerGroup::launchHost(std::size_t i) {
    hosts_[i] =
        std::make_unique<RunningProgram>(*servers_[i], vserverCommand(*servers_[i]), "vserver");
}

// Running once both tasks show their status lines: the replicator's after its first run.
void ServerGroup::waitUntilRunning(std::size_t i) const {
    // Both texts must appear in the same status output; one task alone does not end the wait.
    const bool ready = groupWait([&] {
        const ProcessResult status = groupVtool(readerIni(i), {"status"});
        return status.out.find("vreplica: Idle") != std::string::npos &&
               status.out.find("avmtran[") != std::string::npos;
    });
    EXPECT_TRUE(ready) << readFile(servers_[i]->dataFile("vserver.log"));
}

// Does nothing for a stopped server, so the destructor can call it for each one. Waiting for the
// exit before the reset matters: RunningProgram forgets its process id in wait(), and its
// destructor then sends no signal.
void ServerGroup::stop(std::size_t i) {
    if (hosts_[i] == nullptr) return;
    groupVtool(readerIni(i), {"tell", "server", "quit"});
    EXPECT_EQ(hosts_[i]->wait(), 0);
    hosts_[i].reset();
}

// The request number ties the wait to this very run, as the status may still show an earlier one.
// A reply ending in "(request 7)" gives "7", and the wait looks for "replicated on request 7" with
// its line end, which "71" does not match. A timeout returns false without recording a test
// failure, so the caller checks the result.
bool ServerGroup::replicate(std::size_t i) const {
    const ProcessResult told = groupVtool(readerIni(i), {"tell", "vreplica", "replicate"});
    const std::string prefix = "asked vreplica to replicate now (request ";
    if (told.exitCode != 0 || told.out.rfind(prefix, 0) != 0) {
        ADD_FAILURE() << told.out << told.err;
        return false;
    }
    const std::string number = told.out.substr(prefix.size(), told.out.find(')') - prefix.size());
    const std::string done = "vreplica: Idle; replicated on request " + number + "\n";
    return groupWait(
        [&] { return groupVtool(readerIni(i), {"status"}).out.find(done) != std::string::npos; });
}

std::string ServerGroup::userRequest(std::size_t i, const std::string &idFile,
                                     const std::string &type, std::size_t intendedServer,
                                     const std::vector<std::string> &items) const {
    std::vector<std::string> args = {vtoolPath(), "--ini",    servers_[i]->userIni(idFile),
                                     "trans",     "submit",   "trans.vsf",
                                     type,        "--server", name(intendedServer)};
    args.insert(args.end(), items.begin(), items.end());
    const ProcessResult saved = runProcess(args);
    EXPECT_EQ(saved.exitCode, 0) << saved.out << saved.err;
    // The match points into saved.out, which must outlive it; the id is the first run of 32
    // uppercase hex digits printed.
    std::smatch match;
    static const std::regex unid("[0-9A-F]{32}");
    return std::regex_search(saved.out, match, unid) ? match[0].str() : std::string();
}

std::string GroupNote::value(const std::string &item) const {
    // Excluding braces between name and value keeps the match inside one item's object, so an item
    // without a matching value does not take the next one's. The name enters the pattern
    // unescaped, so a character such as "$" would act as regex syntax.
    const std::regex pattern("\\{\"name\":\"" + item +
                             "\",[^{}]*?\"value\":(\"[^\"]*\"|\\[[^\\]]*\\]|[-0-9.eE]+)");
    std::smatch match;
    return std::regex_search(json, match, pattern) ? match[1].str() : "";
}

// Lists and numbers come back as their JSON text. A missing item and an empty text both give "".
std::string GroupNote::text(const std::string &item) const {
    const std::string quoted = value(item);
    if (quoted.size() >= 2 && quoted.front() == '"') return quoted.substr(1, quoted.size() - 2);
    return quoted;
}

ProcessResult groupVtool(const std::string &ini, const std::vector<std::string> &args) {
    std::vector<std::string> command = {vtoolPath(), "--ini", ini};
    command.insert(command.end(), args.begin(), args.end());
    return runProcess(command);
}

// json stays empty when vtool fails, so value() and text() then give "" for any item.
GroupNote groupNote(const std::string &readerIni, const std::string &db, const std::string &note) {
    const ProcessResult shown = groupVtool(readerIni, {"doc", "show", "--json", db, note});
    GroupNote out;
    out.found = shown.exitCode == 0;
    if (out.found) out.json = shown.out;
    return out;
}

std::vector<std::string> groupNotesWith(const std::string &readerIni, const std::string &db,
                                        const std::string &item, const std::string &value) {
    const ProcessResult listed =
        groupVtool(readerIni, {"doc", "list", "--json", db, "--class", "1"});
    std::vector<std::string> found;
    static const std::regex unid("\"unid\":\"([0-9A-F]{32})\"");
    for (auto it = std::sregex_iterator(listed.out.begin(), listed.out.end(), unid);
         it != std::sregex_iterator(); ++it) {
        const std::string id = (*it)[1].str();
        // Runs one more vtool process per listed document, so the time grows with the database. An
        // empty `value` also matches documents that lack the item.
        if (groupNote(readerIni, db, id).text(item) == value) found.push_back(id);
    }
    return found;
}

}  // namespace archivon_test
