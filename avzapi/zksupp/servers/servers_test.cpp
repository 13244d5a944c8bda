// Servers: the list merged over the ports and walked with the local server first, properties
// and port-qualified names, console commands to a second server host on this machine, and
// replication between two servers' directories.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vantra/vantra.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vserver.h"
#include "testsupport/processes.h"
#include "zksess/library_fixture.h"
#include "zksupp/servers/servers.h"

namespace {

using zkapi_test::LibraryTest;

// The abbreviated form; where a test needs the canonical one, it writes out "CN=Server Two/O=Org".
constexpr const char *kTwo = "Server Two/Org";

// Each test begins with the library initialised from a VANTRA.INI in its settings directory. That
// file maps two remote servers to the subdirectories "two" and "three", so both can be reached
// without a server process. A test that needs other settings calls ZKTerm and then start again.
class Servers : public LibraryTest {
  protected:
    // Two ports that know the same servers make the merged list meet each name twice.
    void SetUp() override { start("Ports=TCPIP, LAN0\n"); }

    // more is appended after the server lines, so a test can add ports or further servers. A
    // second call replaces the earlier file.
    void start(const std::string &more) {
        std::filesystem::create_directories(file("two"));
        std::filesystem::create_directories(file("three"));
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before _ZKInit runs.
        std::ofstream(settings_.path() + "/VANTRA.INI")
            << "Directory=" << settings_.path() << "\nServerName=CN=Server One/O=Org\n"
            << "Server.Server Two/Org=two\nServer.Server Three/Org=three\n"
            << more;
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
    }

    std::string file(const std::string &name) const { return settings_.path() + "/" + name; }

    // A failed assertion here ends just this helper; the calling test is marked as failed but goes
    // on.
    static void setLocal(const char *name) {
        ASSERT_EQ(ZKSetProperty(ZKSESSION_LOCAL_SERVER, name), ZKSUCCESS);
    }

    // The names ZKServerList gives from `mode` on, then with ZKLIST_NEXT to the end.
    static std::vector<std::string> walk(uint32_t mode) {
        // The loop stops at the first status other than ZKSUCCESS, so an overflow looks the same
        // as the end of the list. Tests that care about the difference call ZKServerList
        // themselves.
        std::vector<std::string> names;
        char name[ZKMAXLEN_SERVER_NAME];
        for (uint32_t status = ZKServerList(mode, name); status == ZKSUCCESS;
             status = ZKServerList(ZKLIST_NEXT, name))
            names.emplace_back(name);
        return names;
    }

