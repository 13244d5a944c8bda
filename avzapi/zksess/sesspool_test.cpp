/*
 * Exercises the session pool through real threads and direct pool calls: which slot a new session
 * gets, when the table grows, where it stops, and how handles lead back to sessions. Each test
 * starts with the main session on the test's own thread. Helper threads then initialise themselves
 * and stay parked, so their sessions keep their slots while the test thread inspects them. Pool
 * fields are read without the guard, which works because the helpers are parked or joined at those
 * points.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "zksess/callframe.h"
#include "zksess/library_fixture.h"

namespace {

using zkapi_test::eventually;
using zkapi_test::LibraryTest;

// Keeps nine bits, leaving out bit 31: (6 << 22) | 1 gives 6.
uint32_t sessionBitsOf(ZKHANDLE handle) {
    return (handle >> 22) & 0x1FF;
}

// A thread that initialises itself, reports its session and holds it until released.
class SessionThread {
  public:
    // The thread starts in the body because its lambda uses the flags, which are declared after
    // thread_ and must be constructed first. status_ and session_ are plain fields, written before
    // ready_ is set and read after it is seen.
    SessionThread() {
        thread_ = std::thread([this] {
            status_ = _ZKInit(0x45005, ZKINITF_THREAD, 0, nullptr);
            if (status_ == ZKSUCCESS) ZKISessPoolGetCurrentSess(pgSessPool, &session_);
            ready_ = true;
            eventually([this] { return release_.load(); });
            // Must run on this thread, since ZKTerm finds the session by the calling thread.
            if (status_ == ZKSUCCESS) ZKTerm(ZKTERMF_THREAD);
        });
        eventually([this] { return ready_.load(); });
    }
    ~SessionThread() { end(); }

    // May run twice, as when a test calls it before the destructor does; joinable() makes the
    // second call harmless. Afterwards session() points to a freed record.
    void end() {
        release_ = true;
        if (thread_.joinable()) thread_.join();
    }
    uint32_t status() const { return status_; }
    SESSION *session() const { return session_; }

  private:
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> release_{false};
    uint32_t status_ = 0;
    SESSION *session_ = nullptr;
};

class SessionPoolTest : public LibraryTest {
  protected:
    void SetUp() override { ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS); }
};

TEST_F(SessionPoolTest, ThreadSessionsTakeTheLowestFreeSlot) {
    auto first = std::make_unique<SessionThread>();
    ASSERT_EQ(first->status(), ZKSUCCESS);
    EXPECT_EQ(first->session()->sessionNumber, 1);
    SessionThread second;
    EXPECT_EQ(second.session()->sessionNumber, 2);
    EXPECT_EQ(sessionBitsOf(ZKISessionNewHandle(second.session())), 2u);

    // The join ensures slot 0 is empty before the third thread starts. Removal lowers lowestFree
    // from 2 to 0, so the next session gets number 1.
    first->end();
    SessionThread third;
    EXPECT_EQ(third.session()->sessionNumber, 1) << "the emptied slot is reused first";
    EXPECT_EQ(sessionBitsOf(ZKISessionNewHandle(third.session())), 1u);
    EXPECT_EQ(sessionBitsOf(ZKISessionNewHandle(currentSession())), 0u);
}

TEST_F(SessionPoolTest, SeventeenthThreadSessionGrowsTheTable) {
    std::vector<std::unique_ptr<SessionThread>> threads;
    // The sixteenth add leaves lowestFree at 16, equal to the capacity; the table grows only on
    // the next add.
    for (int i = 0; i < 16; ++i) threads.push_back(std::make_unique<SessionThread>());
    EXPECT_EQ(pgSessPool->capacity, 16u);
    threads.push_back(std::make_unique<SessionThread>());
    ASSERT_EQ(threads.back()->status(), ZKSUCCESS);
    EXPECT_EQ(threads.back()->session()->sessionNumber, 17);
    EXPECT_EQ(pgSessPool->capacity, 32u);
    EXPECT_EQ(pgSessPool->count, 17u);
    threads.clear();
    EXPECT_EQ(pgSessPool->count, 0u);
}

// Session number 512 would set bit 31 of its handles, the mark of an index's current document.
TEST_F(SessionPoolTest, FiveHundredTwelfthThreadSessionIsRefused) {
    std::vector<SESSION *> added;
    // All these sessions belong to the test thread, yet its lookups still give the main session,
    // which is compared first.
    for (int i = 0; i < 511; ++i) {
        SESSION *session = nullptr;
        ASSERT_EQ(ZKISessionCreate(&session, 0x45005), ZKSUCCESS);
        ASSERT_EQ(ZKISessPoolAddSession(pgSessPool, session), ZKSUCCESS);
        added.push_back(session);
    }
    EXPECT_EQ(added.back()->sessionNumber, 511);
    SESSION *extra = nullptr;
    ASSERT_EQ(ZKISessionCreate(&extra, 0x45005), ZKSUCCESS);
    // The table has 512 slots by now and one is empty, so the refusal comes from the session
    // limit.
    EXPECT_EQ(ZKISessPoolAddSession(pgSessPool, extra), ZKFAIL_OUT_OF_MEMORY);
    EXPECT_EQ(pgSessPool->count, 511u);
    ZKISessionDestroy(&extra);
    for (SESSION *session : added) ASSERT_EQ(ZKISessPoolRemoveSession(pgSessPool, session), 0u);
    // The first add reset the event and removal does not signal it; without this call, a
    // termination waiting for the last thread would never return.
    ZKISessPoolSignalNoThread(pgSessPool);
}

TEST_F(SessionPoolTest, HandleOfAnotherThreadIsInvalidAndRecordedInTheCallersSession) {
    const ZKHANDLE mainHandle = ZKISessionNewHandle(currentSession());
    SessionThread other;
    const ZKHANDLE otherHandle = ZKISessionNewHandle(other.session());
    // Slot 5 is empty.
    const ZKHANDLE emptySlotHandle = (6u << 22) | 1u;

    struct Case {
        ZKHANDLE handle;
        bool callerHasSession;
    };
    // In the last case the main session is found but has another owner, so the handle is invalid
    // even for a caller without a session.
    const Case cases[] = {{mainHandle, true},
                          {mainHandle | 0x80000000u, true},
                          {emptySlotHandle, true},
                          {otherHandle, true},
                          {mainHandle, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.handle << " own session " << c.callerHasSession);
        // Joined before the next case, so each caller reuses the same slot and slot 5 stays empty.
        std::thread([&] {
            if (c.callerHasSession) {
                ASSERT_EQ(_ZKInit(0x45005, ZKINITF_THREAD, 0, nullptr), 0u);
            }
            SESSION *session = nullptr;
            EXPECT_EQ(ZKIEnterCallWithHandle(c.handle, &session), ZKFAIL_INVALID_HANDLE);
            EXPECT_EQ(session, nullptr);
            ZKSTATUS code = 0;
            ZKErrorFetch(&code, nullptr, nullptr);
            EXPECT_EQ(code, c.callerHasSession ? ZKFAIL_INVALID_HANDLE : ZKFAIL_NOT_INIT);
            if (c.callerHasSession) {
                EXPECT_EQ(ZKTerm(ZKTERMF_THREAD), ZKSUCCESS);
            }
        }).join();
    }
    // The owner itself finds its session.
    SESSION *session = nullptr;
    EXPECT_EQ(ZKIEnterCallWithHandle(mainHandle, &session), ZKSUCCESS);
    EXPECT_EQ(session, currentSession());
}

// The counter wraps within its 22 bits instead of spilling into the session number, and skips
// values that open objects still hold.
TEST_F(SessionPoolTest, HandleCounterWrapsAndSkipsHandlesInUse) {
    SessionThread thread;
    SESSION *session = thread.session();
    ZKIOBJLINK database{}, document{}, wrapped{};
    session->handleCounter = 1;
    ASSERT_EQ(ZKISessionAddObject(session, session->databases, &database), (1u << 22) | 1u);
    ASSERT_EQ(ZKISessionAddObject(session, session->documents, &document), (1u << 22) | 2u);

    // The largest 22-bit value. After it the counter wraps, passes 1 and 2, held in two other
    // tables, and gives 3.
    session->handleCounter = 0x3FFFFF;
    EXPECT_EQ(ZKISessionNewHandle(session), (1u << 22) | 0x3FFFFFu);
    EXPECT_EQ(ZKISessionAddObject(session, session->composites, &wrapped), (1u << 22) | 3u);
    EXPECT_EQ(session->handleCounter, 4u);

    // The links are locals that die before the thread ends its session, so they must leave the
    // tables first.
    session->composites.remove(&wrapped);
    session->documents.remove(&document);
    session->databases.remove(&database);
}

}  // namespace
