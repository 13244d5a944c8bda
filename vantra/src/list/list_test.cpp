/*
 * Drives the list calls on real memory handles and checks both the raw bytes and what the reading
 * calls return. A typical test builds a list through the fixture, changes it or tries a call that
 * must be refused, compares the block with the expected entries and frees it. The fixture compares
 * the number of live handles before and after a test, so a handle left behind fails it. Expected
 * offsets are computed here instead of being taken from the layout code, so a mistake there cannot
 * confirm itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "list/list_build.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace {

using Entries = std::vector<std::string>;
using namespace std::string_literals;

// Copied out with memcpy instead of read through a cast pointer, so neither alignment nor aliasing
// rules matter.
uint16_t wordAt(const void *block, std::size_t offset) {
    uint16_t value;
    std::memcpy(&value, static_cast<const char *>(block) + offset, 2);
    return value;
}

class Lists : public ::testing::Test {
  protected:
    // The baseline is whatever is live now, not zero, so handles that existed before the test do
    // not count against it.
    void SetUp() override { start_ = OSMemLiveHandles(); }
    void TearDown() override { EXPECT_EQ(OSMemLiveHandles(), start_) << "a handle was not freed"; }

    // Gives the caller a handle to free. The checks are EXPECT because gtest's ASSERT macros
    // return without a value and do not compile in a function that returns one.
    VHANDLE build(VBOOL prefix, const Entries &entries) {
        VHANDLE h = 0;
        EXPECT_EQ(ListAllocate(prefix, &h), VNOERROR);
        for (const auto &e : entries)
            EXPECT_EQ(ListAddEntry(h, prefix, e.data(), static_cast<uint16_t>(e.size())), VNOERROR);
        return h;
    }

    // Checks the raw layout word by word, then reads every entry back through ListGetText.
    static void expectList(VHANDLE h, VBOOL prefix, const Entries &entries) {
        const void *p = OSLockObject(h);
        ASSERT_NE(p, nullptr);
        std::size_t start = prefix ? 2 : 0;
        if (prefix) {
            EXPECT_EQ(wordAt(p, 0), VLIST_PREFIX_TYPE);
        }
        EXPECT_EQ(wordAt(p, start), entries.size());
        // Starts at the first entry's bytes and moves past each entry, so it is the read offset
        // inside the loop and the expected total after it. {"ab", "", ""} without a prefix goes 8,
        // 10, 10, 10.
        std::size_t size = start + 2 + 2 * entries.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(wordAt(p, start + 2 + 2 * i), entries[i].size()) << "length " << i;
            EXPECT_EQ(std::string(static_cast<const char *>(p) + size, entries[i].size()),
                      entries[i]);
            size += entries[i].size();
        }
        EXPECT_EQ(ListGetSize(p, prefix), size);
        EXPECT_EQ(ListGetNumEntries(p, prefix), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const char *text = nullptr;
            // Preset so that a call which leaves the length unset cannot pass for one that reports
            // an empty entry.
            uint16_t length = 0xFFFF;
            ASSERT_EQ(ListGetText(p, prefix, static_cast<uint16_t>(i), &text, &length), VNOERROR);
            EXPECT_EQ(std::string(text, length), entries[i]) << "entry " << i;
        }
        OSUnlockObject(h);
    }

    uint32_t start_ = 0;
};

// The s suffix takes the length from the literal, so embedded zero bytes are kept. Through a plain
// const char * this text would end after one byte and the next one would be empty.
const std::string kBinary8 = "\x01\0\0\0\xFF\0\x7F\0"s;
const std::string kBinary18 = "\0\x02\0\0\0\0\0\0\x10\x20\0\0\0\0\0\0\0\x01"s;

TEST_F(Lists, LayoutOfBuiltLists) {
    struct Case {
        const char *name;
        VBOOL prefix;
        Entries entries;
        uint32_t size;
    };
    // The sizes are written as sums: type word if prefixed, count, two bytes per length, then the
    // bytes. The last case is 2 + 2 + 4 + 13, where 13 is 12 characters and 1.
    const Case cases[] = {
        {"empty", VFALSE, {}, 2},
        {"empty with prefix", VTRUE, {}, 4},
        {"zero-length entries", VFALSE, {"ab", "", ""}, 2 + 6 + 2},
        {"binary records", VFALSE, {kBinary8, kBinary18}, 2 + 4 + 26},
        {"texts with prefix", VTRUE, {"CN=Srv/O=Org", "x"}, 2 + 2 + 4 + 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VHANDLE h = build(c.prefix, c.entries);
        EXPECT_EQ(OSMemGetSize(h), c.size);
        expectList(h, c.prefix, c.entries);
        EXPECT_EQ(OSMemFree(h), VNOERROR);
    }
}

TEST_F(Lists, RemoveEntries) {
    const Entries start = {"one", "", "th\0ree"s, "four"};
    struct Case {
        uint16_t remove;
        Entries left;
    };
    // First, middle and last entry. The empty entry at index 1 stays in each case, so a removal
    // must also carry over a length word that has no bytes behind it.
    const Case cases[] = {
        {0, {"", "th\0ree"s, "four"}},
        {2, {"one", "", "four"}},
        {3, {"one", "", "th\0ree"s}},
    };
    for (VBOOL prefix : {VFALSE, VTRUE}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "prefix " << prefix << " remove " << c.remove);
            VHANDLE h = build(prefix, start);
            ASSERT_EQ(ListRemoveEntry(h, prefix, c.remove), VNOERROR);
            expectList(h, prefix, c.left);
            EXPECT_EQ(OSMemFree(h), VNOERROR);
        }
    }
    // Removing the sole entry leaves a valid empty list, just the count word, and the block
    // shrinks to match.
    VHANDLE h = build(VFALSE, {"only"});
    ASSERT_EQ(ListRemoveEntry(h, VFALSE, 0), VNOERROR);
    expectList(h, VFALSE, {});
    EXPECT_EQ(OSMemGetSize(h), 2u);
    EXPECT_EQ(OSMemFree(h), VNOERROR);
}

TEST_F(Lists, OutOfRangeAndBadInputChangeNothing) {
    VHANDLE h = build(VFALSE, {"a", "b"});
    // With two entries, 2 is the first index out of range.
    EXPECT_EQ(ListRemoveEntry(h, VFALSE, 2), VERR_LIST_ENTRY);
    EXPECT_EQ(ListAddEntry(h, VFALSE, nullptr, 3), VERR_BAD_PARAM);
    const void *p = OSLockObject(h);
    const char *text = nullptr;
    EXPECT_EQ(ListGetText(p, VFALSE, 2, &text, nullptr), VERR_LIST_ENTRY);
    EXPECT_EQ(ListGetText(nullptr, VFALSE, 0, &text, nullptr), VERR_BAD_PARAM);
    OSUnlockObject(h);
    expectList(h, VFALSE, {"a", "b"});
    ASSERT_EQ(OSMemFree(h), VNOERROR);

    // The handle was freed just above, so the calls must recognise it as stale.
    EXPECT_EQ(ListAddEntry(h, VFALSE, "x", 1), VERR_INVALID_HANDLE);
    EXPECT_EQ(ListRemoveEntry(h, VFALSE, 0), VERR_INVALID_HANDLE);
    EXPECT_EQ(ListAllocate(VFALSE, nullptr), VERR_BAD_PARAM);

    // A block whose count claims more entries than it holds is refused, not read past its end.
    VHANDLE damaged = 0;
    ASSERT_EQ(OSMemAlloc(0, 4, &damaged), VNOERROR);
    // Five entries need 2 + 10 bytes for the count and lengths alone, but the block has 4.
    uint16_t count = 5;
    std::memcpy(OSLockObject(damaged), &count, 2);
    OSUnlockObject(damaged);
    EXPECT_EQ(ListAddEntry(damaged, VFALSE, "x", 1), VERR_LIST_BAD);
    EXPECT_EQ(ListRemoveEntry(damaged, VFALSE, 0), VERR_LIST_BAD);
    EXPECT_EQ(OSMemGetSize(damaged), 4u);
    EXPECT_EQ(OSMemFree(damaged), VNOERROR);
}

TEST_F(Lists, SizeLimitLeavesListUnchanged) {
    for (VBOOL prefix : {VFALSE, VTRUE}) {
        SCOPED_TRACE(prefix);
        // count + one length (+ prefix) + the entry fill exactly 65535 bytes.
        const std::string big(VLIST_MAX_SIZE - 4 - (prefix ? 2 : 0), 'z');
        VHANDLE h = build(prefix, {big});
        EXPECT_EQ(OSMemGetSize(h), VLIST_MAX_SIZE);
        // Even an empty entry needs two bytes for its length word, so a full list cannot take one.
        EXPECT_EQ(ListAddEntry(h, prefix, "", 0), VERR_LIST_TOO_BIG);
        expectList(h, prefix, {big});

        // Without a prefix, 65535 - 7 leaves room for 65528 bytes, so the text has 65529. That
        // still fits in 16 bits, so the cast below does not shorten it.
        VHANDLE other = build(prefix, {"a"});
        // {"a"} is 5 bytes (+ prefix); one byte more than would fit.
        const std::string tooBig(VLIST_MAX_SIZE - (5 + 2) - (prefix ? 2 : 0) + 1, 'y');
        EXPECT_EQ(ListAddEntry(other, prefix, tooBig.data(), static_cast<uint16_t>(tooBig.size())),
                  VERR_LIST_TOO_BIG);
        expectList(other, prefix, {"a"});
        EXPECT_EQ(OSMemFree(h), VNOERROR);
        EXPECT_EQ(OSMemFree(other), VNOERROR);
    }
}

// An entry copied from the list itself survives the block moving while it grows.
TEST_F(Lists, AppendEntryTakenFromTheSameList) {
    const std::string first(300, 'q');
    VHANDLE h = build(VFALSE, {first});
    for (int i = 0; i < 20; ++i) {
        const char *text = nullptr;
        uint16_t length = 0;
        // Fetched again in each round: an append may move the block, and its new length word
        // pushes the entry bytes two further on. The list grows from 304 to 6344 bytes, which
        // gives the block reason to move.
        ASSERT_EQ(ListGetText(OSLockObject(h), VFALSE, 0, &text, &length), VNOERROR);
        ASSERT_EQ(ListAddEntry(h, VFALSE, text, length), VNOERROR);
        OSUnlockObject(h);
    }
    std::vector<std::string> entries;
    ASSERT_EQ(vantra::listHandleToStrings(h, false, entries), VNOERROR);
    // The original entry and its 20 copies.
    EXPECT_EQ(entries, Entries(21, first));
    EXPECT_EQ(OSMemFree(h), VNOERROR);
}

TEST_F(Lists, BytesAfterTheListStayBehindIt) {
    VHANDLE h = build(VFALSE, {"a"});
    // The list {"a"} takes 5 bytes; the other 4 are spare room behind it for the marker.
    ASSERT_EQ(OSMemRealloc(h, 5 + 4), VNOERROR);
    std::memcpy(static_cast<char *>(OSLockObject(h)) + 5, "TAIL", 4);
    OSUnlockObject(h);

    ASSERT_EQ(ListAddEntry(h, VFALSE, "bcd", 3), VNOERROR);
    ASSERT_EQ(ListRemoveEntry(h, VFALSE, 0), VNOERROR);
    const char *p = static_cast<const char *>(OSLockObject(h));
    // Adding "bcd" makes the list 5 + 2 + 3 = 10 bytes, and removing "a" takes away 2 + 1, leaving
    // 7. With the four marker bytes the block is 11.
    ASSERT_EQ(ListGetSize(p, VFALSE), 7u);
    EXPECT_EQ(std::string(p + 7, 4), "TAIL");
    EXPECT_EQ(OSMemGetSize(h), 11u);
    OSUnlockObject(h);
    EXPECT_EQ(OSMemFree(h), VNOERROR);
}

TEST_F(Lists, ThreadsAppendingToOneListLoseNothing) {
    VHANDLE h = build(VFALSE, {});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([h] {
            // Results are not checked here, since a failed or lost append shows up in the final
            // count. The full list is 2 + 2000 * 6 = 12002 bytes, well below the size limit, and
            // equal entries make the order of the threads irrelevant.
            for (int i = 0; i < 500; ++i) ListAddEntry(h, VFALSE, "abcd", 4);
        });
    for (auto &thread : threads) thread.join();
    std::vector<std::string> entries;
    ASSERT_EQ(vantra::listHandleToStrings(h, false, entries), VNOERROR);
    EXPECT_EQ(entries, Entries(2000, "abcd"));
    EXPECT_EQ(OSMemFree(h), VNOERROR);
}

TEST_F(Lists, BuildersRoundTripAndRefuseBadInput) {
    const Entries entries = {"Srv1", "", kBinary18};
    for (bool prefix : {false, true}) {
        VHANDLE h = 0;
        ASSERT_EQ(vantra::listFromStrings(entries, prefix, &h), VNOERROR);
        expectList(h, prefix, entries);
        std::vector<std::string> back;
        ASSERT_EQ(vantra::listHandleToStrings(h, prefix, back), VNOERROR);
        EXPECT_EQ(back, entries);

        // The same bytes cut short are refused and leave the output alone.
        const void *p = OSLockObject(h);
        std::vector<std::string> cut = {"keep"};
        EXPECT_EQ(vantra::listToStrings(p, ListGetSize(p, prefix) - 1, prefix, cut), VERR_LIST_BAD);
        EXPECT_EQ(cut, Entries{"keep"});
        OSUnlockObject(h);
        EXPECT_EQ(OSMemFree(h), VNOERROR);
    }
    // Starts non-zero so that the final check proves the failed call cleared it. Each text fits a
    // 16-bit length by itself; only their sum of 70000 is over the limit.
    VHANDLE h = 0xBEEF;
    EXPECT_EQ(
        vantra::listFromStrings({std::string(40000, 'a'), std::string(30000, 'b')}, false, &h),
        VERR_LIST_TOO_BIG);
    EXPECT_EQ(h, 0);
}

}  // namespace
