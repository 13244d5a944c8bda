/*
 * Tests the position rule on bare numbers, then the text-list cursor built on a platform list,
 * then the copy of a collection position. The cursor tests hand a list over with take and walk it
 * with step, which turns a result into one string, either the text read or the status in hex, so
 * that a whole walk fits in a table. The steps of a walk share one cursor and depend on the
 * position left by the step before, so their order is part of the test.
 */
#include "zksupp/lists/listiter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "avzapi.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "zksess/library_fixture.h"

namespace {

using zkapi_test::LibraryTest;

// `after` is the position expected once the call returns; in the failing cases it equals
// `position`, which checks that a failure moves nothing.
struct IterateCase {
    uint32_t mode;
    uint32_t position;
    uint32_t count;
    uint32_t status;
    uint32_t after;
};

TEST(ListIterate, ModeTable) {
    const IterateCase cases[] = {
        {ZKLIST_FIRST, 0, 3, ZKSUCCESS, 1},
        {ZKLIST_REWIND, 2, 3, ZKSUCCESS, 1},
        {ZKLIST_FIRST, 0, 0, ZKFAIL_END_OF_DATA, 0},
        {ZKLIST_LAST, 1, 3, ZKSUCCESS, 3},
        {ZKLIST_LAST, 0, 0, ZKFAIL_END_OF_DATA, 0},
        {ZKLIST_NEXT, 0, 3, ZKSUCCESS, 1},  // next from nothing is the first
        {ZKLIST_NEXT, 2, 3, ZKSUCCESS, 3},
        {ZKLIST_NEXT, 3, 3, ZKFAIL_END_OF_DATA, 3},
        {ZKLIST_NEXT, 0, 0, ZKFAIL_END_OF_DATA, 0},
        {ZKLIST_PREVIOUS, 3, 3, ZKSUCCESS, 2},
        {ZKLIST_PREVIOUS, 1, 3, ZKFAIL_END_OF_DATA, 1},
        {ZKLIST_PREVIOUS, 0, 3, ZKFAIL_END_OF_DATA, 0},
        {ZKLIST_CURRENT, 2, 3, ZKSUCCESS, 2},
        {ZKLIST_CURRENT, 0, 3, ZKFAIL_DATA_UNAVAIL, 0},
        {0, 1, 3, ZKFAIL_ILLEGAL_ENUM, 1},
        {7, 1, 3, ZKFAIL_ILLEGAL_ENUM, 1},
    };
    for (const IterateCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " at " << c.position << " of " << c.count);
        uint32_t position = c.position;
        EXPECT_EQ(ListIterate(c.mode, &position, c.count), c.status);
        EXPECT_EQ(position, c.after);
    }

    // First, then next until the end.
    uint32_t position = 0;
    EXPECT_EQ(ListIterate(ZKLIST_FIRST, &position, 3), ZKSUCCESS);
    EXPECT_EQ(ListIterate(ZKLIST_NEXT, &position, 3), ZKSUCCESS);
    EXPECT_EQ(ListIterate(ZKLIST_NEXT, &position, 3), ZKSUCCESS);
    EXPECT_EQ(ListIterate(ZKLIST_NEXT, &position, 3), ZKFAIL_END_OF_DATA);
    EXPECT_EQ(position, 3u);
}

// A status as the cursor steps below show it.
std::string failure(uint32_t status) {
    // Large enough for the mark, eight hex digits and the NUL. None of the texts in these tests
    // starts with '!', so a status cannot be mistaken for a text.
    char text[16];
    std::snprintf(text, sizeof text, "!%x", status);
    return text;
}

class TextCursorTest : public LibraryTest {
  protected:
    void SetUp() override { ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS); }
    void TearDown() override {
        // Frees the copy left by the last take before the base fixture is torn down.
        TextListRelease(&cursor_);
        LibraryTest::TearDown();
    }

    // A platform list of these texts, taken into the cursor.
    uint16_t take(const std::vector<std::string> &texts) {
        VHANDLE list = 0;
        EXPECT_EQ(ListAllocate(0, &list), VNOERROR);
        for (const std::string &text : texts)
            EXPECT_EQ(ListAddEntry(list, 0, text.data(), static_cast<uint16_t>(text.size())),
                      VNOERROR);
        // The list is not freed here, because the copy takes it over and releases the platform's
        // memory.
        return TextListCopy(list, &cursor_);
    }

    // One step: the text read, or the status as "!<hex>".
    std::string step(uint32_t mode, uint16_t stride, uint16_t size = 16) {
        // The call may write size + 1 bytes, so size must stay at 31 or below. The '#' filling
        // makes a NUL written too late show up in the returned text.
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        const uint32_t status = TextListIterate(&cursor_, mode, stride, buffer, size);
        if (status != ZKSUCCESS) return failure(status);
        return buffer;
    }

    // Starts zeroed, so the first take finds no earlier copy to free.
    TEXTLISTCURSOR cursor_ = {};
};

// A null `expected` stands for ZKFAIL_END_OF_DATA.
struct CursorStep {
    uint32_t mode;
    uint16_t stride;
    const char *expected;
};

