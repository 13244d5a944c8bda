/*
 * Runs the parsing and formatting functions against a real session and compares statuses, values
 * and stopping positions. Most tests walk a table of cases, with the text as trace so that a
 * failing row can be told from the others. The fixture fixes the clock and the time zone before
 * the session starts, because omitted years and the conversion between local time and time stamps
 * depend on them. Expected date-time text is taken from the platform's own formatter instead of
 * being written out here. The digit writer needs no session and is tested without the fixture.
 */
#include "zkconv/parse/parse.h"

#include <cstring>
#include <string>

#include "vantra/vformat.h"
#include "zksess/library_fixture.h"
#include "zksupp/datetime/scoped_env.h"

namespace {

using zkapi_test::LibraryTest;
using zkapi_test::ScopedEnv;

// What the platform's conversion puts into the fields of a part that the stamp does not hold.
constexpr int32_t kNone = -1;

// Each test gets its own fixture object. The environment members are constructed before SetUp
// runs, which is what puts them in place ahead of _ZKInit.
class ParseTest : public LibraryTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS);
        session_ = currentSession();
        ASSERT_NE(session_, nullptr);
    }

    // The stamp's local fields in the fixed zone.
    static VTIME local(const TIMEDATE &stamp) {
        // The parser returns only a time stamp, so the tests turn it back into fields to compare
        // year, month, day and time one by one.
        VTIME fields{};
        fields.gm = stamp;
        EXPECT_EQ(TimeGMToLocal(&fields), VNOERROR);
        return fields;
    }

    // Fixed before the session reads its international settings.
    ScopedEnv clock_{"VANTRA_CLOCK", "2026-03-15T10:00:00Z"};
    // One hour ahead of UTC, with summer time from the last Sunday in March. The clock's moment in
    // mid-March is still in standard time, 11:00 local.
    ScopedEnv zone_{"VANTRA_TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
    SESSION *session_ = nullptr;
};

// Rows for failures leave out the fields after the status; these are then zero and are not
// compared.
struct DateCase {
    uint16_t order;  // 0, or the date-order flag VINTL_DATE_DMY or VINTL_DATE_YMD
    const char *text;
    uint32_t status;
    int32_t year, month, day, hour, minute, second, hundredth;
};

