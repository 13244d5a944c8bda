/*
 * Runs the reader/writer guard with real threads: the main thread registers two readers, a writer
 * thread has to wait for both, and a reader thread then has to wait for the writer. Atomic flags
 * carry each thread's progress across threads. The fixed sleeps only give a wrong step time to
 * show itself; steps that must happen are awaited by polling or by joining the thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "zkmt/zkmt.h"

namespace {

// Waits until `condition` holds; false after 30 seconds, which only a broken guard reaches.
template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) ZKISleep(10);
    return condition();
}

class RWGuardTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(ZKIRWGuardInit(&guard_), ZKSUCCESS); }
    void TearDown() override { ZKIRWGuardClose(&guard_); }
    RWGUARD guard_{};
};

TEST_F(RWGuardTest, WriterWaitsForTheLastReaderThenKeepsReadersOut) {
    ZKIRWGuardWaitToRead(&guard_, ZKI_WAIT_FOREVER);
    ZKIRWGuardWaitToRead(&guard_, ZKI_WAIT_FOREVER);

    std::atomic<bool> writing{false};
    std::atomic<bool> writerMayFinish{false};
    std::thread writer([&] {
        ZKIRWGuardWaitToWrite(&guard_, ZKI_WAIT_FOREVER);
        writing = true;
        eventually([&] { return writerMayFinish.load(); });
        // Cleared before the guard is released, so a reader that still sees true must have
        // registered while the writer held the guard.
        writing = false;
        ZKIRWGuardDoneWriting(&guard_);
    });

    // Several polls of the event pass while the readers hold the guard.
    ZKISleep(300);
    EXPECT_FALSE(writing) << "two readers registered";
    ZKIRWGuardDoneReading(&guard_);
    ZKISleep(300);
    EXPECT_FALSE(writing) << "one reader still registered";
    ZKIRWGuardDoneReading(&guard_);
    ASSERT_TRUE(eventually([&] { return writing.load(); }));

    std::atomic<bool> reading{false};
    std::atomic<bool> readerSawWriter{false};
    std::thread reader([&] {
        ZKIRWGuardWaitToRead(&guard_, ZKI_WAIT_FOREVER);
        readerSawWriter = writing.load();
        reading = true;
        ZKIRWGuardDoneReading(&guard_);
    });
    ZKISleep(300);
    EXPECT_FALSE(reading) << "a reader registered while the writer held the guard";
    writerMayFinish = true;
    writer.join();
    reader.join();
    EXPECT_TRUE(reading);
    EXPECT_FALSE(readerSawWriter);
}

}  // namespace
