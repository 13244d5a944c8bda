// Test fixture for several servers on one machine: this server ("CN=Server One/O=Org", data in
// "data") and "CN=Server Two/O=Org" (data in "two"), reached through the ports TCPIP and LAN0.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/runtime_test_support.h"
#include "vantra/vantra.h"
#include "vantra/vsearch.h"
#include "vantra/vserver.h"

namespace vantra::test {

inline constexpr const char *kServerTwo = "CN=Server Two/O=Org";

class ServersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stopPlatform();
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(two);
        writeFile(ini,
                  "Directory=data\n"
                  "ServerName=CN=Server One/O=Org\n"
                  "Server.Server Two/Org=two\n"
                  "Ports=TCPIP, LAN0\n");
        std::string argument = "=" + ini;
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
    }
    void TearDown() override { stopPlatform(); }

    // The network path of `file` on server two.
    static std::string onTwo(const std::string &file) {
        return std::string(kServerTwo) + "!!" + file;
    }

    VHANDLE createOpen(const std::string &path) {
        EXPECT_EQ(VSFDbCreate(path.c_str(), 0, VFALSE), VNOERROR) << path;
        return open(path);
    }
    VHANDLE open(const std::string &path) {
        VHANDLE db = VNULLHANDLE;
        EXPECT_EQ(VSFDbOpen(path.c_str(), &db), VNOERROR) << path;
        return db;
    }

    TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    const std::string data = dir.file("data");
    const std::string two = dir.file("two");
};

}  // namespace vantra::test