TEST_F(TextCursorTest, CopyConsumesThePlatformListAndStartsBeforeTheFirst) {
    const uint32_t before = OSMemLiveHandles();
    EXPECT_EQ(take({"x", "y", "z"}), 3u);
    // The cursor still holds its three texts at this point, so equal counts show both that the
    // platform list is gone and that the private copy is not a platform handle.
    EXPECT_EQ(OSMemLiveHandles(), before);
    EXPECT_EQ(cursor_.listHandle, 0);
    EXPECT_EQ(cursor_.position, 0);
    EXPECT_EQ(step(ZKLIST_CURRENT, 1), failure(ZKFAIL_DATA_UNAVAIL));
    EXPECT_EQ(step(ZKLIST_NEXT, 1), "x");

    // A second copy replaces the first without leaking it (the sanitizer build checks).
    EXPECT_EQ(take({}), 0u);
    EXPECT_EQ(step(ZKLIST_FIRST, 1), failure(ZKFAIL_END_OF_DATA));
    EXPECT_EQ(TextListCopy(0, &cursor_), 0u);  // no list at all
    EXPECT_EQ(step(ZKLIST_NEXT, 1), failure(ZKFAIL_END_OF_DATA));
}

TEST_F(TextCursorTest, SingleTextElements) {
    take({"x", "y", "z"});
    const CursorStep steps[] = {
        {ZKLIST_NEXT, 1, "x"},         {ZKLIST_NEXT, 1, "y"},     {ZKLIST_NEXT, 1, "z"},
        {ZKLIST_NEXT, 1, nullptr},  // end of data
        {ZKLIST_CURRENT, 1, "z"},      {ZKLIST_PREVIOUS, 1, "y"}, {ZKLIST_PREVIOUS, 1, "x"},
        {ZKLIST_PREVIOUS, 1, nullptr}, {ZKLIST_CURRENT, 1, "x"},  {ZKLIST_LAST, 1, "z"},
        {ZKLIST_REWIND, 1, "x"},       {ZKLIST_LAST, 1, "z"},     {ZKLIST_FIRST, 1, "x"},
    };
    // A step refused at either end leaves the cursor in place, which is why the tables ask for the
    // current entry right after a refusal.
    for (const CursorStep &s : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << s.mode);
        EXPECT_EQ(step(s.mode, s.stride),
                  s.expected != nullptr ? std::string(s.expected) : failure(ZKFAIL_END_OF_DATA));
    }
    EXPECT_EQ(step(9, 1), failure(ZKFAIL_ILLEGAL_ENUM));
}

TEST_F(TextCursorTest, ElementsOfTwoTexts) {
    take({"a1", "a2", "b1", "b2", "c1", "c2"});
    // Six texts make three elements. Stride 2 moves by element from wherever the cursor stands
    // inside one: from b2, the second text of element 2, previous gives a1 and not b1. Current
    // with stride 2 goes back to the element's first text, so c2 is followed by c1.
    const CursorStep steps[] = {
        {ZKLIST_FIRST, 2, "a1"},       {ZKLIST_NEXT, 1, "a2"},     {ZKLIST_NEXT, 2, "b1"},
        {ZKLIST_NEXT, 1, "b2"},        {ZKLIST_PREVIOUS, 2, "a1"}, {ZKLIST_NEXT, 1, "a2"},
        {ZKLIST_LAST, 2, "c1"},        {ZKLIST_NEXT, 1, "c2"},     {ZKLIST_NEXT, 2, nullptr},
        {ZKLIST_CURRENT, 2, "c1"},     {ZKLIST_NEXT, 1, "c2"},     {ZKLIST_PREVIOUS, 2, "b1"},
        {ZKLIST_NEXT, 1, "b2"},        {ZKLIST_PREVIOUS, 2, "a1"}, {ZKLIST_NEXT, 1, "a2"},
        {ZKLIST_PREVIOUS, 2, nullptr},
    };
    for (const CursorStep &s : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << s.mode << " stride " << s.stride);
        EXPECT_EQ(step(s.mode, s.stride),
                  s.expected != nullptr ? std::string(s.expected) : failure(ZKFAIL_END_OF_DATA));
    }
}

TEST_F(TextCursorTest, ATextCutToTheBufferKeepsWholeCharacters) {
    take({"abc\x05\x85", "abcdef", "next"});
    EXPECT_EQ(step(ZKLIST_NEXT, 1, 4), "abc");  // the two-byte character does not fit
    // The limit counts text bytes without the NUL, so 3 keeps exactly three characters of
    // "abcdef".
    EXPECT_EQ(step(ZKLIST_NEXT, 1, 3), "abc");
    // Without a buffer the cursor still moves on.
    EXPECT_EQ(TextListIterate(&cursor_, ZKLIST_NEXT, 1, nullptr, 0), ZKSUCCESS);
    EXPECT_EQ(step(ZKLIST_CURRENT, 1), "next");
}

TEST(CollectionPosition, CopiesTheLevelsTumblersAndNoMore) {
    // Heap buffers of exactly one position, so that a copy past the end is caught.
    std::vector<unsigned char> source(ZKI_COLLPOS_SIZE, 0xAA);
    // Filled differently from the source, so copied and untouched bytes can be told apart.
    std::vector<unsigned char> destination(ZKI_COLLPOS_SIZE, 0x55);
    const uint16_t level = 2;
    std::memcpy(source.data(), &level, 2);
    ZKICollposCopy(destination.data(), source.data());
    // Level 2 means three tumblers: 4 + 3 * 4 = 16 bytes are copied, and byte 16 must keep its
    // 0x55.
    EXPECT_EQ(std::memcmp(destination.data(), source.data(), 4 + 3 * 4), 0);
    EXPECT_EQ(destination[4 + 3 * 4], 0x55);

    // The level that marks a view's last entry has no tumbler of its own.
    const uint16_t last = 128;
    std::memcpy(source.data(), &last, 2);
    ZKICollposCopy(destination.data(), source.data());
    // 128 + 1 is limited to 32 tumblers, so 4 + 4 * 32 = 132 bytes are copied, the whole buffer
    // and no more.
    EXPECT_EQ(destination, source);
}

}  // namespace
