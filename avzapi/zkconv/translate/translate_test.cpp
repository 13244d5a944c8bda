/*
 * Pins down where ReviseSplitCharacter shortens a KMBCS text that ends in the middle of a
 * character, and how ZKTranslate checks its arguments and converts in both directions. The
 * splitting tests work on plain buffers and need no session. The ZKTranslate tests run in a
 * fixture that starts the library first, apart from the last one, which leaves it unstarted to get
 * the lookup failure.
 */
#include <cstring>
#include <string>
#include <vector>

#include "zksess/library_fixture.h"
#include "zktext/kmbcs_split.h"

namespace {

using zkapi_test::LibraryTest;

struct SplitCase {
    const char *name;
    std::string text;
    uint32_t expected;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the struct's raw
// bytes.
void PrintTo(const SplitCase &c, std::ostream *out) {
    *out << c.name;
}

class ReviseSplitCharacterTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ReviseSplitCharacterTable, CutsOnlyIncompleteCharacters) {
    const SplitCase &c = GetParam();
    // A private copy, because the function takes a writable pointer; comparing it with c.text
    // afterwards shows any stray write.
    std::string text = c.text;
    uint32_t length = static_cast<uint32_t>(text.size());
    EXPECT_EQ(ReviseSplitCharacter(&length, text.data(), 0), 1u);
    EXPECT_EQ(length, c.expected);
    EXPECT_EQ(text, c.text) << "without the flag nothing is written";
}

// \x05 opens a two-byte character, \x10, \x12 and \x17 open three-byte ones. A follower may itself
// look like a lead: \x12\x12B is one whole character and keeps length 3, while A\x10\x05 is cut
// back to 1. Literals are split after an escape where the next letter, such as B, is a hex digit
// and would be read into it.
const SplitCase kSplitCases[] = {
    {"TwoByteLeadAlone", "AB\x05", 2},
    {"ThreeByteLeadWithOneFollower",
     "A\x12"
     "B",
     1},
    {"TwoThreeByteLeadsThenFollower",
     "\x12\x12"
     "B",
     3},
    {"CompleteTwoByteCharacter",
     "A\x05"
     "B",
     3},
    {"TabIsACharacter", "A\t", 2},
    {"LineFeedIsACharacter", "A\n", 2},
    {"CarriageReturnIsACharacter", "A\r", 2},
    {"ThreeByteLeadAlone", "AB\x17", 2},
    {"FirstTwoBytesOfThreeByteCharacter", "A\x10\x90", 1},
    {"ThreeByteLeadThenTwoByteLeadAtEnd", "A\x10\x05", 1},
    {"CompleteThreeByteCharacter", "A\x10\xB3\xC0", 4},
    {"LeadAloneAsWholeText", "\x05", 0},
    {"PlainAscii", "Hello", 5},
    {"Latin1LettersAreCharacters",
     "Gr\xFC\xDF"
     "e",
     5},
    {"ByteFFAtEnd", "AB\xFF", 3},
    {"Byte80AtEnd", "AB\x80", 3},
    {"HighBytesBeforeTheEnd", "\x80\xFF", 2},
    {"Byte18IsACharacter", "A\x18", 2},
    {"ByteAfterTwoByteLeadIsAFollower", "\x05\x80", 2},
};

INSTANTIATE_TEST_SUITE_P(Bytes, ReviseSplitCharacterTable, ::testing::ValuesIn(kSplitCases),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(ReviseSplitCharacter, EveryHighByteStandsAlone) {
    for (unsigned value = 0x80; value <= 0xFF; ++value) {
        char text[3] = {'A', static_cast<char>(value), '\0'};
        uint32_t length = 2;
        ReviseSplitCharacter(&length, text, 1);
        EXPECT_EQ(length, 2u) << std::hex << value;
    }
}

TEST(ReviseSplitCharacter, FlagWritesNulOnlyWhenTheLengthChanges) {
    // Z lies just past the given length of 3. The cut puts the NUL over \x05 at index 2, and Z
    // must survive.
    char cut[] = "AB\x05Z";
    uint32_t length = 3;
    EXPECT_EQ(ReviseSplitCharacter(&length, cut, 1), 1u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(cut[2], '\0');
    EXPECT_EQ(cut[3], 'Z');

    // With nothing to cut, a NUL written at text[length] regardless would replace this Z at index
    // 3.
    char whole[] = "ABCZ";
    length = 3;
    EXPECT_EQ(ReviseSplitCharacter(&length, whole, 1), 1u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(whole[3], 'Z');
}

TEST(ReviseSplitCharacter, NothingToDoGivesZero) {
    char text[] = "A";
    uint32_t length = 0;
    EXPECT_EQ(ReviseSplitCharacter(&length, text, 1), 0u);
    EXPECT_EQ(ReviseSplitCharacter(nullptr, text, 1), 0u);
    // Length is valid again, so the null text alone accounts for the zero.
    length = 1;
    EXPECT_EQ(ReviseSplitCharacter(&length, nullptr, 1), 0u);
}

class TranslateTest : public LibraryTest {
  protected:
    // ZKTranslate looks up the current session before it does anything else, so the library must
    // be started.
    void SetUp() override { ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS); }
};

TEST_F(TranslateTest, RefusesBadArgumentsInOrder) {
    char out[16];
    uint32_t length = 7;
    struct Case {
        uint32_t mode, sourceLength, outputSize;
        const char *source;
        char *output;
        ZKSTATUS expected;
    } cases[] = {
        {0, 3, sizeof out, nullptr, out, ZKFAIL_NULL_PARAMETER},
        {0, 3, sizeof out, "abc", nullptr, ZKFAIL_NULL_PARAMETER},
        {2, 3, sizeof out, "abc", out, ZKFAIL_ILLEGAL_ENUM},
        {0, 65536, sizeof out, "abc", out, ZKFAIL_OVERFLOW},
        {0, 0, sizeof out, "abc", out, ZKFAIL_NO_ACTION},
        {0, 3, 0, "abc", out, ZKFAIL_OVERFLOW},
    };
    for (const Case &c : cases) {
        // Set to a nonzero value for each row, so a 0 afterwards was written by this very call.
        length = 7;
        EXPECT_EQ(ZKTranslate(c.mode, c.sourceLength, c.source, c.outputSize, c.output, &length),
                  c.expected);
        ZKSTATUS code = 0;
        ZKErrorFetch(&code, nullptr, nullptr);
        EXPECT_EQ(code, c.expected) << "the failure is recorded";
        // ZKTranslate tests both pointers before it clears the length, so the null rows leave it
        // at 7.
        if (c.source != nullptr && c.output != nullptr) {
            EXPECT_EQ(length, 0u);
        }
    }
}

TEST_F(TranslateTest, RoundTripsThroughKmbcs) {
    const std::string native =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC";  // "Grüße €"
    char kmbcs[32];
    uint32_t length = 0;
    ASSERT_EQ(ZKTranslate(0, static_cast<uint32_t>(native.size()), native.data(), sizeof kmbcs,
                          kmbcs, &length),
              ZKSUCCESS);
    EXPECT_EQ(std::string(kmbcs, length),
              "Gr\xFC\xDF"
              "e \x10\xB3\xC0");
    char back[32];
    // The length goes in by value and comes back through the pointer, so one variable can serve as
    // both.
    ASSERT_EQ(ZKTranslate(1, length, kmbcs, sizeof back, back, &length), ZKSUCCESS);
    EXPECT_EQ(std::string(back, length), native);
}

TEST_F(TranslateTest, OutputSizeAboveTheLimitIsTakenAs65535) {
    // 40000 KMBCS bytes 0xE9 become 80000 bytes of UTF-8: only whole characters within
    // 65535 bytes are written.
    const std::vector<char> kmbcs(40000, '\xE9');
    // Larger than the limit and filled with x, so a write at index 65535 would show. Each
    // character takes 2 bytes, so 32767 of them fit, which makes 65534.
    std::vector<char> native(100000, 'x');
    uint32_t length = 0;
    ASSERT_EQ(ZKTranslate(1, static_cast<uint32_t>(kmbcs.size()), kmbcs.data(),
                          static_cast<uint32_t>(native.size()), native.data(), &length),
              ZKSUCCESS);
    EXPECT_EQ(length, 65534u);
    EXPECT_EQ(native[65535], 'x') << "nothing is written past 65535 bytes";
}

// Uses no fixture, so no session exists and the lookup status comes back before any argument is
// checked.
TEST(TranslateWithoutLibrary, ReturnsTheLookupFailure) {
    char out[4];
    EXPECT_EQ(ZKTranslate(0, 1, "a", sizeof out, out, nullptr), ZKFAIL_NOT_INIT);
}

}  // namespace
