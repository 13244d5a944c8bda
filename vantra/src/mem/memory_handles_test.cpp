/*
 * Exercises the memory handle calls on the one table that the whole process shares, from single
 * blocks through a full table to several threads at once. The fixture notes the live count before
 * a test and compares it afterwards, so a test has to free whatever it allocates. The last two
 * tests start threads: in one, each thread keeps to its own blocks and checks their fill pattern;
 * in the other, the test thread replaces blocks while the rest lock and unlock them. Worker
 * threads only count mismatches, and the test thread checks those counts after joining them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "mem/mem_internal.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace {

// Every test must leave as many live handles as it found.
class MemoryHandles : public ::testing::Test {
  protected:
    // A baseline rather than an assumed zero: the table belongs to the process, so handles may be
    // live before the test begins.
    void SetUp() override { start_ = OSMemLiveHandles(); }
    // Runs even when an ASSERT has ended the test body early, so handles still held at that point
    // are reported here as a further failure.
    void TearDown() override { EXPECT_EQ(OSMemLiveHandles(), start_) << "a handle was not freed"; }
    uint32_t start_ = 0;
};

// With n == 0 this is true and p is not read, which the realloc test relies on when a shrunken
// block has no new bytes to check.
bool allZero(const unsigned char *p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

TEST_F(MemoryHandles, LifecycleWithNestedLocks) {
    VHANDLE h = 0;
    ASSERT_EQ(OSMemAlloc(VMEMTYPE_COMPILED_FORMULA, 64, &h), VNOERROR);
    EXPECT_NE(h, 0);
    EXPECT_EQ(OSMemLiveHandles(), start_ + 1);
    EXPECT_EQ(OSMemGetSize(h), 64u);
    EXPECT_EQ(vantra::memType(h), VMEMTYPE_COMPILED_FORMULA);

    auto *first = static_cast<unsigned char *>(OSLockObject(h));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(allZero(first, 64));
    std::memset(first, 0x5A, 64);
    EXPECT_EQ(OSLockObject(h), first);  // a second lock gives the same address
    EXPECT_TRUE(OSUnlockObject(h));
    EXPECT_TRUE(OSUnlockObject(h));
    // Two locks took the count to 2 and two unlocks brought it back to 0. At 0 OSUnlockObject()
    // refuses instead of wrapping round to UINT32_MAX.
    EXPECT_FALSE(OSUnlockObject(h));  // no lock left to release

    // The address stays valid and unchanged while unlocked, whatever else is allocated.
    VHANDLE other = 0;
    ASSERT_EQ(OSMemAlloc(0, 4096, &other), VNOERROR);
    // Read with the lock count at 0: the count decides neither where a block lies nor how long it
    // lives. Only OSMemRealloc() moves a block.
    EXPECT_EQ(first[63], 0x5A);
    EXPECT_EQ(OSLockObject(h), first);
    EXPECT_TRUE(OSUnlockObject(h));

    EXPECT_EQ(OSMemFree(other), VNOERROR);
    EXPECT_EQ(OSMemFree(h), VNOERROR);
}

TEST_F(MemoryHandles, FreedAndUnknownHandlesAreRefused) {
    VHANDLE h = 0;
    ASSERT_EQ(OSMemAlloc(0, 8, &h), VNOERROR);
    ASSERT_NE(OSLockObject(h), nullptr);  // freeing a locked block is allowed
    ASSERT_EQ(OSMemFree(h), VNOERROR);

    // The two handles fail in find() for different reasons: h because its data pointer is null
    // again, 0 because it is refused by value. Nothing is allocated between the free and these
    // calls, so h cannot have been given out again.
    for (VHANDLE bad : {h, VHANDLE{0}}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(OSMemFree(bad), VERR_INVALID_HANDLE);
        EXPECT_EQ(OSMemRealloc(bad, 16), VERR_INVALID_HANDLE);
        EXPECT_EQ(OSLockObject(bad), nullptr);
        EXPECT_FALSE(OSUnlockObject(bad));
        EXPECT_EQ(OSMemGetSize(bad), 0u);
        EXPECT_EQ(vantra::memSerial(bad), 0u);
    }
    // Refused before memAllocAt() runs, so no handle is taken that the caller could not learn of.
    EXPECT_EQ(OSMemAlloc(0, 8, nullptr), VERR_BAD_PARAM);
}

TEST_F(MemoryHandles, FreedNumberIsNotReusedAtOnce) {
    VHANDLE a = 0, b = 0;
    ASSERT_EQ(OSMemAlloc(0, 8, &a), VNOERROR);
    // Must be read before the free, which sets the block's serial to 0.
    uint64_t serialA = vantra::memSerial(a);
    ASSERT_EQ(OSMemFree(a), VNOERROR);
    ASSERT_EQ(OSMemAlloc(0, 8, &b), VNOERROR);
    // If the ring held 7, 8, 9, then a is 7; freeing it leaves 8, 9, 7, so b is 8.
    EXPECT_NE(b, a);
    EXPECT_EQ(OSLockObject(a), nullptr);  // the stale handle still finds nothing
    EXPECT_NE(vantra::memSerial(b), serialA);
    EXPECT_EQ(OSMemFree(b), VNOERROR);
}

TEST_F(MemoryHandles, AllocationWithItsAddressIsAnOrdinaryBlock) {
    VHANDLE h = 0;
    unsigned char *address = nullptr;
    ASSERT_EQ(vantra::memAllocAt(0x0B01, 24, h, address), VNOERROR);
    // Locking changes only the count and returns the stored pointer, so it must match the address
    // handed out at allocation.
    EXPECT_EQ(OSLockObject(h), address);
    EXPECT_TRUE(OSUnlockObject(h));
    EXPECT_FALSE(OSUnlockObject(h));  // the block was given unlocked
    EXPECT_EQ(OSMemGetSize(h), 24u);
    EXPECT_EQ(vantra::memType(h), 0x0B01);
    EXPECT_EQ(std::count(address, address + 24, 0), 24);
    EXPECT_EQ(OSMemFree(h), VNOERROR);
}

TEST_F(MemoryHandles, ReallocKeepsContentsAndZeroesGrowth) {
    VHANDLE h = 0;
    // Size 0 is kept as the size, but roomFor() gives the block a capacity of 1, so it has memory
    // of its own.
    ASSERT_EQ(OSMemAlloc(0, 0, &h), VNOERROR);
    EXPECT_NE(OSLockObject(h), nullptr);  // an empty block still has an address
    OSUnlockObject(h);

    struct Step {
        uint32_t size;
    };
    // Grow, shrink (stale bytes must not come back), grow far past the spare room.
    const Step steps[] = {{100}, {10}, {50}, {100000}, {3}};
    // Traced from capacity 1: 100 allocates exactly 100, since half as much again is too little;
    // 10 and 50 fit in that; 100000 exceeds the grown 150 and is allocated exactly; 3 fits again.
    uint32_t filled = 0;  // bytes holding the pattern i & 0xFF
    for (const Step &step : steps) {
        SCOPED_TRACE(step.size);
        ASSERT_EQ(OSMemRealloc(h, step.size), VNOERROR);
        EXPECT_EQ(OSMemGetSize(h), step.size);
        auto *p = static_cast<unsigned char *>(OSLockObject(h));
        // Only bytes inside both the old and the new size survive. Going from 10 to 50 keeps 10,
        // and bytes 10 to 49 must read zero although they held the pattern when the size was 100.
        uint32_t kept = std::min(filled, step.size);
        for (uint32_t i = 0; i < kept; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i)) << i;
        EXPECT_TRUE(allZero(p + kept, step.size - kept));
        // Fills the block to its end, so that a later shrink leaves nonzero bytes behind in the
        // spare room for the next growth to clear.
        for (uint32_t i = 0; i < step.size; ++i) p[i] = static_cast<unsigned char>(i);
        filled = step.size;
        OSUnlockObject(h);
    }

    // Shrinking never moves a block.
    void *before = OSLockObject(h);
    // Done while the block is locked: OSMemRealloc() leaves the lock count alone, so the locks
    // taken before and after it both need an unlock.
    ASSERT_EQ(OSMemRealloc(h, 1), VNOERROR);
    EXPECT_EQ(OSLockObject(h), before);
    OSUnlockObject(h);
    OSUnlockObject(h);
    EXPECT_EQ(OSMemFree(h), VNOERROR);
}

TEST_F(MemoryHandles, ExhaustionIsReportedAndRecovers) {
    std::vector<VHANDLE> held;
    VSTATUS status = VNOERROR;
    while (true) {
        // Starts nonzero so that the check below proves a failed allocation sets the handle to 0.
        VHANDLE h = 0xBEEF;
        status = OSMemAlloc(0, 1, &h);
        if (status != VNOERROR) {
            EXPECT_EQ(h, 0);
            break;
        }
        held.push_back(h);
        // Ends the loop if the table ever hands out more numbers than it has.
        ASSERT_LE(held.size(), 65535u);
    }
    EXPECT_EQ(status, VERR_HANDLES_FULL);
    // Handles that were live before the test take up numbers too, so the two together make up the
    // full 1 to 65535.
    EXPECT_EQ(held.size() + start_, 65535u);
    EXPECT_EQ(std::set<VHANDLE>(held.begin(), held.end()).size(), held.size());
    for (VHANDLE h : held) ASSERT_EQ(OSMemFree(h), VNOERROR);
    VHANDLE again = 0;
    ASSERT_EQ(OSMemAlloc(0, 1, &again), VNOERROR);
    EXPECT_EQ(OSMemFree(again), VNOERROR);
}

// Several threads allocate, fill, grow, check and free blocks at once; a block that another
// thread's handle reached, or a handle given out twice, shows up as a wrong pattern.
TEST_F(MemoryHandles, ThreadsShareTheTableSafely) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    std::vector<std::thread> threads;
    // One element per thread, sized before any thread starts: each thread writes only its own, so
    // plain ints are enough.
    std::vector<int> failures(kThreads, 0);
    for (int id = 0; id < kThreads; ++id) {
        threads.emplace_back([id, &failures] {
            // Seeded by thread number, so a thread draws the same numbers on every run; only the
            // interleaving differs.
            std::mt19937 random(static_cast<unsigned>(id));
            std::vector<std::pair<VHANDLE, unsigned char>> mine;
            // A null address skips the loop and counts as one failure; a wrong pattern also counts
            // once, however many bytes differ. Only the owning thread resizes or frees h, so
            // address and size belong together.
            auto check = [&](VHANDLE h, unsigned char mark) {
                auto *p = static_cast<unsigned char *>(OSLockObject(h));
                uint32_t size = OSMemGetSize(h);
                for (uint32_t i = 0; p != nullptr && i < size; ++i)
                    if (p[i] != mark) {
                        ++failures[id];
                        break;
                    }
                if (p == nullptr) ++failures[id];
                OSUnlockObject(h);
            };
            for (int round = 0; round < kRounds; ++round) {
                // Below 40 blocks, about two rounds in three allocate. At 40 the round always
                // works on an existing block, and with none held a draw divisible by 3 does
                // nothing.
                if (mine.size() < 40 && random() % 3 != 0) {
                    VHANDLE h = 0;
                    uint32_t size = 1 + random() % 300;
                    if (OSMemAlloc(0, size, &h) != VNOERROR) {
                        ++failures[id];
                        continue;
                    }
                    // Keeps the low eight bits: thread 7 in round 100 gives 317, stored as 61.
                    auto mark = static_cast<unsigned char>(id * 31 + round);
                    std::memset(OSLockObject(h), mark, size);
                    OSUnlockObject(h);
                    mine.emplace_back(h, mark);
                } else if (!mine.empty()) {
                    std::size_t pick = random() % mine.size();
                    auto [h, mark] = mine[pick];
                    check(h, mark);
                    if (random() % 2 == 0) {
                        // Grow and refill, so that moving blocks are exercised too.
                        uint32_t size = OSMemGetSize(h) + 200;
                        if (OSMemRealloc(h, size) != VNOERROR) ++failures[id];
                        // The bytes added by growth are zero, so the whole block is marked again
                        // or the next check would fail. Not every growth moves it: a 300-byte
                        // block gets room for 500, 750 and 1125, and the fourth growth, to 1100,
                        // stays in place.
                        std::memset(OSLockObject(h), mark, size);
                        OSUnlockObject(h);
                    } else {
                        if (OSMemFree(h) != VNOERROR) ++failures[id];
                        mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(pick));
                    }
                }
            }
            for (auto [h, mark] : mine) {
                check(h, mark);
                if (OSMemFree(h) != VNOERROR) ++failures[id];
            }
        });
    }
    for (auto &thread : threads) thread.join();
    for (int id = 0; id < kThreads; ++id) EXPECT_EQ(failures[id], 0) << "thread " << id;
}

// Locking and unlocking take no mutex. Blocks freed and made again on one thread while others
// lock and unlock them give those others null or the block's own address, and leave the table
// whole: afterwards every lock count is its owner's.
TEST_F(MemoryHandles, LocksOfBlocksFreedOnAnotherThreadGiveNullOrTheBlock) {
    constexpr int kBlocks = 8, kRounds = 2000;  // fewer than the handle numbers: none reused
    std::vector<std::atomic<VHANDLE>> handles(kBlocks);
    // One entry for every 16-bit value, so a handle is its own index. As no number comes up twice
    // here, an entry is written once and a locker has just one right answer to compare with.
    std::vector<std::atomic<unsigned char *>> addressOf(0x10000);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    auto make = [&](int i) {
        VHANDLE h = 0;
        unsigned char *p = nullptr;
        ASSERT_EQ(vantra::memAllocAt(0, 64, h, p), VNOERROR);
        // Stored before the handle: a locker that loads h from handles must already find its
        // address here, or a correct lock would count as wrong.
        addressOf[h].store(p);
        handles[i].store(h);
    };
    for (int i = 0; i < kBlocks; ++i) make(i);
    std::vector<std::thread> lockers;
    for (int t = 0; t < 3; ++t)
        lockers.emplace_back([&] {
            while (!done.load())
                for (int i = 0; i < kBlocks; ++i) {
                    const VHANDLE h = handles[i].load();
                    void *p = OSLockObject(h);
                    // The pointer is compared but never read through, because the test thread may
                    // free the block at any moment.
                    if (p != nullptr && p != addressOf[h].load()) ++wrong;
                    OSUnlockObject(h);
                }
        });
    for (int round = 0; round < kRounds; ++round) {
        const int i = round % kBlocks;
        // Until make() stores the new handle, handles[i] still names the freed block. Lockers that
        // load it in this gap get null, which is allowed.
        ASSERT_EQ(OSMemFree(handles[i].load()), VNOERROR);
        make(i);
    }
    done.store(true);
    // Joined before the counts are examined, since a running locker could change them between two
    // checks.
    for (std::thread &locker : lockers) locker.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int i = 0; i < kBlocks; ++i) {
        const VHANDLE h = handles[i].load();
        // Ends at the first refusal, with the count at 0, so the single lock and unlock below
        // start from a known state.
        while (OSUnlockObject(h)) {
        }
        EXPECT_EQ(OSLockObject(h), addressOf[h].load());
        EXPECT_TRUE(OSUnlockObject(h));
        EXPECT_FALSE(OSUnlockObject(h));
        EXPECT_EQ(OSMemFree(h), VNOERROR);
    }
}

}  // namespace
