/*
 * Exercises ZKConvert and ZKConvertGetLength through their public signatures, comparing status,
 * result bytes and reported length. Most inputs are small enough to work out the result by hand
 * from the list layouts. The fixture supplies the session, and its truncation and separator
 * settings stay in force for the rest of a test, so the order of steps within one matters. A limit
 * of 0 means the output is not limited. Two parameterized suites run tables of cases, one for
 * reading numbers and one for holding the reported size against the written size.
 */
#include <cmath>
#include <string>
#include <vector>

#include "zkconv/engine/engine_test_support.h"

namespace {

using zkconv_test::Bytes;
using zkconv_test::EngineTest;
using zkconv_test::entriesOf;
using zkconv_test::numberAt;
using zkconv_test::numberList;
using zkconv_test::textList;

// The same limit of 2 is tried twice on "3.5": without truncation the call fails as a whole, with
// it the first two characters are kept and the NUL goes behind them, outside the limit.
TEST_F(EngineTest, NumberToTextFailsOrIsCutAtTheLimit) {
    const double value = 3.5;
    char full[64];
    uint32_t length = 0;
    ASSERT_EQ(ZKConvert(ZKTYPE_NUMBER, 8, &value, ZKTYPE_TEXT, 0, full, &length), ZKSUCCESS);
    EXPECT_STREQ(full, "3.5");
    EXPECT_EQ(length, 3u);

    char cut[8];
    std::memset(cut, 'x', sizeof cut);
    EXPECT_EQ(ZKConvert(ZKTYPE_NUMBER, 8, &value, ZKTYPE_TEXT, 2, cut, &length), ZKFAIL_OVERFLOW);
    EXPECT_EQ(cut[0], 'x') << "nothing is written before the size check";
    // The first call left 3 here, so the 0 shows that ZKConvert clears the length before it can
    // fail.
    EXPECT_EQ(length, 0u);

    setTruncate(1);
    ASSERT_EQ(ZKConvert(ZKTYPE_NUMBER, 8, &value, ZKTYPE_TEXT, 2, cut, &length), ZKSUCCESS);
    EXPECT_STREQ(cut, "3.");
    EXPECT_EQ(length, 2u);
}

TEST_F(EngineTest, TruncationNeverEndsInsideAMultiByteCharacter) {
    // The third byte leads a two-byte character: a cut at 3 keeps the first two bytes.
    const std::string text = "AB\x05QC";
    char out[8];
    uint32_t length = 0;
    EXPECT_EQ(convertText(text, ZKTYPE_TEXT, 3, out, &length), ZKFAIL_OVERFLOW);

    setTruncate(1);
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(convertText(text, ZKTYPE_TEXT, 3, out, &length), ZKSUCCESS);
    EXPECT_EQ(length, 2u);
    // Comparing three bytes covers the NUL as well: it must replace the lead byte at index 2,
    // which the cut at 3 had let through.
    EXPECT_EQ(std::string(out, 3), std::string("AB\0", 3));

    // A three-byte character cut after its second byte goes whole too.
    ASSERT_EQ(convertText("A\x10\x90\x91Z", ZKTYPE_TEXT, 3, out, &length), ZKSUCCESS);
    // The cut leaves 'A' and two bytes of the character, so both must go and the length falls from
    // 3 to 1.
    EXPECT_EQ(length, 1u);
    EXPECT_STREQ(out, "A");
}

// Here the source itself is shortened, before the engine sees it, so it happens without truncation
// mode and also when sizing. A source that consists of a lone lead byte has nothing left and is
// reported as unavailable data instead of becoming an empty text.
TEST_F(EngineTest, SourceEndingInsideACharacterIsShortened) {
    char out[8];
    uint32_t length = 0;
    ASSERT_EQ(ZKConvert(ZKTYPE_TEXT, 3, "AB\x05", ZKTYPE_TEXT, 0, out, &length), ZKSUCCESS);
    EXPECT_STREQ(out, "AB");
    EXPECT_EQ(ZKConvertGetLength(ZKTYPE_TEXT, 3, "AB\x05", ZKTYPE_TEXT), 2u);
    EXPECT_EQ(ZKConvert(ZKTYPE_TEXT, 1, "\x05", ZKTYPE_TEXT, 0, out, &length), ZKFAIL_DATA_UNAVAIL);
}

struct TextToNumberCase {
    const char *name;
    std::string text;
    ZKSTATUS status;
    // Compared only when the status is ZKSUCCESS; in a failing case it is a filler.
    double value;
};

class TextToNumber : public EngineTest, public ::testing::WithParamInterface<TextToNumberCase> {};

TEST_P(TextToNumber, ReadsTheLeadingNumber) {
    const TextToNumberCase &c = GetParam();
    // Starts at a value that no case expects, so "abc" passes only if the conversion really writes
    // its 0.
    double value = -1;
    EXPECT_EQ(convertText(c.text, ZKTYPE_NUMBER, 8, &value, nullptr), c.status);
    if (c.status == ZKSUCCESS) {
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

// "abc" succeeds as 0 for a single number, whereas an unreadable element of a number list is an
// error, as the "1, x" case further down shows. The case names become part of the test names, so
// they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextToNumber,
    ::testing::Values(TextToNumberCase{"DigitsThenLetters", "12abc", ZKSUCCESS, 12},
                      TextToNumberCase{"Letters", "abc", ZKSUCCESS, 0},
                      TextToNumberCase{"BeyondADouble", "1e999", ZKFAIL_OVERFLOW, 0},
                      // Only the first 80 characters are read.
                      TextToNumberCase{"HundredDigits", std::string(100, '1'), ZKSUCCESS,
                                       std::stod(std::string(80, '1'))}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(EngineTest, TextListJoinsWithTheDisplaySeparator) {
    const Bytes list = textList({"a", "b", "c"});
    char out[32];
    uint32_t length = 0;
    ASSERT_EQ(ZKConvert(ZKTYPE_TEXT_LIST, 0, list.data(), ZKTYPE_TEXT, 0, out, &length), ZKSUCCESS);
    EXPECT_STREQ(out, "a, b, c");
    // Three letters and two separators of two bytes: 3 + 2 * 2 = 7.
    EXPECT_EQ(length, 7u);

    setSeparators(4, ZKSEPALLOWF_DEFAULT);
    ASSERT_EQ(ZKConvert(ZKTYPE_TEXT_LIST, 0, list.data(), ZKTYPE_TEXT, 0, out, &length), ZKSUCCESS);
    EXPECT_STREQ(out, "a\nb\nc");

    // Cut in truncation mode: the join stops at the limit.
    setTruncate(1);
    // Before the last entry "a\nb" holds 3 bytes, so the output is not yet full. The separator
    // takes the fourth byte and "c" is cut away, which leaves the text ending in a separator.
    ASSERT_EQ(ZKConvert(ZKTYPE_TEXT_LIST, 0, list.data(), ZKTYPE_TEXT, 4, out, &length), ZKSUCCESS);
    EXPECT_STREQ(out, "a\nb\n");
}

TEST_F(EngineTest, TextSplitsAtTheAcceptedSeparators) {
    // The doubled ';' encloses an empty entry, and blanks surround the letters; neither may show
    // up in the list.
    const std::string text = " a ; b ;; c ";
    unsigned char out[64];
    ASSERT_EQ(convertText(text, ZKTYPE_TEXT_LIST, 0, out, nullptr), ZKSUCCESS);
    EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"a", "b", "c"}));

    // With only the space accepted, ';' is ordinary text and becomes an entry of its own. The
    // leading space yields an empty entry, which is dropped.
    setSeparators(2, ZKSEPALLOWF_SPACE);
    ASSERT_EQ(convertText(text, ZKTYPE_TEXT_LIST, 0, out, nullptr), ZKSUCCESS);
    EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"a", ";", "b", ";;", "c"}));

    // In a text of given length a NUL ends an entry, and an entry that begins with one ends the
    // text.
    setSeparators(2, ZKSEPALLOWF_DEFAULT);
    const char stored[] = "x\0y,\0z";
    // The length must be given, since the text has NULs inside. The NUL at 1 ends "x", the comma
    // at 3 ends "y", and the next entry would begin with the NUL at 4, so "z" is not reached.
    ASSERT_EQ(ZKConvert(ZKTYPE_TEXT, 6, stored, ZKTYPE_TEXT_LIST, 0, out, nullptr), ZKSUCCESS);
    EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"x", "y"}));
}

