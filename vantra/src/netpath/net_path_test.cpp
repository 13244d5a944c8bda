// Network paths: building and splitting them, and what opening one reaches.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "netpath/server_test_support.h"

namespace vantra {
namespace {

// One path and its parts, checked in both directions, so `path` has to be spelled exactly as
// construct joins it.
struct PathCase {
    const char *port;
    const char *server;
    const char *file;
    const char *path;  // what construct gives and parse splits again
};

const PathCase kPaths[] = {
    {"", "CN=Server Two/O=Org", "mail/jo.vsf", "CN=Server Two/O=Org!!mail/jo.vsf"},
    {"LAN0", "Server Two/Org", "names.vsf", "LAN0!Server Two/Org!!names.vsf"},
    {"", "Two", "", "Two!!"},
    {"TCPIP", "Two", "", "TCPIP!Two!!"},  // the port-qualified server name
    {"", "", "local/db.vsf", "local/db.vsf"},
    {"", "Two", "a!!b.vsf", "Two!!a!!b.vsf"},  // only the first "!!" ends the server
};

TEST(NetPath, ConstructAndParseAreInverse) {
    for (const PathCase &c : kPaths) {
        SCOPED_TRACE(c.path);
        char path[VMAXPATH];
        ASSERT_EQ(OSPathNetConstruct(c.port, c.server, c.file, path), VNOERROR);
        EXPECT_STREQ(path, c.path);
        char port[VMAXPATH], server[VMAXPATH], file[VMAXPATH];
        ASSERT_EQ(OSPathNetParse(c.path, port, server, file), VNOERROR);
        EXPECT_STREQ(port, c.port);
        EXPECT_STREQ(server, c.server);
        EXPECT_STREQ(file, c.file);
    }
}

TEST(NetPath, MalformedPartsAreRefused) {
    // A non-empty start value, so the empty string checked below shows that a refused call clears
    // its output.
    char path[VMAXPATH] = "x";
    EXPECT_EQ(OSPathNetConstruct("LAN0", "", "a.vsf", path), VERR_BAD_PARAM);  // port, no server
    EXPECT_EQ(OSPathNetConstruct(nullptr, "A!B", "a.vsf", path), VERR_BAD_PARAM);
    EXPECT_EQ(OSPathNetConstruct("L!N", "A", "a.vsf", path), VERR_BAD_PARAM);
    EXPECT_STREQ(path, "");
    char port[VMAXPATH], server[VMAXPATH], file[VMAXPATH];
    // The first has an empty port before its single '!'. In the second the port ends at the first
    // '!', which leaves "B!C" as a server with a separator of its own.
    for (const char *bad : {"!Two!!a.vsf", "A!B!C!!a.vsf"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(OSPathNetParse(bad, port, server, file), VERR_BAD_PARAM);
        EXPECT_STREQ(server, "");
    }
}

TEST(NetPath, TooLongIsRefusedNeverCut) {
    // "Server" and "!!" add 8 characters to these 250, and the joined 258 must not fit in
    // VMAXPATH.
    const std::string longFile(250, 'f');
    char path[VMAXPATH] = "x";
    EXPECT_EQ(OSPathNetConstruct(nullptr, "Server", longFile.c_str(), path), VERR_BUFFER_SMALL);
    EXPECT_STREQ(path, "");
    // The file part alone has VMAXPATH characters, one more than fits beside the closing zero
    // byte.
    const std::string longPath = "S!!" + std::string(VMAXPATH, 'f');
    char port[VMAXPATH], server[VMAXPATH], file[VMAXPATH];
    EXPECT_EQ(OSPathNetParse(longPath.c_str(), port, server, file), VERR_BUFFER_SMALL);
    // "S" would fit, but the parts are checked together before one is copied, so the server stays
    // empty as well.
    EXPECT_STREQ(server, "");
    // Outputs that are not wanted are not checked.
    EXPECT_EQ(OSPathNetParse(longPath.c_str(), port, server, nullptr), VNOERROR);
    EXPECT_STREQ(server, "S");
}

using test::kServerTwo;
using test::ServersTest;

TEST_F(ServersTest, NetworkPathsOpenInsideTheirServersDataDirectory) {
    // Created through a network path, the database lies in server two's directory.
    VHANDLE db = createOpen(onTwo("mail/jo.vsf"));
    EXPECT_TRUE(std::filesystem::exists(two + "/mail/jo.vsf"));
    EXPECT_FALSE(std::filesystem::exists(data + "/mail/jo.vsf"));
    // Any spelling of the server's name reaches it, through any known port.
    for (const char *path : {"Server Two/Org!!mail/jo.vsf", "cn=server two/o=org!!mail\\jo.vsf",
                             "LAN0!Server Two/Org!!mail/jo.vsf"}) {
        SCOPED_TRACE(path);
        VHANDLE again = open(path);
        // Opening without an error would not show which database was reached; equal IDs tie each
        // spelling to the one created above.
        TIMEDATE id1{}, id2{};
        VSFDbIDGet(db, &id1);
        VSFDbIDGet(again, &id2);
        EXPECT_EQ(std::memcmp(&id1, &id2, sizeof id1), 0);
        VSFDbClose(again);
    }
    // A replica id search on server two's directory answers paths relative to that directory.
    DBREPLICAINFO replica{};
    ASSERT_EQ(VSFDbReplicaInfoGet(db, &replica), VNOERROR);
    // An empty file part after "!!" names the data directory itself, which is why the handle
    // reports directory mode.
    VHANDLE top = open(onTwo(""));
    uint16_t mode = 0;
    VSFDbModeGet(top, &mode);
    EXPECT_EQ(mode, VDB_MODE_DIRECTORY);
    char found[VMAXPATH];
    ASSERT_EQ(VSFDbLocateByReplicaID(top, &replica.id, found, sizeof found), VNOERROR);
    EXPECT_STREQ(found, "mail/jo.vsf");
    // A database handle can start the search as well as a directory handle, with the same answer.
    ASSERT_EQ(VSFDbLocateByReplicaID(db, &replica.id, found, sizeof found), VNOERROR);
    EXPECT_STREQ(found, "mail/jo.vsf");
    VSFDbClose(top);
    VSFDbClose(db);
}

// The file is created by a plain local path, then reached by the server's full name, a shorter
// form in another case, an empty server before "!!", and a name with a port in front.
TEST_F(ServersTest, ThisServerOrNoServerIsLocal) {
    VSFDbClose(createOpen("here.vsf"));
    for (const char *path : {"CN=Server One/O=Org!!here.vsf", "server one/org!!here.vsf",
                             "!!here.vsf", "TCPIP!Server One/Org!!here.vsf"}) {
        SCOPED_TRACE(path);
        VHANDLE db = VNULLHANDLE;
        EXPECT_EQ(VSFDbOpen(path, &db), VNOERROR);
        VSFDbClose(db);
    }
}

// A server named by its common name alone is the one known server with that common name; when
// two share it, the name names none.
TEST_F(ServersTest, ACommonNameNamesTheOneServerThatHasIt) {
    VSFDbClose(createOpen("here.vsf"));
    VHANDLE db = VNULLHANDLE;
    EXPECT_EQ(VSFDbOpen("Server One!!here.vsf", &db), VNOERROR);
    VSFDbClose(db);
    EXPECT_EQ(VSFDbCreate("server two!!there.vsf", 0, VFALSE), VNOERROR);
    EXPECT_TRUE(std::filesystem::exists(two + "/there.vsf"));

    // A second server with the common name "Server Two" goes straight into the settings file while
    // the platform runs, and the next open has to notice it. The bare name is now ambiguous, while
    // the full name with "O=Org" still picks one.
    std::filesystem::create_directories(dir.file("three"));
    vantra::test::writeFile(ini, vantra::test::readFile(ini) + "Server.Server Two/Other=three\n");
    EXPECT_EQ(VERR(VSFDbOpen("Server Two!!there.vsf", &db)), VERR_DB_NO_SERVER);
    EXPECT_EQ(VERR(VSFDbOpen("Server Nine!!there.vsf", &db)), VERR_DB_NO_SERVER);
    EXPECT_EQ(VSFDbOpen("CN=Server Two/O=Org!!there.vsf", &db), VNOERROR);
    VSFDbClose(db);
}

// What counts is where a path ends up, not whether it holds dots: "sub/./../inside.vsf" steps back
// only to server two's directory and is accepted, while "sub/../../outside/x.vsf" goes one step
// further and is refused. Backslashes separate like slashes.
TEST_F(ServersTest, NoNetworkPathLeavesItsDataDirectory) {
    std::filesystem::create_directories(two + "/sub");
    // Exists so that a refusal cannot come merely from a missing directory, and so that a stray
    // file would show.
    std::filesystem::create_directories(dir.file("outside"));
    struct Case {
        std::string path;
        VSTATUS expected;
    };
    const Case cases[] = {
        {onTwo("../outside/x.vsf"), VERR_DB_PATH_OUTSIDE},
        {onTwo("sub/../../outside/x.vsf"), VERR_DB_PATH_OUTSIDE},
        {onTwo("..\\data\\x.vsf"), VERR_DB_PATH_OUTSIDE},
        {onTwo("/etc/x.vsf"), VERR_DB_PATH_OUTSIDE},
        {onTwo("\\x.vsf"), VERR_DB_PATH_OUTSIDE},
        {"CN=Server One/O=Org!!../outside/x.vsf", VERR_DB_PATH_OUTSIDE},
        {onTwo("sub/./../inside.vsf"), VNOERROR},
        {"CN=Server Three/O=Org!!x.vsf", VERR_DB_NO_SERVER},
        {"SPX!Server Two/Org!!x.vsf", VERR_NS_NO_PORT},
    };
    // Create runs first, so the one accepted path exists by the time it is opened.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(VERR(VSFDbCreate(c.path.c_str(), 0, VFALSE)), c.expected);
        VHANDLE db = VNULLHANDLE;
        VSTATUS opened = VSFDbOpen(c.path.c_str(), &db);
        if (c.expected == VNOERROR)
            EXPECT_EQ(opened, VNOERROR);
        else
            EXPECT_EQ(VERR(opened), c.expected);
        VSFDbClose(db);
    }
    // The error codes alone would not show that nothing was written before the refusal.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("outside")));
    EXPECT_TRUE(std::filesystem::exists(two + "/inside.vsf"));
}

TEST_F(ServersTest, ServerListAndPing) {
    // No directory "three" is made in this test, so the server is listed but a ping cannot reach
    // it.
    ASSERT_EQ(OSSetEnvironmentVariable("Server.Three", "three"), VNOERROR);
    ASSERT_EQ(OSSetEnvironmentVariable("Server.Server One/Org", "ignored"), VNOERROR);  // itself
    // No port, an empty one and a known one in either case must all give the same list.
    for (const char *port : {static_cast<const char *>(nullptr), "", "lan0", "TCPIP"}) {
        SCOPED_TRACE(port ? port : "(none)");
        VHANDLE list = VNULLHANDLE;
        ASSERT_EQ(NSGetServerList(port, &list), VNOERROR);
        const void *p = OSLockObject(list);
        ASSERT_EQ(ListGetNumEntries(p, VFALSE), 2);
        const char *text = nullptr;
        uint16_t length = 0;
        ListGetText(p, VFALSE, 0, &text, &length);
        EXPECT_EQ(std::string(text, length), kServerTwo);
        ListGetText(p, VFALSE, 1, &text, &length);
        EXPECT_EQ(std::string(text, length), "Three");
        OSUnlockObject(list);
        OSMemFree(list);
    }
    VHANDLE list = VNULLHANDLE;
    EXPECT_EQ(NSGetServerList("SPX", &list), VERR_NS_NO_PORT);
    EXPECT_EQ(list, VNULLHANDLE);

    EXPECT_EQ(NSPingServer(kServerTwo, nullptr, nullptr), VNOERROR);
    // This server answers a ping although the list leaves it out.
    EXPECT_EQ(NSPingServer("Server One/Org", nullptr, nullptr), VNOERROR);
    EXPECT_EQ(NSPingServer("Three", nullptr, nullptr), VERR_NS_UNREACHABLE);  // no directory
    EXPECT_EQ(NSPingServer("Four", nullptr, nullptr), VERR_DB_NO_SERVER);
    EXPECT_EQ(NSPingServer(kServerTwo, "SPX", nullptr), VERR_NS_NO_PORT);
}

}  // namespace
}  // namespace vantra
