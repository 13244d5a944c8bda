// Databases: opening by server and path, the shared design cache, reopening from another thread,
// lending and handing over the platform handle, and closing everything a record holds.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "vantra/vacl.h"
#include "vantra/vformula.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "zkdbase/database_fixture.h"
#include "zksupp/lists/listiter.h"
#include "zkview/viewspec.h"

namespace {

using zkapi_test::ZKDatabaseTest;

// Drives the database calls of the API from open to close and checks what they leave behind. A
// test opens a handle, looks up its DATABASE through record(), and compares the record, the
// session's dbInfoList and the platform's own state, which closedEverywhere() reports. Records of
// one database within a session share a reference-counted DBINFO, so several tests watch refCount
// and the list head to see when that cache goes. Tests with a second thread give it its own
// session through _ZKInit and end it with ZKTerm, because handles belong to the session that
// opened them.
TEST_F(ZKDatabaseTest, OpensByServerAndPath) {
    // The cases reach this file as "b.vsf" on "Server Two/Org"; here it is created under its local
    // path.
    ASSERT_EQ(VSFDbCreate("two/b.vsf", 0, VFALSE), VNOERROR);
    ASSERT_EQ(ZKSetProperty(ZKSESSION_LOCAL_SERVER, "CN=Local Box/O=Org"), ZKSUCCESS);
    std::filesystem::create_directories(settings_.path() + "/sub");
    // 250 + 2 = 252 characters, and "b.vsf" brings the joined path to 257, which must end in
    // ZKFAIL_OVERFLOW rather than a cut-off path.
    const std::string longServer = std::string(250, 'x') + "!!";
    // The expected status also chooses the branch in the loop: a failure row checks the cleanup, a
    // success row opens and closes.
    struct Case {
        const char *name;
        const char *server;
        const char *path;
        uint32_t flags;
        ZKSTATUS expected;
    } const cases[] = {
        {"no server", nullptr, "a.vsf", 0, ZKSUCCESS},
        {"empty server", "", "a.vsf", 0, ZKSUCCESS},
        // The local-server name in another case and in another form is this machine: the path
        // is used unchanged (a network path to an unknown server would fail).
        {"local name, other case", "cn=local box/o=ORG", "a.vsf", 0, ZKSUCCESS},
        {"local name, abbreviated", "local box/org", "a.vsf", 0, ZKSUCCESS},
        {"other server", "Server Two/Org", "b.vsf", 0, ZKSUCCESS},
        {"server with '!' joined as given", "Server Two/Org!!", "b.vsf", 0, ZKSUCCESS},
        {"joined path too long", longServer.c_str(), "b.vsf", 0, ZKFAIL_OVERFLOW},
        {"flags outside the open options", nullptr, "a.vsf", 0xFFFFFFFFu, ZKSUCCESS},
        {"missing file", nullptr, "missing.vsf", 0, ZKFAIL_INVALID_DATABASE},
        {"missing on the other server", "Server Two/Org", "a.vsf", 0, ZKFAIL_INVALID_DATABASE},
        {"directory", nullptr, "sub", 0, ZKFAIL_INVALID_DATABASE},
        {"data directory", "Server Two/Org!!", "", 0, ZKFAIL_NULL_PARAMETER},
        {"no path", nullptr, nullptr, 0, ZKFAIL_NULL_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A junk start value, so that a failing open has to write ZKNULLHANDLE itself to pass.
        ZKHANDLE handle = 0x1234;
        EXPECT_EQ(ZKDatabaseOpen(c.server, c.path, c.flags, &handle), c.expected);
        if (c.expected != ZKSUCCESS) {
            EXPECT_EQ(handle, ZKNULLHANDLE);
            // The status returned must also be the one kept as the session's last error.
            ZKSTATUS code = 0;
            ZKErrorFetch(&code, nullptr, nullptr);
            EXPECT_EQ(code, c.expected);
            // A failed open may leave neither a record nor a DBINFO, even when it fails after some
            // of the work is done.
            EXPECT_TRUE(currentSession()->databases.empty());
            EXPECT_EQ(currentSession()->dbInfoList, nullptr);
            continue;
        }
        ASSERT_NE(record(handle), nullptr);
        EXPECT_EQ(ZKDatabaseClose(handle, 0), ZKSUCCESS);
        EXPECT_EQ(record(handle), nullptr);
    }
    EXPECT_EQ(ZKDatabaseOpen(nullptr, "a.vsf", 0, nullptr), ZKFAIL_NULL_PARAMETER);
    // Nothing stays open after the failures: the databases can be deleted.
    EXPECT_TRUE(closedEverywhere("a.vsf"));
    EXPECT_TRUE(closedEverywhere("two/b.vsf"));
}

// Two spellings of one path give two handles but one DBINFO, because the session looks the cache
// up by database id and not by path text.
TEST_F(ZKDatabaseTest, RecordsOfOneDatabaseShareTheDesignCache) {
    const ZKHANDLE first = open("a.vsf");
    const ZKHANDLE second = open("./a.vsf");
    ASSERT_NE(first, second);
    // This raw pointer stays good only while a record still counts on the DBINFO; after the second
    // close it must not be read.
    DBINFO *dbInfo = record(first)->dbInfo;
    EXPECT_EQ(record(second)->dbInfo, dbInfo);
    EXPECT_EQ(dbInfo->refCount, 2u);
    EXPECT_STREQ(dbInfo->path, "a.vsf");  // the path of the open that made it
    EXPECT_EQ(dbInfo->server, nullptr);

    // A kept spec survives the close of one record and goes with the last.
    static int released = 0;
    // A captureless lambda is needed for the release pointer, so the counter is static; the reset
    // keeps a repeated run in the same process from starting at the old value.
    released = 0;
    auto *spec = new ZKIDESIGNSPEC{nullptr, 0x11, 0, [](ZKIDESIGNSPEC *s) {
                                       ++released;
                                       delete s;
                                   }};
    // From here the DBINFO owns the spec and disposes of it through its release callback, so the
    // test must not delete it.
    ZKIDbInfoAddSpec(dbInfo, ZKI_SPEC_FORM, spec);
    ASSERT_EQ(ZKDatabaseClose(first, 0), ZKSUCCESS);
    EXPECT_EQ(dbInfo->refCount, 1u);
    EXPECT_EQ(ZKIDbInfoFindSpec(record(second)->dbInfo, ZKI_SPEC_FORM, 0x11), spec);
    EXPECT_EQ(released, 0);
    // The closed handle is unknown, also right after the close emptied the database cache.
    EXPECT_EQ(ZKDatabaseClose(first, 0), ZKFAIL_INVALID_DATABASE);
    // The count falls from 1 to 0, which ZKIDbInfoRelease requires before it unlinks the DBINFO
    // and releases its specs.
    ASSERT_EQ(ZKDatabaseClose(second, 0), ZKSUCCESS);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(currentSession()->dbInfoList, nullptr);
}

// Clearing and marking differ: a clear takes the spec off its chain and releases it at once, while
// a mark leaves it findable with deleted set to 1 until the DBINFO goes.
TEST_F(ZKDatabaseTest, DesignCacheDropsAndMarksSpecs) {
    const ZKHANDLE handle = open("a.vsf");
    DATABASE *database = record(handle);
    static int released = 0;
    released = 0;
    for (const NOTEID id : {0x21u, 0x22u}) {
        VIEWSPEC *spec = ZKIViewSpecAllocate(0);
        spec->head.noteId = id;
        // The cast from the head back to the VIEWSPEC relies on head being its first member.
        spec->head.release = [](ZKIDESIGNSPEC *s) {
            ++released;
            ClearView(reinterpret_cast<VIEWSPEC *>(s));
        };
        ZKIDbInfoAddSpec(database->dbInfo, ZKI_SPEC_VIEW, &spec->head);
    }
    EXPECT_EQ(ZKIDbInfoClearViewFolder(currentSession(), database, 0x21), ZKSUCCESS);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(ZKIDbInfoFindSpec(database->dbInfo, ZKI_SPEC_VIEW, 0x21), nullptr);
    // Clearing an id that has no cached spec counts as success, so callers need not look first.
    EXPECT_EQ(ZKIDbInfoClearViewFolder(currentSession(), database, 0x99), ZKSUCCESS);
    ZKIDbInfoMarkDeleted(database->dbInfo, ZKI_SPEC_VIEW, 0x22);
    EXPECT_EQ(ZKIDbInfoFindSpec(database->dbInfo, ZKI_SPEC_VIEW, 0x22)->deleted, 1u);
    ASSERT_EQ(ZKDatabaseClose(handle, 0), ZKSUCCESS);
    // One release came from the clear of 0x21 and one from the close, which frees the marked 0x22:
    // 1 + 1 = 2.
    EXPECT_EQ(released, 2);
}

// Fills the record's fields that own memory, then compares the platform's count of live handles,
// so a field the close forgets shows up as a difference.
TEST_F(ZKDatabaseTest, ClosingFreesEverythingTheRecordHoldsAndStoresTheAcl) {
    // Taken before the open, so that handles allocated by the open itself must be gone too.
    const uint32_t liveBefore = OSMemLiveHandles();
    const ZKHANDLE handle = open("a.vsf");
    DATABASE *database = record(handle);

    // A changed ACL copy, a cached listing of each kind and a compiled formula with its context.
    ASSERT_EQ(VSFDbReadACL(database->vantraHandle, &database->acl), VNOERROR);
    ASSERT_EQ(ACLAddEntry(database->acl, "CN=Kept/O=Org", ACL_LEVEL_EDITOR, nullptr, 0), VNOERROR);
    // The entry was added to the copy in memory; this flag marks that copy as changed for the
    // close.
    database->aclModified = 1;
    // An ASSERT in this lambda leaves just the lambda, not the test. The list handle is not freed
    // here, so the final handle count also covers what becomes of it after TextListCopy.
    auto cachedList = [](TEXTLISTCURSOR *cursor) {
        VHANDLE list = 0;
        ASSERT_EQ(ListAllocate(VFALSE, &list), VNOERROR);
        ASSERT_EQ(ListAddEntry(list, VFALSE, "name", 4), VNOERROR);
        ASSERT_EQ(TextListCopy(list, cursor), 1u);
    };
    for (ZKIDESIGNLIST &list : database->designLists) cachedList(&list.names);
    cachedList(&database->aclEntries);
    cachedList(&database->aclHistory);
    uint16_t length = 0;
    VSTATUS compileError = 0;
    ASSERT_EQ(VSFFormulaCompile(nullptr, 0, "1+2", 3, &database->lastFormula, &length,
                                &compileError, nullptr, nullptr, nullptr, nullptr),
              VNOERROR);
    // The compute context is started from a pointer, so the formula has to stay locked during the
    // call; both handles then remain in the record for the close to free.
    void *formula = OSLockObject(database->lastFormula);
    ASSERT_EQ(VSFComputeStart(0, formula, &database->lastCompute), VNOERROR);
    OSUnlockObject(database->lastFormula);

    ASSERT_EQ(ZKDatabaseClose(handle, ZKDBCLOSEF_DISCONNECT), ZKSUCCESS);
    EXPECT_EQ(OSMemLiveHandles(), liveBefore);

    VHANDLE db = 0;
    VHANDLE acl = 0;
    // Goes through the platform and not through a record, so the entry can be found only if the
    // close wrote it to the database.
    ASSERT_EQ(VSFDbOpen("a.vsf", &db), VNOERROR);
    ASSERT_EQ(VSFDbReadACL(db, &acl), VNOERROR);
    EXPECT_EQ(ACLDeleteEntry(acl, "CN=Kept/O=Org"), VNOERROR);  // stored by the close
    OSMemFree(acl);
    VSFDbClose(db);
}

// Options are fixed at open time: the record opened before the change keeps strictBind 1, and the
// one opened after it gets 0.
TEST_F(ZKDatabaseTest, RecordCopiesTheSessionOptionsOfItsOpen) {
    const ZKHANDLE before = open("a.vsf");
    uint32_t off = 0;
    ASSERT_EQ(ZKSetProperty(ZKSESSION_STRICT_BIND, &off), ZKSUCCESS);
    const ZKHANDLE after = open("a.vsf");
    EXPECT_EQ(record(before)->options.strictBind, 1u);
    EXPECT_EQ(record(after)->options.strictBind, 0u);
    EXPECT_EQ(record(after)->options.summaryLimit, ZKDEFAULT_SUMMARY_LIMIT);
    EXPECT_EQ(record(after)->build, VDB_BUILD_VERSION);
    ZKDatabaseClose(before, 0);
    ZKDatabaseClose(after, 0);
}

// Mode bit 0x40000000 lends the platform handle and keeps the record; 0x80000000 hands it over and
// ends the record without closing the platform database.
TEST_F(ZKDatabaseTest, LendsOrHandsOverThePlatformHandle) {
    const ZKHANDLE handle = open("a.vsf");
    const VHANDLE owned = record(handle)->vantraHandle;
    VHANDLE lent = 0;
    EXPECT_EQ(ZKDatabaseGetVantraHandle(handle, 0x40000000, &lent), ZKSUCCESS);
    EXPECT_EQ(lent, owned);
    // Neither bit, both bits together (0x80000000 + 0x40000000 = 0xC0000000) and a low bit alone
    // are refused with ZKFAIL_NO_ACTION.
    for (const uint32_t mode : {0u, 0xC0000000u, 1u}) {
        EXPECT_EQ(ZKDatabaseGetVantraHandle(handle, mode, &lent), ZKFAIL_NO_ACTION) << mode;
    }
    EXPECT_EQ(ZKDatabaseGetVantraHandle(handle, 0x40000000, nullptr), ZKFAIL_NULL_PARAMETER);
    // Neither lending nor the refused calls may have closed the record.
    ASSERT_NE(record(handle), nullptr);

    VHANDLE handedOver = 0;
    // Close flags travel in the low bits of the same word as the hand-over bit.
    ASSERT_EQ(ZKDatabaseGetVantraHandle(handle, 0x80000000 | ZKDBCLOSEF_SAVE_DOCS, &handedOver),
              ZKSUCCESS);
    EXPECT_EQ(handedOver, owned);
    // The API handle is dead after the hand-over, and as this was the last record its DBINFO is
    // gone as well.
    EXPECT_EQ(ZKDatabaseClose(handle, 0), ZKFAIL_INVALID_DATABASE);
    EXPECT_EQ(ZKDatabaseGetVantraHandle(handle, 0x40000000, &lent), ZKFAIL_INVALID_DATABASE);
    EXPECT_EQ(currentSession()->dbInfoList, nullptr);
    // The platform database stays open for its new owner.
    EXPECT_FALSE(closedEverywhere("a.vsf"));
    uint16_t build = 0;
    // A real read shows that the handle still works; closing it is now up to the test as its
    // owner.
    EXPECT_EQ(VSFDbGetBuildVersion(handedOver, &build), VNOERROR);
    EXPECT_EQ(VSFDbClose(handedOver), VNOERROR);
    EXPECT_TRUE(closedEverywhere("a.vsf"));
}

// A reopen makes a new record in the calling thread's session, with its own platform handle, and
// leaves the original record alone.
TEST_F(ZKDatabaseTest, ReopensAnotherThreadsDatabase) {
    const ZKHANDLE mainHandle = open("a.vsf", "");
    uint32_t off = 0;
    // The record's option differs from its session's: the copy flag chooses between them.
    record(mainHandle)->options.strictBind = 0;
    // Capturing by reference is sound because the thread is joined before the captured locals go
    // out of scope.
    std::thread([&] {
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, ZKINITF_THREAD, 0, nullptr), ZKSUCCESS);
        ASSERT_EQ(ZKSetProperty(ZKSESSION_DELAY_COMMIT, &off), ZKSUCCESS);
        ZKHANDLE copied = ZKNULLHANDLE;
        ZKHANDLE fresh = ZKNULLHANDLE;
        // With copy flag 1 the options come from the record, giving strictBind 0; with 0 they come
        // from the session that owns it, giving 1.
        ASSERT_EQ(ZKDatabaseReopen(mainHandle, 1, &copied), ZKSUCCESS);
        ASSERT_EQ(ZKDatabaseReopen(mainHandle, 0, &fresh), ZKSUCCESS);
        // The session number sits above bit 21, so the handles of session 1 start at 1 << 22 =
        // 0x400000.
        EXPECT_EQ(copied >> 22, 1u);  // the calling thread's session
        EXPECT_EQ(record(copied)->options.strictBind, 0u);
        EXPECT_EQ(record(fresh)->options.strictBind, 1u);  // the owning session's option
        EXPECT_NE(record(copied)->vantraHandle, record(fresh)->vantraHandle);
        EXPECT_STREQ(record(copied)->dbInfo->path, "a.vsf");
        EXPECT_EQ(record(copied)->dbInfo, record(fresh)->dbInfo);  // one cache per session
        // The other thread's handle may be reopened but not closed.
        EXPECT_EQ(ZKDatabaseClose(mainHandle, 0), ZKFAIL_INVALID_HANDLE);
        ZKHANDLE none = 0x55;
        EXPECT_EQ(ZKDatabaseReopen(mainHandle + 1000, 0, &none), ZKFAIL_INVALID_HANDLE);
        EXPECT_EQ(none, ZKNULLHANDLE);
        EXPECT_EQ(ZKDatabaseReopen(mainHandle, 0, nullptr), ZKFAIL_NULL_PARAMETER);
        // The thread's end closes what it left open.
        EXPECT_EQ(ZKTerm(ZKTERMF_THREAD), ZKSUCCESS);
    }).join();
    // The owner's record has outlived the other session, and its close is the last one the file
    // was waiting for.
    ASSERT_EQ(ZKDatabaseClose(mainHandle, 0), ZKSUCCESS);
    EXPECT_TRUE(closedEverywhere("a.vsf"));
}

