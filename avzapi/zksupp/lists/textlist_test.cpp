/*
 * Checks the text, number and date-time list accessors against lists built byte by byte in memory.
 * The builders write the same layout that the accessors read, starting one byte into a buffer so
 * that the fields are unaligned. Each test calls an accessor through the fixture's initialised
 * session, compares the result and the outputs, and in many places reads the recorded error right
 * afterwards, because a later call replaces it. Outputs are often preset to a marker value, which
 * shows whether a call cleared them, filled them or left them alone.
 */
#include <cstring>
#include <string>
#include <vector>

#include "zksess/library_fixture.h"

namespace {

using zkapi_test::LibraryTest;

// A list in a byte buffer at an odd address, as item values and view cells may be.
class ListBytes {
  public:
    // Skips the filler byte that starts the buffer. Appending may move the buffer, so the pointer
    // is taken only once the list is complete.
    const void *data() const { return bytes_.data() + 1; }
    std::vector<unsigned char> bytes_ = std::vector<unsigned char>(1, 0xEE);

    // Written in host order, as ZKILoadWord reads it.
    void word(uint16_t value) { append(&value, sizeof value); }
    void append(const void *data, size_t size) {
        const auto *p = static_cast<const unsigned char *>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
};

// All lengths come before any text, so the entries are walked twice. {"ab", ""} becomes the words
// 2, 2, 0 and then the bytes of "ab".
ListBytes textList(const std::vector<std::string> &entries) {
    ListBytes list;
    list.word(static_cast<uint16_t>(entries.size()));
    for (const std::string &entry : entries) list.word(static_cast<uint16_t>(entry.size()));
    for (const std::string &entry : entries) list.append(entry.data(), entry.size());
    return list;
}

// Both counts come first, then the singles, then each range as low and high. Two singles and one
// range take 4 + 16 + 16 = 36 bytes.
ListBytes rangeList(const std::vector<double> &singles,
                    const std::vector<std::pair<double, double>> &ranges) {
    ListBytes list;
    list.word(static_cast<uint16_t>(singles.size()));
    list.word(static_cast<uint16_t>(ranges.size()));
    for (double value : singles) list.append(&value, sizeof value);
    for (const auto &[low, high] : ranges) {
        list.append(&low, sizeof low);
        list.append(&high, sizeof high);
    }
    return list;
}

// Tells only about the latest accessor call, since a successful call leaves ZKSUCCESS in place of
// an earlier error.
ZKSTATUS lastListError() {
    ZKSTATUS code = 0;
    ZKErrorFetch(&code, nullptr, nullptr);
    return code;
}

class ListAccessTest : public LibraryTest {
  protected:
    // A fatal failure here keeps the test body from running without an initialised library.
    void SetUp() override { ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS); }
};

// Entries: a two-byte KMBCS character, a three-byte one (the euro sign) and a one-byte
// character from the upper half (ü) each end an entry, so that a cut meets them.
const std::vector<std::string> kEntries = {
    "ab", "", "0123456789", "abc\x05\x85", "ab\x10\xB3\xC0", "abcd\xFC",
};

// One fetch and what it must give. `returned` counts the bytes without the NUL, after any split
// character has been dropped.
struct FetchCase {
    uint32_t entry;
    uint32_t bufferSize;
    uint32_t truncate;
    uint32_t returned;
    const char *text;  // null: the buffer is untouched
    ZKSTATUS error;
};

// Covers a size of 0, an exact fit, a buffer one byte short with and without truncation, cuts
// inside two-byte and three-byte characters, and entries outside the list.
TEST_F(ListAccessTest, TextListFetchCopiesCutsOrRefusesByTheBufferRule) {
    const ListBytes list = textList(kEntries);
    const FetchCase cases[] = {
        {1, 0, 0, 2, "ab", ZKSUCCESS},           {2, 0, 0, 0, "", ZKSUCCESS},
        {3, 11, 0, 10, "0123456789", ZKSUCCESS}, {3, 10, 0, 0, nullptr, ZKFAIL_OVERFLOW},
        {3, 10, 1, 9, "012345678", ZKSUCCESS},   {3, 1, 1, 0, "", ZKSUCCESS},
        {4, 6, 0, 5, "abc\x05\x85", ZKSUCCESS},  {4, 5, 0, 0, nullptr, ZKFAIL_OVERFLOW},
        {4, 5, 1, 3, "abc", ZKSUCCESS},       // the lead byte alone is dropped
        {5, 4, 1, 2, "ab", ZKSUCCESS},        // three-byte lead alone
        {5, 5, 1, 2, "ab", ZKSUCCESS},        // three-byte lead and one following byte
        {6, 5, 1, 4, "abcd", ZKSUCCESS},      // cut before a whole character
        {6, 6, 0, 5, "abcd\xFC", ZKSUCCESS},  // 0xFC is a character of its own
        {0, 0, 0, 0, nullptr, ZKSUCCESS},     // no entry 0
        {7, 0, 0, 0, nullptr, ZKSUCCESS},     // past the end: no error either
    };
    for (const FetchCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << " size " << c.bufferSize
                                        << " truncate " << c.truncate);
        // Set for each case, because the session outlives the loop pass and would carry the
        // previous setting over.
        currentSession()->truncateText = c.truncate;
        char buffer[32];
        // The marker tells an untouched buffer from one that received an empty text, whose first
        // byte is NUL.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(ZKTextListFetch(list.data(), c.entry, c.bufferSize, buffer), c.returned);
        EXPECT_EQ(lastListError(), c.error);
        if (c.text == nullptr)
            EXPECT_EQ(buffer[0], '#');
        else
            EXPECT_EQ(std::string(buffer), c.text);
    }
}

