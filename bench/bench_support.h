// What every benchmark program needs: a scratch directory removed after the run, and the platform
// started with that directory as its data directory.
#pragma once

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

// Starts the platform with `directory` as its data directory (a settings file written there).
inline void startPlatformIn(const std::filesystem::path &directory) {
    std::ofstream(directory / "VANTRA.INI") << "Directory=" << directory.string() << "\n";
    std::string ini = "=" + (directory / "VANTRA.INI").string();
    char *argv[] = {const_cast<char *>("bench"), ini.data()};
    check(VantraInitExtended(2, argv) == VNOERROR);
}

}  // namespace bench