// Going through a list does not keep the order of the text: 7 moves ahead of the pair 3-5, and
// converting back gives the list's order.
TEST_F(EngineTest, NumberListTextPutsSingleValuesBeforePairs) {
    unsigned char list[64];
    uint32_t length = 0;
    ASSERT_EQ(convertText("1, 3-5, 7", ZKTYPE_NUMBER_LIST, 0, list, &length), ZKSUCCESS);
    // Header 4, two single values of 8 and one pair of 16: 4 + 16 + 16 = 36.
    EXPECT_EQ(length, 36u);
    const zkconv_test::Bytes head(list, list + 4);  // host order: 2 single values, 1 pair
    zkconv_test::Bytes expected;
    zkconv_test::appendWord(expected, 2);
    zkconv_test::appendWord(expected, 1);
    EXPECT_EQ(head, expected);
    EXPECT_EQ(numberAt(list + 4), 1);
    EXPECT_EQ(numberAt(list + 12), 7);
    EXPECT_EQ(numberAt(list + 20), 3);
    EXPECT_EQ(numberAt(list + 28), 5);

    char text[64];
    // The variable length is both the source length and the place for the result. The source
    // length is passed by value, so clearing the result on entry does not disturb it.
    ASSERT_EQ(ZKConvert(ZKTYPE_NUMBER_LIST, length, list, ZKTYPE_TEXT, 0, text, &length),
              ZKSUCCESS);
    EXPECT_STREQ(text, "1, 7, 3-5");
}

