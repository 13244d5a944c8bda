// Test support: a fresh settings file for the platform, and a fixture that starts every test
// with the library uninitialised and ends it that way.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "avzapi.h"
#include "testsupport/processes.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "zksess/session.h"

namespace zkapi_test {

// A new directory holding a VANTRA.INI, named to the platform through VANTRA_INI for as long as
// it lives.
class SettingsDir {
  public:
    SettingsDir() : dir_("avzapi"), ini_("VANTRA_INI", dir_.file("VANTRA.INI")) {
        archivon_test::writeFile(dir_.file("VANTRA.INI"), "Directory=" + dir_.path() + "\n");
    }
    const std::string &path() const { return dir_.path(); }

  private:
    archivon_test::TempDir dir_;
    archivon_test::ScopedEnv ini_;
};

using archivon_test::eventually;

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