TEST_F(ListAccessTest, TextListCountLengthsAndPointers) {
    const ListBytes list = textList({"ab", ""});
    EXPECT_EQ(ZKTextListGetCount(list.data()), 2u);
    EXPECT_EQ(ZKTextListGetLength(list.data(), 1), 2u);
    EXPECT_EQ(ZKTextListGetLength(list.data(), 2), 0u);
    EXPECT_EQ(ZKTextListGetLength(list.data(), 0), 8u);  // 2 x (2 + 1) + 2
    EXPECT_EQ(ZKTextListGetLength(list.data(), 3), 0u);

    const ListBytes full = textList(kEntries);
    uint32_t length = 99;
    const char *text = ZKTextListGetPointer(full.data(), 3, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), "0123456789");
    // The count takes 2 bytes, the six lengths 12, and the entries before it 2 + 0, so the third
    // text starts at offset 16.
    EXPECT_EQ(text, static_cast<const char *>(full.data()) + 2 + 2 * 6 + 2);
    EXPECT_EQ(ZKTextListGetPointer(full.data(), 7, &length), nullptr);
    // The earlier length of 10 must be cleared, not left standing beside a null pointer.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ZKTextListGetPointer(full.data(), 0, nullptr), nullptr);
    // An entry outside the list is an empty result, not an error.
    EXPECT_EQ(lastListError(), ZKSUCCESS);
}

