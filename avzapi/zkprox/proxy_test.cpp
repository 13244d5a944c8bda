/*
 * Exercises the copies that the proxy calls make of canonical and host records, the pool of caches
 * behind them, and the conversions of single values and lists. Tests built on ProxyTest start the
 * library first, so the calling thread has a session and with it a cache; the plain tests run
 * without that step. The copy tests follow one cycle: ask for a copy, change it, give it back with
 * or without the write-back flag, then look at the source bytes. Expected bytes are spelled out in
 * canonical order, least significant first, so they don't depend on the order of the host.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "vantra/vods.h"
#include "zkprox/proxy.h"
#include "zksess/library_fixture.h"

namespace {

using zkapi_test::LibraryTest;

// A canonical text record: signature, length, font id, least significant byte first.
void putCanonicalText(unsigned char *at, uint16_t signature, uint16_t length, uint32_t font) {
    // Built byte by byte with shifts, so the record is the same on any host: signature 0xFF85
    // becomes 0x85, 0xFF. The memcpy lets `at` have any alignment.
    const unsigned char bytes[8] = {
        static_cast<unsigned char>(signature),  static_cast<unsigned char>(signature >> 8),
        static_cast<unsigned char>(length),     static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(font),       static_cast<unsigned char>(font >> 8),
        static_cast<unsigned char>(font >> 16), static_cast<unsigned char>(font >> 24)};
    std::memcpy(at, bytes, sizeof bytes);
}

class ProxyTest : public LibraryTest {
  protected:
    // The fatal assertion matters here: when SetUp fails fatally, the test body is not run, so no
    // test works without a session.
    void SetUp() override { ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS); }
};

// Follows one source through two cycles, first with write-back and then without. Asking again
// while a copy is out must return the same pointer.
TEST_F(ProxyTest, OneSourceHasOneCopyUntilItIsGivenBack) {
    alignas(8) unsigned char canonical[16] = {};
    unsigned char *source = canonical + 1;  // canonical data need not be aligned
    putCanonicalText(source, 0xFF85, 24, 0x0A000001);

    auto *copy = static_cast<VCDTEXT *>(_ZKI_CanonToHost(source, ODS_CDTEXT, sizeof(VCDTEXT)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->signature, 0xFF85);
    EXPECT_EQ(copy->length, 24);
    EXPECT_EQ(copy->fontId, 0x0A000001u);
    EXPECT_EQ(_ZKI_CanonToHost(source, ODS_CDTEXT, sizeof(VCDTEXT)), copy);

    // The two bytes of 0x1234 differ, so the checks of source[2] and source[3] also prove the byte
    // order of the write-back.
    copy->length = 0x1234;
    EXPECT_EQ(_ZKI_BackToCanon(copy, 1), source);
    EXPECT_EQ(source[2], 0x34);
    EXPECT_EQ(source[3], 0x12);
    EXPECT_EQ(_ZKI_BackToCanon(copy, 1), nullptr) << "a copy is given back once";

    // The new copy must be read from the source again, so it shows the length that the first one
    // wrote back.
    auto *fresh = static_cast<VCDTEXT *>(_ZKI_CanonToHost(source, ODS_CDTEXT, sizeof(VCDTEXT)));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->length, 0x1234);
    // Written back, this would turn source[2] into 1; the check below expects the 0x34 of the
    // earlier write-back.
    fresh->length = 1;
    EXPECT_EQ(_ZKI_BackToCanon(fresh, 0), source);
    EXPECT_EQ(source[2], 0x34) << "without the flag nothing is written back";
}

TEST_F(ProxyTest, UnknownCopiesAndTypesGiveNull) {
    unsigned char canonical[8] = {};
    // An address that neither direction handed out as a copy, so both give-back calls must miss.
    int notACopy = 0;
    EXPECT_EQ(_ZKI_BackToCanon(&notACopy, 1), nullptr);
    EXPECT_EQ(_ZKI_BackToHost(&notACopy, 1), nullptr);
    EXPECT_EQ(_ZKI_CanonToHost(canonical, 9999, 64), nullptr);
    VCDTEXT host{};
    // The canonical record takes 8 bytes, so 7 is one byte short.
    EXPECT_EQ(_ZKI_HostToCanon(&host, ODS_CDTEXT, 7), nullptr) << "smaller than the canonical form";
}

// Each source holds its own index as font id, so a copy that was lost or mixed up while the tables
// grew shows in the second loop.
TEST_F(ProxyTest, TablesGrowPast256AndKeepEveryCopy) {
    constexpr int kCopies = 600;
    std::vector<unsigned char> canonical(kCopies * 8);
    std::vector<void *> copies;
    // The vector is sized once and never grows, so the source addresses stay valid as lookup keys.
    for (int i = 0; i < kCopies; ++i) {
        putCanonicalText(&canonical[i * 8], static_cast<uint16_t>(i), 8, static_cast<uint32_t>(i));
        copies.push_back(_ZKI_CanonToHost(&canonical[i * 8], ODS_CDTEXT, sizeof(VCDTEXT)));
        ASSERT_NE(copies.back(), nullptr) << i;
    }
    for (int i = 0; i < kCopies; ++i) {
        EXPECT_EQ(_ZKI_CanonToHost(&canonical[i * 8], ODS_CDTEXT, sizeof(VCDTEXT)), copies[i]);
        EXPECT_EQ(static_cast<VCDTEXT *>(copies[i])->fontId, static_cast<uint32_t>(i));
    }
    // Given back in the reverse order of creation, so that releasing does not depend on the oldest
    // copy going first.
    for (int i = kCopies - 1; i >= 0; --i)
        EXPECT_EQ(_ZKI_BackToCanon(copies[i], 0), &canonical[i * 8]) << i;
}

// Releases the first of two copies and then asks for the second again: the search has to go on
// past the freed entry.
TEST_F(ProxyTest, AGapLeftByAReleasedCopyDoesNotHideLaterCopies) {
    unsigned char canonical[3][8] = {};
    void *first = _ZKI_CanonToHost(canonical[0], ODS_CDTEXT, sizeof(VCDTEXT));
    void *second = _ZKI_CanonToHost(canonical[1], ODS_CDTEXT, sizeof(VCDTEXT));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(_ZKI_BackToCanon(first, 0), canonical[0]);
    // Two copies of one source would let one routine's write-back undo another's changes.
    EXPECT_EQ(_ZKI_CanonToHost(canonical[1], ODS_CDTEXT, sizeof(VCDTEXT)), second);
    // A new copy made after the release must not take over the entry still in use by `second`.
    void *third = _ZKI_CanonToHost(canonical[2], ODS_CDTEXT, sizeof(VCDTEXT));
    EXPECT_NE(third, second);
}

// The opposite direction: the host structure is the source and the 8 canonical bytes are the copy.
TEST_F(ProxyTest, HostStructuresGoToCanonicalFormAndBack) {
    VCDTEXT host{0xFF85, 16, 0x01020304};
    auto *canonical = static_cast<unsigned char *>(_ZKI_HostToCanon(&host, ODS_CDTEXT, 8));
    ASSERT_NE(canonical, nullptr);
    // 0xFF85 gives 0x85, 0xFF; length 16 gives 16, 0; font id 0x01020304 gives 4, 3, 2, 1.
    const unsigned char expected[8] = {0x85, 0xFF, 16, 0, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(canonical, expected, 8), 0);
    EXPECT_EQ(_ZKI_HostToCanon(&host, ODS_CDTEXT, 8), canonical);
    // Byte 2 is the low byte of the length and byte 3 is still 0, so the host reads 99 after the
    // write-back.
    canonical[2] = 99;
    EXPECT_EQ(_ZKI_BackToHost(canonical, 1), &host);
    EXPECT_EQ(host.length, 99);
}

// Holds one copy in each direction at once, as a collection has to deal with both.
TEST_F(ProxyTest, GarbageCollectionWritesBackOrDiscards) {
    unsigned char canonical[8] = {};
    VCDTEXT host{1, 2, 3};
    auto *hostCopy = static_cast<VCDTEXT *>(_ZKI_CanonToHost(canonical, ODS_CDTEXT, 8));
    auto *canonicalCopy = static_cast<unsigned char *>(_ZKI_HostToCanon(&host, ODS_CDTEXT, 8));
    ASSERT_NE(hostCopy, nullptr);
    ASSERT_NE(canonicalCopy, nullptr);
    // The font id starts at byte 4, so its lowest byte, 0x0D, must arrive in canonical[4].
    hostCopy->fontId = 0x0A0B0C0D;
    // Replaces the low byte of signature 1 while the high byte stays 0, which makes host.signature
    // 7.
    canonicalCopy[0] = 7;
    _ZKI_GarbageCollectODS(1);
    EXPECT_EQ(canonical[4], 0x0D);
    EXPECT_EQ(host.signature, 7);
    // Only the pointer value is used here, as a key that must no longer be found; the collected
    // copy itself is not read.
    EXPECT_EQ(_ZKI_BackToCanon(hostCopy, 0), nullptr) << "every copy was given back";

    hostCopy = static_cast<VCDTEXT *>(_ZKI_CanonToHost(canonical, ODS_CDTEXT, 8));
    ASSERT_NE(hostCopy, nullptr);
    // Written back, this would clear canonical[4], so the 0x0D that remains proves the discard.
    hostCopy->fontId = 0;
    _ZKI_GarbageCollectODS(0);
    EXPECT_EQ(canonical[4], 0x0D) << "discarded copies are not written back";
    EXPECT_EQ(_ZKI_BackToCanon(hostCopy, 0), nullptr);
}

// Both threads ask for the same source. The cache is found by thread id, so each gets its own
// copy, and neither can give back the other's.
TEST_F(ProxyTest, EachThreadHasItsOwnCopies) {
    unsigned char canonical[8] = {};
    void *mine = _ZKI_CanonToHost(canonical, ODS_CDTEXT, 8);
    void *theirs = nullptr;
    // Starts as a non-null address, so the null expected after the join can only come from the
    // call in the thread.
    void *withoutSession = &theirs;
    std::thread([&] {
        withoutSession = _ZKI_CanonToHost(canonical, ODS_CDTEXT, 8);
        // A fatal assertion inside the lambda leaves only the lambda; `theirs` then stays null and
        // the check after the join reports it.
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, ZKINITF_THREAD, 0, nullptr), ZKSUCCESS);
        theirs = _ZKI_CanonToHost(canonical, ODS_CDTEXT, 8);
        EXPECT_EQ(_ZKI_BackToCanon(mine, 0), nullptr) << "another thread's copy is not found";
        ZKTerm(ZKTERMF_THREAD);  // collects the thread's copies
    }).join();
    EXPECT_EQ(withoutSession, nullptr);
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    // The other thread's failed attempt and its ZKTerm must have left this thread's copy in place.
    EXPECT_EQ(_ZKI_BackToCanon(mine, 0), canonical);
}

// Calls the pool directly with a hand-made session, to reach slots and owners that the fixture's
// own session does not give.
TEST_F(ProxyTest, PoolSlotsAreCheckedAndGrow) {
    SESSION *own = currentSession();
    EXPECT_EQ(ZKIProxyPoolInitCache(own), ZKFAIL_PROGRAM) << "the slot holds a cache";

    SESSION far;  // a session numbered beyond the first 16 slots, of this thread
    far.sessionNumber = 40;
    // An owner other than the calling thread, so the lookup below must pass over this cache and
    // still find the one in slot 0.
    far.owningThread = own->owningThread + 1000;
    // Slot 40 may lie beyond the array at this point; the close tests the capacity before it reads
    // the slot.
    EXPECT_EQ(ZKIProxyPoolCloseCache(&far), ZKFAIL_PROGRAM) << "no cache in that slot";
    ASSERT_EQ(ZKIProxyPoolInitCache(&far), ZKSUCCESS);
    // Slot 40 needs at least 41 slots; growing from 16 in steps of 8 gives 48.
    EXPECT_GE(gProxyPool.capacity, 41u);
    EXPECT_EQ(gProxyPool.capacity % 8, 0u);
    EXPECT_EQ(ZKIProxyPoolGetCurrentCache(), gProxyPool.caches[0]) << "the caller's own cache";

    // Same slot but another owner: the refused close must leave the cache there, which the
    // successful close of `far` then proves.
    SESSION impostor = far;
    impostor.owningThread = own->owningThread + 2000;
    EXPECT_EQ(ZKIProxyPoolCloseCache(&impostor), ZKFAIL_PROGRAM) << "owned by another thread";
    EXPECT_EQ(ZKIProxyPoolCloseCache(&far), ZKSUCCESS);
    // The array can still be read because the caller's own cache keeps the count above zero;
    // closing the last cache would free it.
    EXPECT_EQ(gProxyPool.caches[40], nullptr);
}

// Without a cache for the calling thread, each of these calls must give null, and the collection
// must simply return.
TEST(ProxyWithoutLibrary, NoCacheNoCopies) {
    unsigned char canonical[8] = {};
    EXPECT_EQ(ZKIProxyPoolGetCurrentCache(), nullptr);
    EXPECT_EQ(_ZKI_CanonToHost(canonical, ODS_CDTEXT, 8), nullptr);
    EXPECT_EQ(_ZKI_DerefPtrAs(canonical, 4), nullptr);
    _ZKI_GarbageCollectODS(1);
}

// Values are cut toward zero to a 64-bit integer, then to the low bits of the width: 300.7 becomes
// 300, which is 0x12C, and one byte keeps 0x2C, or 44. Likewise 65536 leaves 0 in two bytes, and
// -1.9 becomes -1, all bits set. NaN gives 0.
TEST(AssignAs, StoresEachWidthAtAnyAlignment) {
    const struct {
        double value;
        uint32_t size;
        uint64_t expected;
    } cases[] = {
        {65535.0, 2, 0xFFFF},   {65536.0, 2, 0},
        {-1.9, 2, 0xFFFF},      {300.7, 1, 44},
        {-1.0, 4, 0xFFFFFFFF},  {4294967295.0, 4, 0xFFFFFFFF},
        {123456.99, 4, 123456}, {std::numeric_limits<double>::quiet_NaN(), 4, 0},
    };
    for (const auto &c : cases) {
        alignas(8) unsigned char buffer[16];
        // The 0xEE filling marks untouched bytes; those just before and after the field are
        // checked below.
        std::memset(buffer, 0xEE, sizeof buffer);
        _ZKI_AssignAs(buffer + 1, c.value, c.size);
        // The field is read back at its own width into a wider number, so the comparison does not
        // depend on the host's byte order.
        uint64_t stored = 0;
        if (c.size == 1) stored = buffer[1];
        if (c.size == 2) {
            uint16_t v;
            std::memcpy(&v, buffer + 1, 2);
            stored = v;
        }
        if (c.size == 4) {
            uint32_t v;
            std::memcpy(&v, buffer + 1, 4);
            stored = v;
        }
        EXPECT_EQ(stored, c.expected) << c.value << " size " << c.size;
        EXPECT_EQ(buffer[0], 0xEE);
        EXPECT_EQ(buffer[1 + c.size], 0xEE) << "nothing beyond the width is written";
    }
    alignas(8) unsigned char buffer[16] = {};
    // Width 8 stores the double itself, not a truncated integer, so the fraction of 2.5 survives.
    _ZKI_AssignAs(buffer + 3, 2.5, 8);
    double read = 0;
    std::memcpy(&read, buffer + 3, 8);
    EXPECT_EQ(read, 2.5);
    std::memset(buffer, 0xEE, sizeof buffer);
    _ZKI_AssignAs(buffer, 1.0, 3);
    EXPECT_EQ(buffer[0], 0xEE) << "other sizes store nothing";
}

// The source addresses are odd on purpose: the call copies the bytes into the cache's scratch
// area, and its result is aligned for a double.
TEST_F(ProxyTest, DerefGivesAnAlignedViewOfUpTo64Bytes) {
    alignas(8) unsigned char buffer[80];
    for (int i = 0; i < 80; ++i) buffer[i] = static_cast<unsigned char>(i);
    auto *view = static_cast<unsigned char *>(_ZKI_DerefPtrAs(buffer + 3, 8));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(view) % alignof(double), 0u);
    EXPECT_EQ(std::memcmp(view, buffer + 3, 8), 0);
    // Each call that succeeds reuses the same scratch area, so `view` no longer shows the earlier
    // 8 bytes after this line.
    EXPECT_NE(_ZKI_DerefPtrAs(buffer + 1, 64), nullptr);
    // One byte over the limit is refused before anything is copied.
    EXPECT_EQ(_ZKI_DerefPtrAs(buffer + 1, 65), nullptr);
}

TEST(TextListCanonToHost, TurnsCountAndLengthsToHostOrder) {
    // Two entries of 3 and 0x102 bytes, canonical header.
    unsigned char list[6] = {2, 0, 3, 0, 0x02, 0x01};
    ASSERT_TRUE(ZKI_TextListCanonToHost(list, sizeof list));
    uint16_t words[3];
    std::memcpy(words, list, sizeof words);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[1], 3);
    EXPECT_EQ(words[2], 0x102);

    // A count of 9 needs (9 + 1) * 2 = 20 bytes and only 4 are there, so the call fails before it
    // changes a byte.
    unsigned char damaged[4] = {9, 0, 1, 0};  // claims 9 lengths
    EXPECT_FALSE(ZKI_TextListCanonToHost(damaged, sizeof damaged));
    EXPECT_EQ(damaged[0], 9);
}

TEST(ValueHostToCanon, WritesEveryFieldLeastSignificantByteFirst) {
    // A text list: count and lengths turn, the texts stay.
    const uint16_t head[3] = {2, 1, 0x102};
    unsigned char list[8];
    std::memcpy(list, head, sizeof head);
    list[6] = 'x';
    list[7] = 'y';
    unsigned char out[8];
    // Separate source and target here; the number list below passes the same buffer for both.
    ZKIValueHostToCanon(ZKTYPE_TEXT_LIST, list, sizeof list, out);
    const unsigned char expected[8] = {2, 0, 1, 0, 0x02, 0x01, 'x', 'y'};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);

    // In place, and a list claiming more values than it holds: what fits turns, the rest stays.
    const uint16_t claims[2] = {3, 0};
    const double value = -2;  // 0xC000000000000000
    // Room for the 4 bytes of counts, one whole number and 2 bytes of a second. The first number
    // ends at byte 12, and the next would need 8 bytes where 2 remain, so 0xAB and 0xCD stay as
    // they are.
    unsigned char numbers[14] = {};
    std::memcpy(numbers, claims, 4);
    std::memcpy(numbers + 4, &value, 8);
    numbers[12] = 0xAB;
    numbers[13] = 0xCD;
    ZKIValueHostToCanon(ZKTYPE_NUMBER_LIST, numbers, sizeof numbers, numbers);
    const unsigned char canonical[14] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xAB, 0xCD};
    EXPECT_EQ(std::memcmp(numbers, canonical, sizeof numbers), 0);

    // A text is bytes.
    unsigned char text[3] = {'a', 'b', 'c'}, copy[3];
    ZKIValueHostToCanon(ZKTYPE_TEXT, text, sizeof text, copy);
    EXPECT_EQ(std::memcmp(text, copy, sizeof text), 0);
}

TEST(ValueCanonToHost, ReadsTheCountsOfAListInCanonicalOrder) {
    // The text list above back in host order, in place: two lengths, the texts untouched.
    unsigned char list[8] = {2, 0, 1, 0, 0x02, 0x01, 'x', 'y'};
    // The count has to be read before its own bytes are turned, since source and target are one
    // buffer.
    ZKIValueCanonToHost(ZKTYPE_TEXT_LIST, list, sizeof list, list);
    uint16_t head[3];
    std::memcpy(head, list, sizeof head);
    EXPECT_EQ(head[0], 2);
    EXPECT_EQ(head[1], 1);
    EXPECT_EQ(head[2], 0x102);
    EXPECT_EQ(list[6], 'x');
    EXPECT_EQ(list[7], 'y');

    // A number list of one number and one range: the three values turn, nothing past them.
    const unsigned char canonical[30] = {1, 0, 1, 0,    0,    0, 0, 0, 0, 0, 0, 0xC0, 0,    0,   0,
                                         0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0,    0x40, 0xAB};
    unsigned char host[30];
    // A range is two numbers, so the counts 1 and 1 stand for 1 + 2 * 1 = 3 values, which fill
    // bytes 4 to 27. The length of 29 brings in one byte more, which must arrive as a plain copy.
    ZKIValueCanonToHost(ZKTYPE_NUMBER_LIST, canonical, 29, host);
    uint16_t counts[2];
    double numbers[3];
    std::memcpy(counts, host, sizeof counts);
    // Copied out because the values start at byte 4 of a byte array, which need not be aligned for
    // a double.
    std::memcpy(numbers, host + 4, sizeof numbers);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(numbers[0], -2.0);
    EXPECT_EQ(numbers[1], 1.0);
    EXPECT_EQ(numbers[2], 2.0);
    EXPECT_EQ(host[28], 0xAB);
}

}  // namespace