// The year 2026 of the fixed clock shows in two rows: "December 25" gets the whole year from it,
// "12/25/97" only the century.
TEST_F(ParseTest, DatesAndTimes) {
    const DateCase cases[] = {
        // Numeric dates in the three orders; a two-digit year is in this century.
        {0, "12/25/97", ZKSUCCESS, 2097, 12, 25, kNone, kNone, kNone, kNone},
        {0, "12/25/1997 10:30", ZKSUCCESS, 1997, 12, 25, 10, 30, 0, 0},
        {0, "12-25-1997", ZKSUCCESS, 1997, 12, 25, kNone, kNone, kNone, kNone},
        {0, "12/25", ZKFAIL_BAD_FORMAT},
        {VINTL_DATE_DMY, "25/12/1997", ZKSUCCESS, 1997, 12, 25, kNone, kNone, kNone, kNone},
        {VINTL_DATE_YMD, "1997-12-25", ZKSUCCESS, 1997, 12, 25, kNone, kNone, kNone, kNone},
        // Month names.
        {0, "December 25, 1997", ZKSUCCESS, 1997, 12, 25, kNone, kNone, kNone, kNone},
        {0, "25 Dec 1997", ZKSUCCESS, 1997, 12, 25, kNone, kNone, kNone, kNone},
        {0, "dec. 25 1997", ZKSUCCESS, 1997, 12, 25, kNone, kNone, kNone, kNone},
        {0, "December 1997", ZKSUCCESS, 1997, 12, 1, kNone, kNone, kNone, kNone},
        {0, "December 25", ZKSUCCESS, 2026, 12, 25, kNone, kNone, kNone, kNone},
        {0, "SEPTEMBER 25 1997", ZKFAIL_BAD_FORMAT},
        {0, "Dec/25/1997", ZKFAIL_BAD_FORMAT},
        // Times, alone and after a date.
        {0, "10:30", ZKSUCCESS, kNone, kNone, kNone, 10, 30, 0, 0},
        {0, "25 December 1997 10:30 PM", ZKSUCCESS, 1997, 12, 25, 22, 30, 0, 0},
        {0, "10:30:15.5", ZKSUCCESS, kNone, kNone, kNone, 10, 30, 15, 50},
        {0, "10:30:15:123", ZKSUCCESS, kNone, kNone, kNone, 10, 30, 15, 12},
        {0, "10:30 12/25/1997", ZKSUCCESS, 1997, 12, 25, 10, 30, 0, 0},
        {0, "24:00", ZKFAIL_BAD_FORMAT},
        {0, "12/25/1997 10:60", ZKFAIL_BAD_FORMAT},
        {0, "10 PM", ZKFAIL_BAD_FORMAT},
        {0, "25 December 1997 10 PM", ZKSUCCESS, 1997, 12, 25, 22, 0, 0, 0},
        // Noon and midnight with AM and PM, in any case.
        {0, "12/25/1997 12:30 AM", ZKSUCCESS, 1997, 12, 25, 0, 30, 0, 0},
        {0, "12/25/1997 12:00 pm", ZKSUCCESS, 1997, 12, 25, 12, 0, 0, 0},
        {0, "12/25/1997 12:30 PM", ZKSUCCESS, 1997, 12, 25, 12, 30, 0, 0},
        {0, "12/25/1997 11:59 pm", ZKSUCCESS, 1997, 12, 25, 23, 59, 0, 0},
        {0, "12/25/1997 1 am", ZKSUCCESS, 1997, 12, 25, 1, 0, 0, 0},
        // Dates the platform refuses, and numbers too large for a field.
        {0, "2/30/2026", ZKFAIL_BAD_FORMAT},
        {0, "1/65537/2000", ZKFAIL_BAD_FORMAT},
        {0, "12/25/99999999999", ZKFAIL_BAD_FORMAT},
        // Nothing that starts a date.
        {0, "-5", ZKFAIL_END_OF_DATA},
    };
    const uint16_t defaultFlags = session_->intl.flags;
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.text);
        // The order flags are cleared before the row's own is set, since GetDate tests them one
        // after another. With order 0 none is left, which GetDate reads as month first.
        session_->intl.flags = static_cast<uint16_t>(
            (defaultFlags & ~(VINTL_DATE_MDY | VINTL_DATE_DMY | VINTL_DATE_YMD)) | c.order);
        TIMEDATE result = {{0x12345678, 0x12345678}};
        const char *end = nullptr;
        ASSERT_EQ(String2Date(c.text, session_, &result, &end), c.status);
        if (c.status != ZKSUCCESS) continue;
        // Each accepted text must be used up completely, so a row cannot pass with part of its
        // text unread.
        EXPECT_EQ(*end, '\0');
        const VTIME fields = local(result);
        EXPECT_EQ(fields.year, c.year);
        EXPECT_EQ(fields.month, c.month);
        EXPECT_EQ(fields.day, c.day);
        EXPECT_EQ(fields.hour, c.hour);
        EXPECT_EQ(fields.minute, c.minute);
        EXPECT_EQ(fields.second, c.second);
        EXPECT_EQ(fields.hundredth, c.hundredth);
    }
    session_->intl.flags = defaultFlags;
}