    // A failure is returned as text such as "error 5", so a comparison with an expected name shows
    // the status in its message.
    static std::string listed(uint32_t mode) {
        char name[ZKMAXLEN_SERVER_NAME] = "junk";
        const uint32_t status = ZKServerList(mode, name);
        return status == ZKSUCCESS ? std::string(name) : "error " + std::to_string(status);
    }
};

// The expected order is that of the server lines in VANTRA.INI, and it must be the same for each
// set of ports.
TEST_F(Servers, ListsEachServerOnceOverAllPorts) {
    // Both ports know both servers; each is listed once, abbreviated under the session option.
    const std::vector<std::string> both{"Server Two/Org", "Server Three/Org"};
    EXPECT_EQ(walk(ZKLIST_FIRST), both);
    // The option is given by the address of a number; 0 turns abbreviation off, and the same walk
    // then gives canonical names.
    uint32_t abbreviate = 0;
    ASSERT_EQ(ZKSetProperty(ZKSESSION_ABBREVIATE_NAMES, &abbreviate), ZKSUCCESS);
    const std::vector<std::string> canonical{"CN=Server Two/O=Org", "CN=Server Three/O=Org"};
    EXPECT_EQ(walk(ZKLIST_FIRST), canonical);

    // A port the platform does not know is passed over; without "Ports" the default port.
    for (const char *ports : {"Ports=NOPORT,TCPIP,,LAN0\n", ""}) {
        SCOPED_TRACE(ports);
        // The library has to be ended before start rewrites the settings and initialises it again.
        // The first round mixes an unknown port and an empty entry with good ones, the second has
        // no "Ports" line.
        ASSERT_EQ(ZKTerm(0), ZKSUCCESS);
        start(ports);
        EXPECT_EQ(walk(ZKLIST_FIRST), both);
    }
}

TEST_F(Servers, RefusesANameTooLongForTheOutputInsteadOfCuttingIt) {
    ASSERT_EQ(ZKTerm(0), ZKSUCCESS);
    // 60 + 1 + 60 + 4 = 125 characters, a name that ZKServerList refuses with ZKFAIL_OVERFLOW.
    const std::string longName = std::string(60, 'a') + "/" + std::string(60, 'b') + "/Org";
    start("Server." + longName + "=three\n");
    char name[ZKMAXLEN_SERVER_NAME];
    EXPECT_EQ(listed(ZKLIST_FIRST), "Server Two/Org");
    EXPECT_EQ(listed(ZKLIST_NEXT), "Server Three/Org");
    // Filled without a NUL, so the empty string expected below can only come from the refused call
    // itself.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(ZKServerList(ZKLIST_NEXT, name), ZKFAIL_OVERFLOW);
    EXPECT_STREQ(name, "");
    // The refused name still counts as a step: the walk moves on to the end instead of reporting
    // the overflow again.
    EXPECT_EQ(ZKServerList(ZKLIST_NEXT, name), ZKFAIL_END_OF_DATA);
}

// Of the five entries the third and fifth equal the first but for case and go. "CN=A/O=Orgs" is
// one character longer and stays.
TEST_F(Servers, RemovesLaterEqualNamesWithoutRegardToCase) {
    VHANDLE list = 0;
    ASSERT_EQ(ListAllocate(VFALSE, &list), VNOERROR);
    for (const char *name : {"CN=A/O=Org", "CN=B/O=Org", "cn=a/o=ORG", "CN=A/O=Orgs", "CN=A/O=ORG"})
        ASSERT_EQ(ListAddEntry(list, VFALSE, name, static_cast<uint16_t>(std::strlen(name))),
                  VNOERROR);
    ZKIServerListRemoveDuplicates(list);
    std::vector<std::string> kept;
    // The texts read below point into the locked list, so they are copied into kept before it is
    // unlocked.
    const void *locked = OSLockObject(list);
    for (uint16_t i = 0; i < ListGetNumEntries(locked, VFALSE); ++i) {
        const char *text = nullptr;
        uint16_t length = 0;
        ListGetText(locked, VFALSE, i, &text, &length);
        kept.emplace_back(text, length);
    }
    OSUnlockObject(list);
    OSMemFree(list);
    EXPECT_EQ(kept, (std::vector<std::string>{"CN=A/O=Org", "CN=B/O=Org", "CN=A/O=Orgs"}));
}

// The local server is not in the settings' server list; it is put in front of it once the session
// option names one.
TEST_F(Servers, GivesTheLocalServerFirst) {
    char name[ZKMAXLEN_SERVER_NAME];
    EXPECT_EQ(ZKServerList(ZKLIST_FIRST, nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKServerList(ZKLIST_CURRENT, name), ZKFAIL_DATA_UNAVAIL);  // nothing cached
    // No local server is set yet, so the walk begins with the first listed server.
    EXPECT_EQ(listed(ZKLIST_FIRST), "Server Two/Org");

    setLocal("Local/Org");
    struct Step {
        uint32_t mode;
        const char *name;
    };
    // The rows form one walk, each starting where the row before stopped, so they cannot be
    // reordered. From "Server Three/Org" two steps back reach "Local/Org", and the next step
    // forward gives "Server Two/Org" again.
    const Step steps[] = {{ZKLIST_FIRST, "Local/Org"},         {ZKLIST_NEXT, "Server Two/Org"},
                          {ZKLIST_NEXT, "Server Three/Org"},   {ZKLIST_PREVIOUS, "Server Two/Org"},
                          {ZKLIST_PREVIOUS, "Local/Org"},      {ZKLIST_NEXT, "Server Two/Org"},
                          {ZKLIST_REWIND, "Local/Org"},        {ZKLIST_LAST, "Server Three/Org"},
                          {ZKLIST_CURRENT, "Server Three/Org"}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.mode);
        EXPECT_EQ(listed(s.mode), s.name);
    }
    // The last row left the walk on the final name, so one more step runs off the end.
    EXPECT_EQ(ZKServerList(ZKLIST_NEXT, name), ZKFAIL_END_OF_DATA);
    EXPECT_EQ(ZKServerList(9, name), ZKFAIL_ILLEGAL_ENUM);
}

TEST_F(Servers, AnswersPropertiesAndPortQualifiedNames) {
    setLocal("Server One/Org");
    char out[ZKMAXLEN_FILEPATH] = "junk";
    ASSERT_EQ(ZKServerSetPort(kTwo, "TCPIP", out), ZKSUCCESS);
    EXPECT_STREQ(out, "TCPIP!CN=Server Two/O=Org!!");
    // Copied because out is used again: the refusal for the local server below empties it.
    const std::string qualified = out;
    EXPECT_EQ(ZKServerSetPort("server one/org", "TCPIP", out), ZKFAIL_LOCAL_SERVER);
    EXPECT_EQ(ZKServerSetPort(kTwo, "", out), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKServerSetPort(kTwo, "TCPIP", nullptr), ZKFAIL_NULL_PARAMETER);

    struct Number {
        const char *server;
        uint32_t code;
        uint32_t value;
        uint32_t status;
    };
    SESSION *session = currentSession();
    // The port-qualified name must answer like the plain one, and a null or empty name counts as
    // the local server. "Nowhere/Org" is reported as unavailable with success, but asking for its
    // build fails.
    const Number numbers[] = {
        {kTwo, ZKSERVER_AVAILABLE, 1, ZKSUCCESS},
        {qualified.c_str(), ZKSERVER_AVAILABLE, 1, ZKSUCCESS},
        {"Nowhere/Org", ZKSERVER_AVAILABLE, 0, ZKSUCCESS},
        {nullptr, ZKSERVER_AVAILABLE, 1, ZKSUCCESS},
        {kTwo, ZKSERVER_BUILD, VDB_BUILD_VERSION, ZKSUCCESS},
        {"Server One/Org", ZKSERVER_BUILD, session->platformBuild, ZKSUCCESS},
        {"Nowhere/Org", ZKSERVER_BUILD, 0, ZKFAIL_DATA_UNAVAIL},
        {kTwo, ZKSERVER_REPLY_LENGTH, 0, ZKFAIL_DATA_UNAVAIL},
        {"", ZKSERVER_REPLY_LENGTH, 0, ZKFAIL_DATA_UNAVAIL},
    };
    for (const Number &n : numbers) {
        SCOPED_TRACE(std::string(n.server ? n.server : "(null)") + " " + std::to_string(n.code));
        // A value that no row expects, which proves that the call writes the number even when it
        // returns an error.
        uint32_t value = 77;
        EXPECT_EQ(ZKServerGetProperty(n.server, n.code, &value), n.status);
        EXPECT_EQ(value, n.value);
    }
    // One more than ZKMAXLEN_PORT_NAME, since a port of the full length still needs its NUL.
    char port[ZKMAXLEN_PORT_NAME + 1] = "junk";
    ASSERT_EQ(ZKServerGetProperty(qualified.c_str(), ZKSERVER_PORT, port), ZKSUCCESS);
    EXPECT_STREQ(port, "TCPIP");
    // A name without a port succeeds and replaces the old "TCPIP" with an empty string.
    ASSERT_EQ(ZKServerGetProperty(kTwo, ZKSERVER_PORT, port), ZKSUCCESS);
    EXPECT_STREQ(port, "");
    uint32_t value = 0;
    EXPECT_EQ(ZKServerGetProperty(kTwo, 6, &value), ZKFAIL_INVALID_PROPERTY);
    // value is checked before the code is looked at, so null is refused whatever property is asked
    // for.
    EXPECT_EQ(ZKServerGetProperty(kTwo, 1, nullptr), ZKFAIL_NULL_PARAMETER);
}

// The server host of this build tree.
std::string serverHostPath() {
    return VSERVER_PATH;
}

// The server host over `ini`, its output in `log` (and `log`.err).
pid_t startServerHost(const std::string &ini, const std::string &log) {
    return archivon_test::startProcess({serverHostPath(), "--ini", ini, "--poll", "20"}, log,
                                       log + ".err");
}

// The steps build on each other: refusals, a command with no host running, the host's start, a
// kept reply, its loss after a failed command, and the host's stop.
TEST_F(Servers, KeepsTheConsoleReplyOfTheServerThatGaveIt) {
    ASSERT_TRUE(std::filesystem::exists(serverHostPath())) << serverHostPath();
    setLocal("Server One/Org");
    EXPECT_EQ(ZKServerExecute("SERVER ONE/ORG", "show tasks"), ZKFAIL_LOCAL_SERVER);
    EXPECT_EQ(ZKServerExecute(nullptr, "show tasks"), ZKFAIL_LOCAL_SERVER);
    EXPECT_EQ(ZKServerExecute(kTwo, ""), ZKFAIL_NULL_PARAMETER);
    // Has to come before the host is started; with the host running the same command succeeds.
    EXPECT_EQ(ZKServerExecute(kTwo, "show tasks"), uint32_t(VERR_NS_UNREACHABLE));

    // The host gets its own settings in directory "two", the one the library's settings give for
    // this server.
    std::ofstream(file("two/VANTRA.INI")) << "ServerName=CN=Server Two/O=Org\n";
    const pid_t host = startServerHost(file("two/VANTRA.INI"), file("two.log"));
    ASSERT_GT(host, 0);
    // The host needs time to come up, so the command is repeated until it succeeds; that last try
    // leaves the reply the checks below read.
    ASSERT_TRUE(
        zkapi_test::eventually([&] { return ZKServerExecute(kTwo, "show tasks") == ZKSUCCESS; }));

    uint32_t length = 0;
    // Asks in lower-case canonical form while the text is fetched by the abbreviated name; both
    // must find the same reply.
    ASSERT_EQ(ZKServerGetProperty("cn=server two/o=org", ZKSERVER_REPLY_LENGTH, &length),
              ZKSUCCESS);
    // The length does not count the NUL, hence one more byte. The fill of 'x' makes the check of
    // the last byte prove that the NUL was written.
    std::string text(length + 1, 'x');
    ASSERT_EQ(ZKServerGetProperty(kTwo, ZKSERVER_REPLY_TEXT, text.data()), ZKSUCCESS);
    EXPECT_EQ(text.size(), length + 1);
    EXPECT_EQ(text.back(), '\0');
    EXPECT_NE(text.find("server["), std::string::npos) << text;
    EXPECT_NE(text.find("]  server: "), std::string::npos) << text;

    // The reply belongs to server two only.
    EXPECT_EQ(ZKServerGetProperty("Server Three/Org", ZKSERVER_REPLY_LENGTH, &length),
              ZKFAIL_DATA_UNAVAIL);
    // length held the size of server two's reply until now, so 0 shows that the refused call
    // cleared it.
    EXPECT_EQ(length, 0u);

    // A failed command drops the kept reply; a stop request through the console ends the host.
    EXPECT_EQ(ZKServerExecute(kTwo, "tell nothing quit"), uint32_t(VERR_CONSOLE_NO_TASK));
    EXPECT_EQ(ZKServerGetProperty(kTwo, ZKSERVER_REPLY_LENGTH, &length), ZKFAIL_DATA_UNAVAIL);
    ASSERT_EQ(ZKServerExecute(kTwo, "tell server quit"), ZKSUCCESS);
    // The host must end by itself after the console's quit, with exit status 0.
    EXPECT_EQ(archivon_test::waitProcess(host), 0);
}

// Both replicas are reached through directories on this machine, so these tests start no server
// host.
class Replication : public Servers {
  protected:
    // A database here and its replica on server two.
    void makeReplicas() {
        // The replica is made from this database, so it must exist first. The plain path is the
        // local copy, the one with "CN=Server Two/O=Org!!" is server two's.
        ASSERT_EQ(VSFDbCreate("a.vsf", VDB_CLASS_BY_EXTENSION, VFALSE), VNOERROR);
        VHANDLE replica = 0;
        ASSERT_EQ(VSFDbCreateAndCopy("a.vsf", "CN=Server Two/O=Org!!a.vsf", 0x7FFE, 0,
                                     VDB_CREATECOPY_REPLICA, &replica),
                  VNOERROR);
        VSFDbClose(replica);
    }

