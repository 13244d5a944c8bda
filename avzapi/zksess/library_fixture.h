// Test support: a fresh settings file for the platform, and a fixture that starts every test
// with the library uninitialised and ends it that way.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "avzapi.h"
#include "zksess/session.h"

namespace zkapi_test {

// A new directory under $ARCHIVON_TEST_TMP (else /tmp) holding a VANTRA.INI, named to the
// platform through VANTRA_INI for as long as it lives.
class SettingsDir {
  public:
    SettingsDir() {
        const char *base = std::getenv("ARCHIVON_TEST_TMP");
        std::filesystem::path root = (base != nullptr && base[0] != '\0') ? base : "/tmp";
        std::filesystem::create_directories(root);
        std::string pattern = (root / "avzapi-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
        std::ofstream(path_ + "/VANTRA.INI") << "Directory=" << path_ << "\n";
        ::setenv("VANTRA_INI", (path_ + "/VANTRA.INI").c_str(), 1);
    }
    ~SettingsDir() {
        ::unsetenv("VANTRA_INI");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SettingsDir(const SettingsDir &) = delete;
    SettingsDir &operator=(const SettingsDir &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// Waits (without a time limit the test could trip over) until `condition` holds; false after
// 30 seconds, which only a broken build reaches.
inline bool eventually(const std::function<bool()> &condition) {
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class LibraryTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // A failed test may leave the library initialised; the next test must not inherit it.
        for (int i = 0; i < 16 && pgSessPool != nullptr && pgSessPool->mainSession != nullptr; ++i)
            ZKTerm(0);
    }

    static SESSION *currentSession() {
        SESSION *session = nullptr;
        ZKISessPoolGetCurrentSess(pgSessPool, &session);
        return session;
    }

    SettingsDir settings_;
};

}  // namespace zkapi_test