// "1997" holds digits only, so the search for a deciding character reaches the NUL. The result
// starts as zero, which makes the written ones visible.
TEST_F(ParseTest, ATextWithoutADateOrTimeGivesAllBitsOne) {
    TIMEDATE result = {};
    const char *end = nullptr;
    const char text[] = "1997";
    EXPECT_EQ(String2Date(text, session_, &result, &end), ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(result.w[0], 0xFFFFFFFFu);
    EXPECT_EQ(result.w[1], 0xFFFFFFFFu);
    EXPECT_EQ(end, text);

    // The end is where the parser stopped reading.
    const char trailing[] = "12/25/1997 10:30 rest";
    ASSERT_EQ(String2Date(trailing, session_, &result, &end), ZKSUCCESS);
    // GetTime passes over the blank while looking for an AM or PM text, so the end is at the 'r'
    // and not before it.
    EXPECT_STREQ(end, "rest");
}

// The rest shows how far the name was matched. "mayday" ends after the three letters of "may",
// "Octopus" after "Octo", where the fifth letter differs. "ju" fits two months but is too short
// for either, so the pointer must not move.
TEST_F(ParseTest, MonthNames) {
    struct MonthCase {
        const char *text;
        uint16_t month;
        const char *rest;
    };
    const MonthCase cases[] = {
        {"january", 1, ""}, {"Feb 2", 2, " 2"}, {"DECEMBER", 12, "EMBER"},
        {"Decem.", 12, ""}, {"sep.", 9, ""},    {"mayday", 5, "day"},
        {"ju", 0, "ju"},    {"", 0, ""},        {"Octopus", 10, "pus"},
    };
    for (const MonthCase &c : cases) {
        SCOPED_TRACE(c.text);
        const char *p = c.text;
        EXPECT_EQ(GetMonth(&p), c.month);
        EXPECT_STREQ(p, c.rest);
    }
}

// `number` counts only for a number that was read. `after` is 0 for every failure, because
// ScanString then resets the position.
struct ScanCase {
    const char *text;
    uint32_t start;
    uint16_t type;
    uint16_t accepted;  // list-separator word of the format
    uint32_t status;
    double number;
    uint32_t after;
};

// The first rows walk through one list as a caller would. From 0 the 1 is read and the position is
// 1, at the comma, which the caller steps over itself. From 2 the 3 is read and the '-' at 4
// stays; from 5 the 5 is read. From 7 the blank is skipped and the 7 ends at 9, the length, where
// the next call finds no more data.
TEST_F(ParseTest, ScanStringTakesOneElementAtATime) {
    const ScanCase cases[] = {
        {"1, 3-5, 7", 0, ZKTYPE_NUMBER_LIST, 0x200E, ZKSUCCESS, 1, 1},
        {"1, 3-5, 7", 2, ZKTYPE_NUMBER_LIST, 0x200E, ZKSUCCESS, 3, 4},  // '-' stays
        {"1, 3-5, 7", 5, ZKTYPE_NUMBER_LIST, 0x200E, ZKSUCCESS, 5, 6},
        {"1, 3-5, 7", 7, ZKTYPE_NUMBER_LIST, 0x200E, ZKSUCCESS, 7, 9},
        {"1, 3-5, 7", 9, ZKTYPE_NUMBER_LIST, 0x200E, ZKFAIL_END_OF_DATA, 0, 0},
        {"7 \t ", 0, ZKTYPE_NUMBER_LIST, 0x200E, ZKSUCCESS, 7, 4},
        {"7 \t ", 4, ZKTYPE_NUMBER_LIST, 0x200E, ZKFAIL_END_OF_DATA, 0, 0},
        {" \t\n", 0, ZKTYPE_NUMBER_LIST, 0x200E, ZKFAIL_END_OF_DATA, 0, 0},
        {"1 2", 0, ZKTYPE_NUMBER_LIST, 0x2001, ZKSUCCESS, 1, 1},  // a space separates
        {"1 \t2", 0, ZKTYPE_NUMBER_LIST, 0x2002, ZKSUCCESS, 1, 3},
        {"1e999", 0, ZKTYPE_NUMBER_LIST, 0x200E, ZKFAIL_OVERFLOW, 0, 0},
        {"x", 0, ZKTYPE_NUMBER_LIST, 0x200E, ZKSUCCESS, 0, 0},  // nothing read
        {"12/25/1997, x", 0, ZKTYPE_DATETIME_LIST, 0x200E, ZKSUCCESS, 0, 10},
        {"12/25, x", 0, ZKTYPE_DATETIME_LIST, 0x200E, ZKFAIL_BAD_FORMAT, 0, 0},
    };
    for (const ScanCase &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" from " << c.start);
        // A copy, so that the row's separators do not change the session's format.
        ZKIVALUEFORMAT format = session_->format;
        format.listSeparators = c.accepted;
        uint32_t position = c.start;
        // No row expects -1, so a value that was not written is noticed. The variable also serves
        // as the 8 bytes for a date-time, which is why only numbers are compared below.
        double value = -1;
        EXPECT_EQ(ScanString(c.text, static_cast<uint32_t>(std::strlen(c.text)), c.type, &format,
                             session_, &position, &value),
                  c.status);
        EXPECT_EQ(position, c.after);
        if (c.status == ZKSUCCESS && c.type == ZKTYPE_NUMBER_LIST) {
            EXPECT_EQ(value, c.number);
        }
    }
}