TEST_F(EngineTest, EmptyListsAndElementsThatCannotBeRead) {
    const Bytes empty = numberList({}, {});
    // Text and length start with other contents, so the empty result must have been written to
    // both.
    char text[8] = "x";
    uint32_t length = 9;
    ASSERT_EQ(ZKConvert(ZKTYPE_NUMBER_LIST, 0, empty.data(), ZKTYPE_TEXT, 0, text, &length),
              ZKSUCCESS);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 0u);

    ZKDATETIME stamp = {{0x1234, 0x5678}};
    // An empty list is fine as text but has no element to give a single date-time. The call fails,
    // and the caller's value must stay as it was.
    EXPECT_EQ(ZKConvert(ZKTYPE_DATETIME_LIST, 0, empty.data(), ZKTYPE_DATETIME, 8, &stamp, nullptr),
              ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(stamp.data[0], 0x1234u);

    // An element that cannot be read fails the whole conversion rather than ending the list.
    unsigned char list[64];
    // Good elements ahead of the bad one do not rescue the list. "3-" fails because a dash
    // promises a high value and only the end of the text follows.
    struct Case {
        const char *text;
        uint32_t target;
        ZKSTATUS status;
    } cases[] = {
        {"1, x", ZKTYPE_NUMBER_LIST, ZKFAIL_BAD_FORMAT},
        {"1, 2, 1e999", ZKTYPE_NUMBER_LIST, ZKFAIL_OVERFLOW},
        {"3-", ZKTYPE_NUMBER_LIST, ZKFAIL_BAD_FORMAT},
        {"12/25/1997, bogus", ZKTYPE_DATETIME_LIST, ZKFAIL_BAD_FORMAT},
        {"12/25/1997, 13/45/1997", ZKTYPE_DATETIME_LIST, ZKFAIL_BAD_FORMAT},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(convertText(c.text, c.target, 0, list, nullptr), c.status) << c.text;
        // Sizing has to fail for the same texts; it has no status to return, so failure shows as
        // 0.
        EXPECT_EQ(ZKConvertGetLength(ZKTYPE_TEXT, 0, c.text, c.target), 0u) << c.text;
    }
    // The trailing space is taken as the end of the list, not as an unreadable third element. Two
    // single values make 4 + 2 * 8 = 20 bytes.
    ASSERT_EQ(convertText("12/25/1997, 1/2/1998 ", ZKTYPE_DATETIME_LIST, 0, list, &length),
              ZKSUCCESS);
    EXPECT_EQ(length, 20u);
}

