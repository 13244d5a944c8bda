// Helpers for the add-in, queue, loader and server tests: a started platform over a fresh
// settings file, and waiting for another process to reach a state.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <functional>
#include <string>

#include "addin/server_area.h"
#include "addin/task_registry.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vaddin.h"

namespace vantra::test {

// A temporary directory holding VANTRA.INI (the data directory too), with the platform started
// over it for the test.
class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override { startWith(""); }
    void TearDown() override {
        AddInEndSession();
        stopPlatform();
    }

    // Restarts the platform over a settings file holding `settings` (lines "NAME=VALUE\n").
    void startWith(const std::string &settings) {
        stopPlatform();
        writeFile(ini(), settings);
        std::string argument = "=" + ini();
        char *argv[] = {argument.data(), nullptr};
        ASSERT_EQ(VantraInitExtended(1, argv), 0);
    }

    std::string ini() const { return dir_.file("VANTRA.INI"); }
    std::string file(const std::string &name) const { return dir_.file(name); }
    const std::string &directory() const { return dir_.path(); }

  private:
    TempDir dir_;
};

// Polls `done` every 10 ms until it holds; false after 20 s (another process never got there).
inline bool waitUntil(const std::function<bool()> &done) {
    const timespec pause{0, 10'000'000L};
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        nanosleep(&pause, nullptr);
    }
    return done();
}

// The running tasks of the started platform's data directory.
inline std::vector<addin::TaskEntry> runningTasks() {
    return addin::liveTasks(addin::tasksDirectory());
}

}  // namespace vantra::test
