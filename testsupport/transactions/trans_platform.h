// Test support for the transaction manager and the transaction classes: a server's data
// directory with its IDs, settings and transaction database, the platform and the library
// started over it in the test's process (as the add-in start-up code starts them), and reading
// the server log. Built on the public calls of the platform and the library only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace archivon_test {

// The names of the IDs every server directory holds (organisation certifier O=Test).
inline constexpr const char *kTestServerName = "CN=Srv1/O=Test";
inline constexpr const char *kTestUserAlice = "CN=Alice/O=Test";
inline constexpr const char *kTestUserBob = "CN=Bob/O=Test";

// A server's directory: VANTRA.INI, and data/ holding the IDs (cert.id, server.id, alice.id,
// bob.id) and the address book names.vsf. The IDs are made once per build (with vtool, kept
// under ARCHIVON_TEST_TMP) and copied; making them takes seconds.
class ServerDirectory {
  public:
    // `settings`: further VANTRA.INI lines ("NAME=VALUE\n" each) after Directory, ServerName
    // and KeyFileName.
    explicit ServerDirectory(const std::string &settings = "");
    const std::string &path() const { return dir_.path(); }
    std::string ini() const { return dir_.file("VANTRA.INI"); }
    std::string data() const { return dir_.file("data"); }
    std::string dataFile(const std::string &name) const { return data() + "/" + name; }
    // Rewrites VANTRA.INI with other further lines.
    void writeSettings(const std::string &settings) const;
    // A settings file of its own for a user of this server (same data directory, the user's ID:
    // "alice.id" or "bob.id"), for vtool runs that save and sign as that user.
    std::string userIni(const std::string &idFile) const;

  private:
    TempDir dir_;
};

// The path of the vtool program of this build (for runs as a user).
std::string vtoolPath();

// The lines of the server log (data/vserver.log), each without its time stamp.
std::vector<std::string> serverLogLines(const ServerDirectory &server);

// Starts the platform over the directory's settings in this process and makes the process the
// add-in task `taskName`, as the add-in start-up code does (a null name: the platform alone, for
// a test that runs the task in processes of its own); the destructor ends both.
class PlatformSession {
  public:
    PlatformSession(const ServerDirectory &server, const char *taskName = "avmtran");
    ~PlatformSession();
    PlatformSession(const PlatformSession &) = delete;
    PlatformSession &operator=(const PlatformSession &) = delete;
    uint16_t module() const { return module_; }
    bool started() const { return started_; }

  private:
    uint16_t module_ = 0;
    bool started_ = false;
    bool withSession_ = true;
};

}  // namespace archivon_test

namespace archivon_test {

// The texts of the status lines of this process's add-in task, one "label<TAB>text" entry each,
// as `vtool status` reads them.
std::vector<std::string> ownStatusLines(const ServerDirectory &server, const std::string &taskKey);

}  // namespace archivon_test