TEST_F(EngineTest, DamagedListsAreRefusedAgainstTheirGivenLength) {
    // Takes 2 + 2 * 2 + 6 = 12 bytes, so the 11 passed below cut off the last letter.
    Bytes list = textList({"abc", "def"});
    char out[32];
    EXPECT_EQ(ZKConvert(ZKTYPE_TEXT_LIST, static_cast<uint32_t>(list.size() - 1), list.data(),
                        ZKTYPE_TEXT, 0, out, nullptr),
              ZKFAIL_BAD_FORMAT);
    const Bytes numbers = numberList({1, 2}, {});
    // The header announces two values, which need 4 + 2 * 8 = 20 bytes, but 12 bytes hold only the
    // first.
    EXPECT_EQ(ZKConvert(ZKTYPE_NUMBER_LIST, 12, numbers.data(), ZKTYPE_TEXT, 0, out, nullptr),
              ZKFAIL_BAD_FORMAT);
    // The same text list with its full length passes, so the refusal above came from the length
    // alone.
    EXPECT_EQ(ZKConvert(ZKTYPE_TEXT_LIST, static_cast<uint32_t>(list.size()), list.data(),
                        ZKTYPE_TEXT, 0, out, nullptr),
              ZKSUCCESS);
}

TEST_F(EngineTest, ListsBeyondTheirSixteenBitCountsAreRefused) {
    std::string text;
    // 70000 entries are more than a 16-bit count can hold (65535). The counting pass finds this
    // out, so the list is refused before any of it is placed.
    for (int i = 0; i < 70000; ++i) text += "a,";
    // The list would need 2 + 2 * 70000 + 70000 = 210002 bytes; four times the 140000 characters
    // leaves ample room, so the buffer is not what stops the call.
    std::vector<unsigned char> out(4 * text.size());
    EXPECT_EQ(convertText(text, ZKTYPE_TEXT_LIST, 0, out.data(), nullptr), ZKFAIL_OVERFLOW);
    EXPECT_EQ(ZKConvertGetLength(ZKTYPE_TEXT, 0, text.c_str(), ZKTYPE_TEXT_LIST), 0u);
}

// ZKConvertGetLength gives exactly what ZKConvert then writes.
struct LengthCase {
    const char *name;
    uint32_t sourceType;
    Bytes source;
    uint32_t targetType;
    uint32_t expected;  // 0: not fixed by the case
};

