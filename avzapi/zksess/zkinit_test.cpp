/*
 * Exercises starting and ending the library, for the process and for single threads. The tests
 * call _ZKInit and ZKTerm and then read pgSessPool, the pool's thread count and the main session's
 * initCount to see what changed. The pool is process-wide, so a test that starts the library also
 * ends it, and the next test finds pgSessPool null again.
 */
#include <atomic>
#include <thread>

#include "vantra/vdb.h"
#include "zksess/library_fixture.h"

namespace {

using zkapi_test::eventually;
using zkapi_test::LibraryTest;

using InitTest = LibraryTest;

struct InitVersionCase {
    uint32_t version;
    uint32_t expected;
};

// Each bound is tried from both sides: 0x20000 passes and 0x1FFFF fails, 0x45100 passes and
// 0x45101 fails. Versions above the library's own 0x45005 are therefore still accepted up to
// 0x45100.
TEST_F(InitTest, VersionGateAcceptsTheRangeAndStoresTheCallersVersion) {
    const InitVersionCase cases[] = {
        {0x45005, ZKSUCCESS},
        {0x45000, ZKSUCCESS},
        {0x20000, ZKSUCCESS},
        {0x45100, ZKSUCCESS},
        {0x45101, ZKFAIL_ZELKON_VERSION},
        {0x1FFFF, ZKFAIL_ZELKON_VERSION},
        {0, ZKFAIL_ZELKON_VERSION},
        {0xFFFFFFFF, ZKFAIL_ZELKON_VERSION},
    };
    for (const InitVersionCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        ASSERT_EQ(_ZKInit(c.version, 0, 0, nullptr), c.expected);
        if (c.expected != ZKSUCCESS) {
            // A refused version must leave no pool behind, so there is nothing to terminate before
            // the next case.
            EXPECT_EQ(pgSessPool, nullptr);
            continue;
        }
        ASSERT_NE(currentSession(), nullptr);
        EXPECT_EQ(currentSession()->interfaceVersion, c.version);
        EXPECT_EQ(currentSession()->platformBuild, VDB_BUILD_VERSION);
        EXPECT_EQ(ZKTerm(0), ZKSUCCESS);
        EXPECT_EQ(pgSessPool, nullptr);
    }
    // The version itself is known without initialisation.
    char text[ZKMAXLEN_VERSION];
    // The last ZKTerm has removed the pool, so these calls run without a session; a null buffer
    // asks for the number alone.
    EXPECT_EQ(ZKGetAPILibraryVersion(nullptr), 0x45005u);
    EXPECT_EQ(ZKGetAPILibraryVersion(text), 0x45005u);
    EXPECT_STREQ(text, "Vantra Zelkon C API 4.51 (Internal)");
}

TEST_F(InitTest, NestedInitialisationsNeedAsManyTerminations) {
    ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS);
    ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS);
    SESSION *main = currentSession();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->initCount, 2u);

    // The two thread initialisations share one session, so the pool counts 1 until the second
    // thread termination. The main session is not in that count: it reaches 0 while the main
    // session is still open.
    std::thread([] {
        ASSERT_EQ(_ZKInit(0x45005, ZKINITF_THREAD, 0, nullptr), ZKSUCCESS);
        ASSERT_EQ(_ZKInit(0x45005, ZKINITF_THREAD, 0, nullptr), ZKSUCCESS);
        EXPECT_EQ(ZKTerm(ZKTERMF_THREAD), ZKSUCCESS);
        EXPECT_EQ(pgSessPool->count, 1u) << "the first thread termination ends nothing";
        EXPECT_EQ(ZKTerm(ZKTERMF_THREAD), ZKSUCCESS);
        EXPECT_EQ(pgSessPool->count, 0u);
        EXPECT_EQ(ZKTerm(ZKTERMF_THREAD), ZKFAIL_THREAD_NOT_INIT);
    }).join();

    EXPECT_EQ(ZKTerm(0), ZKSUCCESS);
    EXPECT_EQ(currentSession(), main) << "the first termination closes nothing";
    EXPECT_EQ(main->initCount, 1u);
    EXPECT_EQ(ZKTerm(0), ZKSUCCESS);
    EXPECT_EQ(pgSessPool, nullptr);
    EXPECT_EQ(ZKTerm(0), ZKFAIL_NOT_INIT);
}