    // path may be local or hold a server prefix, so the same helper adds documents on either side.
    static void addDocument(const char *path, const char *subject) {
        VHANDLE db = 0, note = 0;
        ASSERT_EQ(VSFDbOpen(path, &db), VNOERROR);
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        ASSERT_EQ(
            VSFItemSetText(note, "Subject", subject, static_cast<uint16_t>(std::strlen(subject))),
            VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteClose(note);
        VSFDbClose(db);
    }
};

// Most rows are wrong in several ways at once, which fixes the order of the checks as well as the
// errors.
TEST_F(Replication, RefusesWhatItCannotDoBeforeReplicating) {
    setLocal("Server One/Org");
    const char *paths[] = {"a.vsf"};
    struct Case {
        const char *name;
        const char *server;
        uint32_t flags, priority, count;
        const char *const *paths;
        uint32_t status;
    };
    // The first row also has no direction and a priority of 9, yet the count must win. The last
    // row passes the library's own checks and fails in the platform.
    const Case cases[] = {
        {"too many databases", nullptr, 0, 9, 0x10000, paths, ZKFAIL_OVERFLOW},
        {"nothing to do", nullptr, ZKREPLF_ALL_FILES, 9, 1, paths, ZKFAIL_NO_ACTION},
        {"local server", "server one/ORG", ZKREPLF_SEND, 9, 1, paths, ZKFAIL_LOCAL_SERVER},
        {"no server", "", ZKREPLF_SEND, 0, 1, paths, ZKFAIL_LOCAL_SERVER},
        {"priority", kTwo, ZKREPLF_SEND, 3, 1, paths, ZKFAIL_ILLEGAL_ENUM},
        {"count without paths", kTwo, ZKREPLF_SEND, 0, 1, nullptr, ZKFAIL_NULL_PARAMETER},
        {"unknown server", "Nowhere/Org", ZKREPLF_SEND, 0, 0, nullptr, VERR_DB_NO_SERVER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZKREPLSTATS stats;
        // Filling the record with 0xFF shows that a refused call resets it and does not leave it
        // as it was.
        std::memset(&stats, 0xFF, sizeof stats);
        EXPECT_EQ(ZKServerReplicate(c.server, c.flags, c.priority, c.count, c.paths, &stats),
                  c.status);
        // Left out for the row that gets as far as the platform, whose own counters and error then
        // fill the record.
        if (c.status != VERR_DB_NO_SERVER) {
            EXPECT_EQ(stats.sentAdded, 0u);
            EXPECT_EQ(stats.lastError, 0u);
        }
    }
}

TEST_F(Replication, ReplicatesBothWaysWithAServerOfThisMachine) {
    makeReplicas();
    // One new document on each side gives each direction exactly one to carry, hence the two
    // counts of 1 below.
    addDocument("a.vsf", "from one");
    addDocument("CN=Server Two/O=Org!!a.vsf", "from two");

    // No databases named: every database and template, both directions.
    ZKREPLSTATS stats{};
    ASSERT_EQ(ZKServerReplicate(kTwo, ZKREPLF_SEND | ZKREPLF_RECEIVE, ZKREPLPRIORITY_NONE, 0,
                                nullptr, &stats),
              ZKSUCCESS);
    EXPECT_EQ(stats.sentAdded, 1u);
    EXPECT_EQ(stats.receivedAdded, 1u);
    EXPECT_EQ(stats.lastError, 0u);

    // A named database, nothing new to send; the statistics record is optional.
    const char *paths[] = {"a.vsf"};
    ASSERT_EQ(ZKServerReplicate(kTwo, ZKREPLF_SEND, 0, 1, paths, &stats), ZKSUCCESS);
    // The first run already carried the document over. The record is reset on each call, so the
    // earlier 1 does not linger.
    EXPECT_EQ(stats.sentAdded, 0u);
    EXPECT_EQ(stats.databases, 1u);
    EXPECT_EQ(ZKServerReplicate(kTwo, ZKREPLF_SEND, 0, 1, paths, nullptr), ZKSUCCESS);

    // A named database without a replica there: the platform's error, widened into the record.
    ASSERT_EQ(VSFDbCreate("b.vsf", VDB_CLASS_BY_EXTENSION, VFALSE), VNOERROR);
    // "b.vsf" was created on this side only, so there is nothing on server two to replicate with.
    const char *missing[] = {"b.vsf"};
    const uint32_t status = ZKServerReplicate(kTwo, ZKREPLF_SEND, 2, 1, missing, &stats);
    EXPECT_NE(status, ZKSUCCESS);
    // The exact error is left open; what matters is that the returned status and the record agree.
    EXPECT_EQ(stats.lastError, status);
}

}  // namespace