TEST_F(ListAccessTest, NullArgumentsAreReportedAndGiveEmptyResults) {
    const ListBytes list = textList({"ab"});
    char buffer[8];
    double number = 0;
    ZKDATETIME value{};
    // Starts at a nonzero value, so that the 0 expected below proves that the failing call cleared
    // it.
    uint32_t length = 5;
    EXPECT_EQ(ZKTextListGetCount(nullptr), 0u);
    EXPECT_EQ(lastListError(), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKTextListGetLength(nullptr, 0), 0u);
    EXPECT_EQ(lastListError(), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKTextListFetch(nullptr, 1, 8, buffer), 0u);
    EXPECT_EQ(lastListError(), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKTextListFetch(list.data(), 1, 8, nullptr), 0u);
    EXPECT_EQ(lastListError(), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKTextListGetPointer(nullptr, 1, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(lastListError(), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKNumberListFetch(nullptr, 1, &number), 0u);
    EXPECT_EQ(lastListError(), ZKFAIL_NULL_PARAMETER);
    // A text list will do here and for the date-time fetch: the missing output is refused before
    // the list is read.
    EXPECT_EQ(ZKNumberListFetch(list.data(), 1, nullptr), 0u);
    EXPECT_EQ(lastListError(), ZKFAIL_NULL_PARAMETER);
    // Giving `upper` does not make up for the missing first output.
    EXPECT_EQ(ZKDatetimeListFetch(list.data(), 1, nullptr, &value), 0u);
    EXPECT_EQ(lastListError(), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKDatetimeListGetCount(nullptr, nullptr), 0u);
    EXPECT_EQ(lastListError(), ZKFAIL_NULL_PARAMETER);
    // The next call starts clean.
    EXPECT_EQ(ZKTextListGetCount(list.data()), 1u);
    EXPECT_EQ(lastListError(), ZKSUCCESS);
}

TEST_F(ListAccessTest, NumberListSinglesAndRanges) {
    const ListBytes list = rangeList({1.5, -2.0}, {{3.0, 5.0}});
    EXPECT_EQ(ZKNumberListGetCount(list.data()), 2u);
    // Entry 0 is the whole list, 4 + 8 x (2 + 2 x 1) = 36; entry 3 is the range and entry 4 lies
    // past the end.
    const uint32_t lengths[] = {36, 8, 8, 16, 0};  // entries 0 to 4
    for (uint32_t entry = 0; entry < 5; ++entry)
        EXPECT_EQ(ZKNumberListGetLength(list.data(), entry), lengths[entry]) << entry;

    double number = 0;
    EXPECT_EQ(ZKNumberListFetch(list.data(), 2, &number), 8u);
    EXPECT_EQ(number, -2.0);
    // A marker that both refused fetches below must leave in place.
    number = 7;
    EXPECT_EQ(ZKNumberListFetch(list.data(), 3, &number), 0u);  // a range is not one number
    EXPECT_EQ(ZKNumberListFetch(list.data(), 0, &number), 0u);
    EXPECT_EQ(number, 7);

    uint32_t length = 0;
    const auto *range =
        static_cast<const unsigned char *>(ZKNumberListGetPointer(list.data(), 3, &length));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(length, 16u);
    double bounds[2];
    // The range starts at an unaligned address, so its bounds are copied out and not read through
    // a double pointer.
    std::memcpy(bounds, range, sizeof bounds);
    EXPECT_EQ(bounds[0], 3.0);
    EXPECT_EQ(bounds[1], 5.0);
    EXPECT_EQ(ZKNumberListGetPointer(list.data(), 4, &length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(ListAccessTest, DatetimeListRangeDeliversBothBoundsOnlyWhenAsked) {
    // Any 8-byte patterns serve as date-times here: the calls only copy them.
    const ListBytes list = rangeList({1.0}, {{2.0, 3.0}});
    uint32_t ranges = 0;
    // One single value and one range count as 2 here, whereas the number list counts only its
    // singles.
    EXPECT_EQ(ZKDatetimeListGetCount(list.data(), &ranges), 2u);
    EXPECT_EQ(ranges, 1u);
    EXPECT_EQ(ZKDatetimeListGetLength(list.data(), 2), 16u);

    // Turns the copied bytes back into the double that rangeList wrote.
    auto asDouble = [](const ZKDATETIME &value) {
        double d;
        std::memcpy(&d, &value, sizeof d);
        return d;
    };
    ZKDATETIME low{};
    ZKDATETIME high{};
    EXPECT_EQ(ZKDatetimeListFetch(list.data(), 2, &low, &high), 16u);
    EXPECT_EQ(asDouble(low), 2.0);
    EXPECT_EQ(asDouble(high), 3.0);
    // Without `upper` only the lower bound is delivered, so 8 is returned although the entry is 16
    // bytes long.
    EXPECT_EQ(ZKDatetimeListFetch(list.data(), 2, &low, nullptr), 8u);
    EXPECT_EQ(ZKDatetimeListFetch(list.data(), 1, &low, &high), 8u);
    EXPECT_EQ(asDouble(low), 1.0);
    EXPECT_EQ(asDouble(high), 3.0);  // untouched for a single value
    EXPECT_EQ(ZKDatetimeListFetch(list.data(), 3, &low, &high), 0u);
    EXPECT_EQ(ZKDatetimeListFetch(list.data(), 0, &low, &high), 0u);
}

}  // namespace
