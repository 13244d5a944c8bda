// Test support for the database unit: the library started over a data directory that knows one
// other server ("Server Two/Org", data directory "two"), and databases made with the platform.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vantra/vdb.h"
#include "zkdbase/database.h"
#include "zksess/callframe.h"
#include "zksess/library_fixture.h"

namespace zkapi_test {

class ZKDatabaseTest : public LibraryTest {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(settings_.path() + "/two");
        std::ofstream(settings_.path() + "/VANTRA.INI")
            << "Directory=" << settings_.path() << "\nServerName=CN=Server One/O=Org\n"
            << "Server.Server Two/Org=two\n";
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
        ASSERT_EQ(VSFDbCreate("a.vsf", 0, VFALSE), VNOERROR);
    }

    // The session's record behind a handle of the calling thread, or null.
    static DATABASE *record(ZKHANDLE handle) { return ZKIFindDatabase(currentSession(), handle); }

    static ZKHANDLE open(const char *path, const char *server = nullptr) {
        ZKHANDLE handle = ZKNULLHANDLE;
        EXPECT_EQ(ZKDatabaseOpen(server, path, 0, &handle), ZKSUCCESS) << path;
        return handle;
    }

    // The database at `path` has no open platform handle left: only then can it be deleted.
    // The file is made again for the next use.
    static bool closedEverywhere(const char *path) {
        if (VSFDbDelete(path) != VNOERROR) return false;
        return VSFDbCreate(path, 0, VFALSE) == VNOERROR;
    }
};

}  // namespace zkapi_test