// A single reopen has no fixed outcome here: success and ZKFAIL_INVALID_HANDLE both pass, and any
// other status would mean a half-closed record was seen.
TEST_F(ZKDatabaseTest, ReopenRacesTheOwnersClose) {
    // One thread opens and closes while another reopens whatever handle is current: each reopen
    // either finds the record whole or not at all.
    std::atomic<ZKHANDLE> current{ZKNULLHANDLE};
    std::atomic<bool> done{false};
    std::thread reopener([&] {
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, ZKINITF_THREAD, 0, nullptr), ZKSUCCESS);
        // The handle read here may be null, open or already closed, since the main thread does not
        // reset it after a close.
        while (!done) {
            ZKHANDLE reopened = ZKNULLHANDLE;
            const ZKSTATUS status = ZKDatabaseReopen(current, 0, &reopened);
            if (status == ZKSUCCESS)
                EXPECT_EQ(ZKDatabaseClose(reopened, 0), ZKSUCCESS);
            else
                EXPECT_EQ(status, ZKFAIL_INVALID_HANDLE);
        }
        ZKTerm(ZKTERMF_THREAD);
    });
    for (int i = 0; i < 100; ++i) {
        const ZKHANDLE handle = open("a.vsf");
        current = handle;
        // Gives the reopener a chance to run between publishing the handle and closing it, which
        // is the window under test.
        std::this_thread::yield();
        ASSERT_EQ(ZKDatabaseClose(handle, 0), ZKSUCCESS);
    }
    // Must come before the join, because the reopener loops until it sees the flag.
    done = true;
    reopener.join();
    EXPECT_TRUE(closedEverywhere("a.vsf"));
}

TEST_F(ZKDatabaseTest, TheSessionsEndClosesItsDatabases) {
    std::thread([] {
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, ZKINITF_THREAD, 0, nullptr), ZKSUCCESS);
        // The handles are dropped on purpose, which leaves ZKTerm as the one call that can close
        // them.
        open("a.vsf");
        open("a.vsf");
        EXPECT_EQ(ZKTerm(ZKTERMF_THREAD), ZKSUCCESS);
    }).join();
    EXPECT_TRUE(closedEverywhere("a.vsf"));
    // The process's end too (the leak checker of the sanitizer build sees what would stay).
    open("a.vsf");
    EXPECT_EQ(ZKTerm(0), ZKSUCCESS);
}

}  // namespace
