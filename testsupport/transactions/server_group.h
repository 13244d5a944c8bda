// Two or three servers on one machine, as the transaction manager meets them in production: each
// its own directory, settings, server ID ("CN=Srv1/O=Test", "CN=Srv2/O=Test", "CN=Srv3/O=Test",
// certified by one O=Test) and server host, which runs the transaction manager and the
// replicator. Each server names the others (Server.<name>), its address book lists all of them
// in "$ServersLookup", and the databases they share are replicas made once from the first
// server's. The replicator runs at its start and then when told (its schedule is an hour), so a
// test decides when changes travel.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/processes.h"
#include "testsupport/transactions/task_processes.h"
#include "testsupport/transactions/trans_platform.h"

namespace archivon_test {

class ServerGroup {
  public:
    // `settings`: further VANTRA.INI lines of every server (the transaction manager's settings).
    ServerGroup(std::size_t count, const std::string &settings);
    ~ServerGroup();
    ServerGroup(const ServerGroup &) = delete;
    ServerGroup &operator=(const ServerGroup &) = delete;

    std::size_t size() const { return servers_.size(); }
    const ServerDirectory &server(std::size_t i) const { return *servers_[i]; }
    // "CN=Srv<i+1>/O=Test".
    static std::string name(std::size_t i);

    // A settings file for reading server `i`'s databases in vtool processes of their own: its
    // data directory and no ID (loading an ID takes a process a good part of a second), so the
    // databases' default access decides.
    std::string readerIni(std::size_t i) const { return servers_[i]->path() + "/reader.ini"; }

    // Makes the database `file` of the first server a replica on server `to` (a copy with the
    // same replica id; its ACL arrives with the first replication). Needs the platform started
    // over the first server in the test's process.
    void makeReplica(const std::string &file, std::size_t to) const;

    // Starts server `i`'s host (the transaction manager and the replicator); stops it again.
    void start(std::size_t i);
    // Starts every host at once and waits until each runs.
    void startAll();
    void stop(std::size_t i);
    bool running(std::size_t i) const { return hosts_[i] != nullptr; }

    // Tells server `i`'s replicator to replicate with every other server at once and waits until
    // that run has ended; false when it did not within the wait.
    bool replicate(std::size_t i) const;

    // Saves and signs a request of `type` on server `i` as the user of `idFile` ("alice.id"),
    // addressed to server `intendedServer`'s name; `items` as for "vtool trans submit". Its
    // universal id (32 hex digits), "" after a failure.
    std::string userRequest(std::size_t i, const std::string &idFile, const std::string &type,
                            std::size_t intendedServer,
                            const std::vector<std::string> &items) const;

  private:
    void launchHost(std::size_t i);
    void waitUntilRunning(std::size_t i) const;

    std::vector<std::unique_ptr<ServerDirectory>> servers_;
    std::vector<std::unique_ptr<RunningProgram>> hosts_;
};

// Waits until `condition` holds, at most `seconds`, looking every 100 ms: each look starts vtool
// processes, which would otherwise take the servers' time.
bool groupWait(const std::function<bool()> &condition, int seconds = 30);

// A document as "vtool doc show --json" gives it, by note id or universal id.
struct GroupNote {
    bool found = false;
    std::string json;
    // The item's value as JSON text ("\"text\"", "[\"a\",\"b\"]", a number); "" without it.
    std::string value(const std::string &item) const;
    // The value of a text item without its quotes.
    std::string text(const std::string &item) const;
};
GroupNote groupNote(const std::string &readerIni, const std::string &db, const std::string &note);

// The universal ids of the documents of `db` whose `item` is the text `value`.
std::vector<std::string> groupNotesWith(const std::string &readerIni, const std::string &db,
                                        const std::string &item, const std::string &value);

// Runs vtool over the settings file `ini` to its end.
ProcessResult groupVtool(const std::string &ini, const std::vector<std::string> &args);

}  // namespace archivon_test
