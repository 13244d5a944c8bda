// What every benchmark program needs: a scratch directory removed after the run, and the platform
// started with that directory as its data directory.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vantra/vantra.h"

namespace bench {

// A benchmark has no one to report a failed set-up to: it stops at once.
inline void check(bool ok) {
    if (!ok) std::abort();
}

// A directory of this run ("bench-<what>-<pid>" under the temporary directory).
class Scratch {
  public:
    explicit Scratch(const std::string &what) {
        path_ = std::filesystem::temp_directory_path() /
                ("bench-" + what + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const std::filesystem::path &path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The page cache both sides of every comparison use, in MiB: the platform's default
// ("DatabaseCacheMB"), and the same for the direct SQLite connections.
constexpr int kCacheMiB = 64;

// The pragmas of a direct SQLite connection that does what the platform does: WAL, the same page
// cache, commits synced (`durable`) or left to the checkpoint.
inline void configureDirect(sqlite3 *db, bool durable = true) {
    const std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA cache_size=-" +
                                std::to_string(kCacheMiB * 1024) +
                                "; PRAGMA synchronous=" + (durable ? "FULL" : "NORMAL");
    check(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
}

// Opens (creating) the direct side's file without a connection mutex, as the platform opens its
// own connections (it serialises their use itself), and configures it as above.
inline sqlite3 *openDirect(const std::string &path, bool durable = true) {
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr) == SQLITE_OK);
    configureDirect(db, durable);
    return db;
}

// Starts the platform with `directory` as its data directory (a settings file written there).
inline void startPlatformIn(const std::filesystem::path &directory) {
    std::ofstream(directory / "VANTRA.INI") << "Directory=" << directory.string() << "\n"
                                            << "DatabaseCacheMB=" << kCacheMiB << "\n";
    std::string ini = "=" + (directory / "VANTRA.INI").string();
    char *argv[] = {const_cast<char *>("bench"), ini.data()};
    check(VantraInitExtended(2, argv) == VNOERROR);
}

}  // namespace bench