// Leaves out the terminating NUL, so the size of the bytes is the exact source length.
Bytes bytesOf(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

Bytes bytesOf(double value) {
    Bytes bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

class LengthMatchesConversion : public EngineTest,
                                public ::testing::WithParamInterface<LengthCase> {};

TEST_P(LengthMatchesConversion, ForTheSameSource) {
    const LengthCase &c = GetParam();
    const auto sourceLength = static_cast<uint32_t>(c.source.size());
    const uint32_t counted =
        ZKConvertGetLength(c.sourceType, sourceLength, c.source.data(), c.targetType);
    // A return of 0 could be an empty result or a failure; the session's last error tells them
    // apart.
    ASSERT_EQ(lastError(), ZKSUCCESS);
    // The filler makes a byte written past the end visible.
    std::vector<unsigned char> out(70000, 0xEE);
    uint32_t written = 0;
    ASSERT_EQ(ZKConvert(c.sourceType, sourceLength, c.source.data(), c.targetType, 0, out.data(),
                        &written),
              ZKSUCCESS);
    EXPECT_EQ(counted, written);
    if (c.expected != 0) {
        EXPECT_EQ(written, c.expected);
    }
    // Nothing beyond the result (and a text's NUL) is touched.
    const uint32_t end = written + (c.targetType == ZKTYPE_TEXT ? 1 : 0);
    // Checks the first byte behind the result. For a text the NUL sits at written, so that byte is
    // one further on.
    EXPECT_EQ(out[end], 0xEE);
}

// Expected sizes follow from the layouts. "-2.25" as a text list is 2 + 2 + 5 = 9. The list 1, 7,
// 3-5 becomes three entries: 2 + 3 * 2 + 5 = 13. "3 - 5" counts as a pair despite its blanks, so
// that list takes 4 + 2 * 8 + 16 = 36. The formula's size is left open and only compared between
// the two calls.
INSTANTIATE_TEST_SUITE_P(
    Conversions, LengthMatchesConversion,
    ::testing::Values(
        LengthCase{"NumberToText", ZKTYPE_NUMBER, bytesOf(1234.5678), ZKTYPE_TEXT, 9},
        LengthCase{"NumberToTextList", ZKTYPE_NUMBER, bytesOf(-2.25), ZKTYPE_TEXT_LIST, 9},
        LengthCase{"NumberToNumberList", ZKTYPE_NUMBER, bytesOf(1), ZKTYPE_NUMBER_LIST, 12},
        LengthCase{"TextToTextList", ZKTYPE_TEXT, bytesOf("a,b"), ZKTYPE_TEXT_LIST, 8},
        LengthCase{"TextWithEmptyEntries", ZKTYPE_TEXT, bytesOf("x,, y ;"), ZKTYPE_TEXT_LIST, 8},
        LengthCase{"TextWithNulToTextList", ZKTYPE_TEXT, Bytes{'x', 0, 'y', ',', 0, 'z'},
                   ZKTYPE_TEXT_LIST, 8},
        LengthCase{"TextToNumberList", ZKTYPE_TEXT, bytesOf("1, 3-5, 7"), ZKTYPE_NUMBER_LIST, 36},
        LengthCase{"TextToDatetimeList", ZKTYPE_TEXT, bytesOf("12/25/1997; 1/1/2000-2/1/2000"),
                   ZKTYPE_DATETIME_LIST, 28},
        LengthCase{"TextToNumber", ZKTYPE_TEXT, bytesOf("12"), ZKTYPE_NUMBER, 8},
        LengthCase{"TextWithNulToText", ZKTYPE_TEXT, Bytes{'a', 0, 'b'}, ZKTYPE_TEXT, 3},
        LengthCase{"TextListToText", ZKTYPE_TEXT_LIST, textList({"a", "bc", ""}), ZKTYPE_TEXT, 7},
        LengthCase{"TextListToNumberList", ZKTYPE_TEXT_LIST, textList({"1", "3 - 5", "2e3"}),
                   ZKTYPE_NUMBER_LIST, 36},
        LengthCase{"NumberListToText", ZKTYPE_NUMBER_LIST, numberList({1, 7}, {{3, 5}}),
                   ZKTYPE_TEXT, 9},
        LengthCase{"NumberListToTextList", ZKTYPE_NUMBER_LIST, numberList({1, 7}, {{3, 5}}),
                   ZKTYPE_TEXT_LIST, 13},
        LengthCase{"NumberListToItsOwnType", ZKTYPE_NUMBER_LIST, numberList({1}, {{3, 5}}),
                   ZKTYPE_NUMBER_LIST, 28},
        LengthCase{"TextToFormula", ZKTYPE_TEXT, bytesOf("1 + 2"), ZKTYPE_FORMULA, 0}),
    [](const auto &param) { return std::string(param.param.name); });

// The text of the current time has no length known beforehand, so the two calls are held against
// each other only. The time is read once, so that both see the same value.
TEST_F(EngineTest, DatetimeLengthsMatchTheirConversions) {
    ZKDATETIME now;
    ASSERT_EQ(ZKDatetimeGetCurrent(&now), ZKSUCCESS);
    for (uint32_t target : {ZKTYPE_TEXT, ZKTYPE_TEXT_LIST, ZKTYPE_DATETIME_LIST}) {
        const uint32_t counted = ZKConvertGetLength(ZKTYPE_DATETIME, 8, &now, target);
        unsigned char out[128];
        uint32_t written = 0;
        ASSERT_EQ(ZKConvert(ZKTYPE_DATETIME, 8, &now, target, 0, out, &written), ZKSUCCESS);
        EXPECT_GT(written, 0u);
        EXPECT_EQ(counted, written) << target;
    }
}

TEST_F(EngineTest, FormulaCompilesAndTurnsBackIntoText) {
    const std::string text = "@If(Subject = \"x\"; 1; 2)";
    unsigned char formula[512];
    uint32_t size = 0;
    ASSERT_EQ(convertText(text, ZKTYPE_FORMULA, sizeof formula, formula, &size), ZKSUCCESS);
    // A formula begins with its own total size as a 16-bit word, low byte first.
    EXPECT_EQ(formula[0] | formula[1] << 8, static_cast<int>(size));

    char back[512];
    uint32_t length = 0;
    // The limit does not count the NUL, so one byte of the buffer is held back for it.
    ASSERT_EQ(ZKConvert(ZKTYPE_FORMULA, size, formula, ZKTYPE_TEXT, sizeof back - 1, back, &length),
              ZKSUCCESS);
    EXPECT_EQ(ZKConvertGetLength(ZKTYPE_FORMULA, size, formula, ZKTYPE_TEXT), length);
    // The text compiles to the same formula again.
    unsigned char again[512];
    uint32_t againSize = 0;
    ASSERT_EQ(convertText(back, ZKTYPE_FORMULA, 0, again, &againSize), ZKSUCCESS);
    ASSERT_EQ(againSize, size);
    EXPECT_EQ(std::memcmp(again, formula, size), 0);
    // Formula to formula copies exactly its own size.
    unsigned char copy[512];
    // With a source length of 0, the size to copy has to come from the formula itself.
    ASSERT_EQ(ZKConvert(ZKTYPE_FORMULA, 0, formula, ZKTYPE_FORMULA, 0, copy, &againSize),
              ZKSUCCESS);
    EXPECT_EQ(againSize, size);
}

TEST_F(EngineTest, FormulaThatDoesNotCompileQuotesItsError) {
    unsigned char formula[256];
    EXPECT_EQ(convertText("1 + ) + 2", ZKTYPE_FORMULA, 0, formula, nullptr),
              ZKFAIL_INVALID_FORMULA);
    char message[ZKMAXLEN_ERROR];
    // The status says only that the formula is invalid; the message also names the spot where
    // compiling stopped, here the stray ')'.
    ZKErrorFetch(nullptr, nullptr, message);
    EXPECT_STREQ(message, "Formula error near ')'");

    // An unclosed parenthesis is found at the end of the text; sizing fails the same way.
    EXPECT_EQ(convertText("@If(1; 2; (3", ZKTYPE_FORMULA, 0, formula, nullptr),
              ZKFAIL_INVALID_FORMULA);
    EXPECT_EQ(ZKConvertGetLength(ZKTYPE_TEXT, 0, "@If(1; 2; (3", ZKTYPE_FORMULA), 0u);
    // ZKConvertGetLength returns just 0, so the reason has to be read from the session's last
    // error.
    EXPECT_EQ(lastError(), ZKFAIL_INVALID_FORMULA);
}

TEST_F(EngineTest, CompositeConversionsGoToTheCompositeEngine) {
    // A handle that names no composite is refused; its text counts as empty. Text cannot become
    // rich text without a document.
    const uint32_t handle = 1;
    char out[16];
    EXPECT_EQ(ZKConvert(ZKTYPE_COMPOSITE, 4, &handle, ZKTYPE_TEXT, 0, out, nullptr),
              ZKFAIL_INVALID_COMPOSITE);
    EXPECT_EQ(ZKConvert(ZKTYPE_TEXT, 0, "abc", ZKTYPE_COMPOSITE, 0, out, nullptr),
              ZKFAIL_INVALID_CONVERT);
    // Sizing and converting differ here: four bytes, as many as the uint32_t handle above takes,
    // are reported for a conversion that is itself refused.
    EXPECT_EQ(ZKConvertGetLength(ZKTYPE_TEXT, 0, "abc", ZKTYPE_COMPOSITE), 4u);
    EXPECT_EQ(ZKConvertGetLength(ZKTYPE_COMPOSITE, 4, &handle, ZKTYPE_TEXT), 0u);
}

}  // namespace