TEST_F(InitTest, ThreadInitialisationBeforeTheProcessIsRefused) {
    EXPECT_EQ(_ZKInit(0x45005, ZKINITF_THREAD, 0, nullptr), ZKFAIL_NOT_INIT);
    EXPECT_EQ(pgSessPool, nullptr);
}

TEST_F(InitTest, TerminationOnLastThreadWaitsForThreadSessions) {
    ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS);
    std::atomic<bool> threadReady{false};
    std::atomic<bool> mainTerminating{false};
    std::atomic<bool> mainReturned{false};
    std::atomic<bool> mainReturnedEarly{false};

    std::thread worker([&] {
        ASSERT_EQ(_ZKInit(0x45005, ZKINITF_THREAD, 0, nullptr), ZKSUCCESS);
        threadReady = true;
        eventually([&] { return mainTerminating.load(); });
        // Give a termination that does not wait every chance to run to its end.
        ZKISleep(300);
        // Read before the worker ends its own session: true here would mean that ZKTerm returned
        // while a thread session was still open.
        mainReturnedEarly = mainReturned.load();
        EXPECT_EQ(ZKTerm(ZKTERMF_THREAD), ZKSUCCESS);
    });
    ASSERT_TRUE(eventually([&] { return threadReady.load(); }));
    // Set before the call, since the worker holds its session until it sees this flag and ZKTerm
    // in turn waits for that session.
    mainTerminating = true;
    EXPECT_EQ(ZKTerm(ZKTERMF_ON_LAST_THREAD), ZKSUCCESS);
    mainReturned = true;
    worker.join();
    EXPECT_FALSE(mainReturnedEarly);
    EXPECT_EQ(pgSessPool, nullptr);
}

// Ending the main session as a thread session would empty pool slot -1.
TEST_F(InitTest, ThreadTerminationOfTheMainSessionIsRefused) {
    ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS);
    EXPECT_EQ(ZKTerm(ZKTERMF_THREAD), ZKFAIL_PROGRAM);
    ZKSTATUS code = 0;
    EXPECT_GT(ZKErrorFetch(&code, nullptr, nullptr), 0u);
    EXPECT_EQ(code, ZKFAIL_PROGRAM);
    ASSERT_NE(pgSessPool, nullptr);
    // The refused call must not have lowered the count, or the ZKTerm(0) below would find nothing
    // to end.
    EXPECT_EQ(pgSessPool->mainSession->initCount, 1u);
    EXPECT_EQ(ZKTerm(0), ZKSUCCESS);
    EXPECT_EQ(pgSessPool, nullptr);
}

// A process initialisation from a thread without a session would replace the pool and lose
// every session in it.
TEST_F(InitTest, SecondProcessInitialisationKeepsThePool) {
    ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS);
    SESSPOOL *pool = pgSessPool;
    SESSION *main = pool->mainSession;
    std::thread([] {
        EXPECT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKFAIL_PROGRAM);
        ZKSTATUS code = 0;
        ZKErrorFetch(&code, nullptr, nullptr);
        // The worker has no session to hold an error, so ZKErrorFetch reports that instead of
        // ZKFAIL_PROGRAM.
        EXPECT_EQ(code, ZKFAIL_NOT_INIT) << "the refusal is recorded nowhere";
    }).join();
    EXPECT_EQ(pgSessPool, pool);
    EXPECT_EQ(pool->mainSession, main);
    EXPECT_EQ(main->initCount, 1u);
    EXPECT_EQ(ZKTerm(0), ZKSUCCESS);
}

}  // namespace