TEST_F(ParseTest, ScanStringReadsLongElementsAndOnlyTheGivenLength) {
    // An element longer than the work buffer, followed by bytes outside the given length.
    const std::string digits = "1" + std::string(99, '0');
    // Two blanks and 100 digits lie within the given length. If the three nines behind them were
    // read too, the value would be about 1e102 instead of 1e99.
    const std::string text = "  " + digits + "999";
    uint32_t position = 0;
    double value = 0;
    ASSERT_EQ(ScanString(text.data(), static_cast<uint32_t>(2 + digits.size()), ZKTYPE_NUMBER_LIST,
                         nullptr, session_, &position, &value),
              ZKSUCCESS);
    EXPECT_EQ(value, 1e99);
    EXPECT_EQ(position, 2 + digits.size());

    // The value may go nowhere.
    position = 0;
    // Without a place for the value the element is still read and the position still advances.
    EXPECT_EQ(ScanString("4", 1, ZKTYPE_NUMBER_LIST, nullptr, session_, &position, nullptr),
              ZKSUCCESS);
    EXPECT_EQ(position, 1u);
}

TEST_F(ParseTest, ListValuesAsText) {
    char output[ZKI_DATETIME_TEXT_MAX + 1];
    const double number = 3.5;
    // The '#' filling shows which bytes the call wrote.
    std::memset(output, '#', sizeof output);
    EXPECT_EQ(ListType2String(&number, output, ZKTYPE_NUMBER_LIST, ZKTYPE_TEXT, nullptr, session_),
              3);
    EXPECT_STREQ(output, "3.5");
    std::memset(output, '#', sizeof output);
    EXPECT_EQ(
        ListType2String(&number, output, ZKTYPE_NUMBER_LIST, ZKTYPE_TEXT_LIST, nullptr, session_),
        3);
    // The fourth character is still the filling, so nothing was written behind the three
    // characters of the text.
    EXPECT_EQ(std::string(output, 4), "3.5#");  // no terminator inside a list

    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    char expected[80];
    uint16_t expectedLength = 0;
    ASSERT_EQ(ConvertTIMEDATEToText(&session_->intl, &session_->format.time, &now, expected,
                                    ZKI_DATETIME_TEXT_MAX, &expectedLength),
              VNOERROR);
    // Zeros this time, because a date-time is written without a NUL and the comparison below reads
    // output as a string.
    std::memset(output, 0, sizeof output);
    EXPECT_EQ(
        ListType2String(&now, output, ZKTYPE_DATETIME_LIST, ZKTYPE_TEXT_LIST, nullptr, session_),
        expectedLength);
    EXPECT_EQ(std::string(output), std::string(expected, expectedLength));

    // A value the platform cannot format, and types that are not list values, give nothing.
    TIMEDATE garbage;
    std::memset(&garbage, 0xFF, sizeof garbage);
    std::memset(output, '#', sizeof output);
    EXPECT_EQ(
        ListType2String(&garbage, output, ZKTYPE_DATETIME_LIST, ZKTYPE_TEXT, nullptr, session_), 0);
    EXPECT_EQ(output[0], '\0');
    // The single-value type is refused as a source even though its target is valid; the next call
    // has a valid source and a refused target.
    EXPECT_EQ(ListType2String(&number, output, ZKTYPE_NUMBER, ZKTYPE_TEXT, nullptr, session_), 0);
    EXPECT_EQ(
        ListType2String(&number, output, ZKTYPE_NUMBER_LIST, ZKTYPE_NUMBER, nullptr, session_), 0);
}

// Covers zero, an inner and a trailing zero digit, and the largest number with its five digits.
TEST(SmallNumbers, ZKIwtoa) {
    const struct {
        uint16_t number;
        const char *text;
    } cases[] = {{0, "0"}, {7, "7"}, {100, "100"}, {65535, "65535"}};
    for (const auto &c : cases) {
        char output[8];
        // With this filling a missing NUL would make the text longer than expected.
        std::memset(output, '#', sizeof output);
        const char *end = ZKIwtoa(c.number, output);
        EXPECT_STREQ(output, c.text);
        // The returned address must be that of the NUL, so that a caller can go on writing there.
        EXPECT_EQ(end, output + std::strlen(c.text));
    }
}

}  // namespace
