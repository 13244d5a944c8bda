/*
 * Checks the date-time calls: building a value from calendar parts and taking it apart again,
 * adjustment, differences, comparison, constants and refused input. The fixture pins the clock and
 * starts the library before a test body runs, while the local zone is set per test through
 * VANTRA_TZ, so values must be made and fetched while that setting is in scope. A created value is
 * examined as GMT ticks through its properties and as local parts through a fetch. Where a call
 * returns a plain number, the last error is read too, because 0 may be an answer or a refusal.
 */
#include <climits>
#include <cstring>

#include "zksess/library_fixture.h"
#include "zksupp/datetime/scoped_env.h"

namespace {

using zkapi_test::LibraryTest;
using zkapi_test::ScopedEnv;

// POSIX zone rules: one hour east of GMT, with summer time from the last Sunday of March, which is
// the 29th in 2026. New York changes on the second Sunday, 8 March, so the days used below lie on
// either side of each change.
constexpr const char *kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char *kNewYork = "EST5EDT,M3.2.0,M11.1.0";
// A tick is a hundredth of a second: 60 * 60 * 100 = 360000 to the hour.
constexpr int32_t kTicksPerHour = 360000;

ZKSTATUS lastError() {
    ZKSTATUS code = 0;
    ZKErrorFetch(&code, nullptr, nullptr);
    return code;
}

class DatetimeTest : public LibraryTest {
  protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs on a
    // library that did not start.
    void SetUp() override { ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS); }

    // Builds a value from local wall-clock parts; weekday, dst and zone are passed as 0 because
    // the flag 1 selects the zone in force. EXPECT is used since ASSERT cannot return from a
    // function with a result, so after a failure the test goes on.
    static ZKDATETIME make(int32_t year, int32_t month, int32_t day, int32_t hour,
                           int32_t minute = 0, int32_t second = 0, int32_t hundredth = 0) {
        const ZKTIMEPARTS parts = {year, month, day, 0, hour, minute, second, hundredth, 0, 0};
        ZKDATETIME datetime{};
        EXPECT_EQ(ZKDatetimeCreate(&parts, 1, &datetime), ZKSUCCESS);
        return datetime;
    }

    static int32_t property(const ZKDATETIME &datetime, uint32_t code) {
        int32_t value = -1;
        EXPECT_EQ(ZKDatetimeGetProperty(&datetime, code, &value), ZKSUCCESS);
        return value;
    }

    // Members are constructed before SetUp runs, so the clock is already fixed when the library is
    // initialised.
    ScopedEnv clock_{"VANTRA_CLOCK", "2026-03-15T10:00:00Z"};
};

struct RoundTrip {
    const char *zone;
    int32_t day;  // of March 2026, 12:00 local
    // Hour of the GMT tick count: noon in Berlin is 11 in winter time and 10 in summer time.
    int32_t gmtHour;
    // Counted from Sunday = 1 to Saturday = 7.
    int32_t weekday;
    int32_t dst;
    // Hours west of GMT, so Berlin is -1. It keeps its standard value in summer, when dst carries
    // the change.
    int32_t zoneNumber;
};

TEST_F(DatetimeTest, CreateAndFetchRoundTripInTwoZonesAcrossDaylightSaving) {
    const RoundTrip cases[] = {
        {kBerlin, 28, 11, 7, 0, -1},  // Saturday, winter time
        {kBerlin, 30, 10, 2, 1, -1},  // Monday, summer time
        {kNewYork, 7, 17, 7, 0, 5},   // Saturday, standard time
        {kNewYork, 9, 16, 2, 1, 5},   // Monday, daylight time
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " March " << c.day);
        ScopedEnv zone("VANTRA_TZ", c.zone);
        const ZKTIMEPARTS parts = {2026, 3, c.day, 0, 12, 34, 56, 78, 0, 0};
        ZKDATETIME datetime{};
        ASSERT_EQ(ZKDatetimeCreate(&parts, 1, &datetime), ZKSUCCESS);
        const int32_t ticks = property(datetime, ZKDATETIME_TICKS);
        // Whole hours are enough here: 11:34:56.78 GMT is 4169678 ticks, and 4169678 / 360000
        // gives 11.
        EXPECT_EQ(ticks / kTicksPerHour, c.gmtHour);

        ZKTIMEPARTS back{};
        ASSERT_EQ(ZKDatetimeFetch(&datetime, &back), ZKSUCCESS);
        const ZKTIMEPARTS expected = {2026, 3,  c.day, c.weekday, 12,
                                      34,   56, 78,    c.dst,     c.zoneNumber};
        // One comparison covers the weekday, dst and zone too, which went in as 0 and must come
        // back worked out from the date and the zone rules.
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0)
            << back.year << "-" << back.month << "-" << back.day << " wd " << back.weekday << " "
            << back.hour << ":" << back.minute << ":" << back.second << "." << back.hundredth
            << " dst " << back.dst << " zone " << back.zone;

        // The same parts with another zone given and its flag: eight hours west, less the
        // hour of daylight saving, whatever the date.
        const ZKTIMEPARTS given = {2026, 3, c.day, 0, 12, 34, 56, 78, 1, 8};
        ZKDATETIME fixed{};
        ASSERT_EQ(ZKDatetimeCreate(&given, 0, &fixed), ZKSUCCESS);
        // 12 + 8 - 1 = 19 for both zones in the table, which shows that VANTRA_TZ plays no part
        // when the flag is 0.
        EXPECT_EQ(property(fixed, ZKDATETIME_TICKS) / kTicksPerHour, 19);
    }
}

TEST_F(DatetimeTest, AdjustKeepsTheWallClockAcrossTheChangeToSummerTime) {
    ScopedEnv zone("VANTRA_TZ", kBerlin);
    const ZKDATETIME saturday = make(2026, 3, 28, 12);
    ZKDATETIME sunday = saturday;
    // Here the parts are amounts to add, not a date, so zeros mean no change.
    const ZKTIMEPARTS oneDay = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(ZKDatetimeAdjust(&oneDay, &sunday), ZKSUCCESS);
    ZKTIMEPARTS parts{};
    ASSERT_EQ(ZKDatetimeFetch(&sunday, &parts), ZKSUCCESS);
    EXPECT_EQ(parts.day, 29);
    EXPECT_EQ(parts.hour, 12);
    EXPECT_EQ(parts.dst, 1);
    // Noon on the 28th is 11:00 GMT and noon on the 29th is 10:00 GMT, so 23 hours have passed
    // although the calendar day moved by one.
    EXPECT_EQ(ZKDatetimeGetDiff(&sunday, &saturday, ZKDTDIFF_HOUR), 23);
    EXPECT_EQ(ZKDatetimeGetDiff(&sunday, &saturday, ZKDTDIFF_DAY), 1);
    EXPECT_GT(ZKDatetimeCompare(&sunday, &saturday), 0);
    EXPECT_EQ(ZKDatetimeCompare(&saturday, &saturday), 0);

    // A result past the maximum is refused and the value kept.
    ZKDATETIME maximum{};
    ASSERT_EQ(ZKDatetimeConstant(ZKDTCONST_MAXIMUM, &maximum), ZKSUCCESS);
    ZKDATETIME kept = maximum;
    const ZKTIMEPARTS oneYear = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ZKDatetimeAdjust(&oneYear, &kept), ZKFAIL_INVALID_DATETIME);
    EXPECT_EQ(std::memcmp(&kept, &maximum, sizeof kept), 0);
}

struct DiffCase {
    ZKDATETIME first;
    ZKDATETIME second;
    uint32_t unit;
    int32_t expected;
};

TEST_F(DatetimeTest, DifferenceUnits) {
    // With no offset and no daylight saving, local days are 24 hours long and the expected numbers
    // follow from plain arithmetic.
    ScopedEnv zone("VANTRA_TZ", "UTC0");
    const ZKDATETIME march1 = make(2026, 3, 1, 0);
    const ZKDATETIME january31 = make(2026, 1, 31, 0);
    const ZKDATETIME ten = make(2026, 3, 15, 10, 0, 0, 75);
    const ZKDATETIME tenQuarter = make(2026, 3, 15, 10, 0, 0, 25);
    const ZKDATETIME later = make(2026, 3, 15, 11, 29, 59, 0);  // 5399 seconds after ten
    const ZKDATETIME newYear = make(2027, 1, 1, 0);
    const ZKDATETIME yearEnd = make(2026, 12, 31, 0);
    const ZKDATETIME old = make(1900, 1, 1, 0);

    // Expected values are first minus second. Years are subtracted as calendar numbers, so one day
    // across New Year counts as 1. Seconds leave out the hundredths of both values: ten to later
    // is really 5398.25 seconds, yet 5399 is expected.
    const DiffCase cases[] = {
        {march1, january31, ZKDTDIFF_YEAR, 0},
        {march1, january31, ZKDTDIFF_MONTH, 1},  // 2 months, less 1 because 1 < 31
        {january31, march1, ZKDTDIFF_MONTH, -2},
        {newYear, yearEnd, ZKDTDIFF_YEAR, 1},
        {newYear, yearEnd, ZKDTDIFF_MONTH, 0},
        {march1, january31, ZKDTDIFF_DAY, 29},
        {march1, january31, ZKDTDIFF_WEEKDAY, -6},  // Sunday (1) minus Saturday (7)
        {march1, january31, ZKDTDIFF_HOUR, 696},
        {march1, january31, ZKDTDIFF_MINUTE, 41760},
        {march1, january31, ZKDTDIFF_SECOND, 2505600},
        {march1, january31, ZKDTDIFF_HUNDREDTH, 250560000},
        {march1, january31, ZKDTDIFF_ZONE, 0},
        {ten, later, ZKDTDIFF_HOUR, -1},  // -5399 seconds, truncated toward zero
        {ten, later, ZKDTDIFF_MINUTE, -89},
        {ten, later, ZKDTDIFF_SECOND, -5399},
        {ten, tenQuarter, ZKDTDIFF_SECOND, 0},
        {ten, tenQuarter, ZKDTDIFF_HUNDREDTH, 50},
        {tenQuarter, later, ZKDTDIFF_HUNDREDTH, -539875},
        // Seconds past the 32-bit range are held at the limit, and so are their hundredths.
        {march1, old, ZKDTDIFF_SECOND, INT32_MAX},
        {march1, old, ZKDTDIFF_HUNDREDTH, INT32_MAX},
        {old, march1, ZKDTDIFF_HUNDREDTH, INT32_MIN},
    };
    for (const DiffCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " expected " << c.expected);
        EXPECT_EQ(ZKDatetimeGetDiff(&c.first, &c.second, c.unit), c.expected);
        // Several cases expect 0, so the status is what tells a true zero from a refused call.
        EXPECT_EQ(lastError(), ZKSUCCESS);
    }

    EXPECT_EQ(ZKDatetimeGetDiff(&march1, &january31, 9), 0);
    EXPECT_EQ(lastError(), ZKFAIL_ILLEGAL_ENUM);
    // A null argument returns the status itself as the number, unlike the bad unit above, which
    // returns 0.
    EXPECT_EQ(ZKDatetimeGetDiff(nullptr, &january31, ZKDTDIFF_DAY),
              static_cast<int32_t>(ZKFAIL_NULL_PARAMETER));
    EXPECT_EQ(lastError(), ZKFAIL_NULL_PARAMETER);
    // A value that is not a time stamp cannot be taken apart in local time.
    ZKDATETIME garbage;
    std::memset(&garbage, 0xFF, sizeof garbage);
    EXPECT_EQ(ZKDatetimeGetDiff(&garbage, &march1, ZKDTDIFF_YEAR), 0);
    EXPECT_EQ(lastError(), ZKFAIL_INVALID_DATETIME);
}

TEST_F(DatetimeTest, RefusalsAndConstants) {
    ScopedEnv zone("VANTRA_TZ", "UTC0");
    ZKDATETIME datetime;
    // A non-zero fill, so that the cleared word checked below must have been written by the
    // failing call.
    std::memset(&datetime, 0x77, sizeof datetime);
    const ZKTIMEPARTS month13 = {2026, 13, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ZKDatetimeCreate(&month13, 1, &datetime), ZKFAIL_INVALID_DATETIME);
    EXPECT_EQ(lastError(), ZKFAIL_INVALID_DATETIME);
    EXPECT_EQ(datetime.data[0], 0u);  // cleared
    EXPECT_EQ(ZKDatetimeCreate(nullptr, 1, &datetime), ZKFAIL_NULL_PARAMETER);

    EXPECT_EQ(ZKDatetimeConstant(4, &datetime), ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(ZKDatetimeConstant(0, &datetime), ZKFAIL_ILLEGAL_ENUM);
    ZKDATETIME minimum{}, maximum{}, wildcard{};
    ASSERT_EQ(ZKDatetimeConstant(ZKDTCONST_MINIMUM, &minimum), ZKSUCCESS);
    ASSERT_EQ(ZKDatetimeConstant(ZKDTCONST_MAXIMUM, &maximum), ZKSUCCESS);
    ASSERT_EQ(ZKDatetimeConstant(ZKDTCONST_WILDCARD, &wildcard), ZKSUCCESS);
    EXPECT_EQ(minimum.data[0], 0u);
    EXPECT_EQ(minimum.data[1], 0u);
    EXPECT_EQ(wildcard.data[1], 0xC0000000u);
    ZKDATETIME now{};
    ASSERT_EQ(ZKDatetimeGetCurrent(&now), ZKSUCCESS);
    EXPECT_LT(ZKDatetimeCompare(&minimum, &now), 0);
    EXPECT_LT(ZKDatetimeCompare(&now, &maximum), 0);
    EXPECT_EQ(ZKDatetimeCompare(&now, nullptr), static_cast<int32_t>(ZKFAIL_NULL_PARAMETER));

    // 15 March 2026 10:00 GMT, the fixed clock.
    EXPECT_EQ(property(now, ZKDATETIME_JULIAN_DATE), 2461115);
    EXPECT_EQ(property(now, ZKDATETIME_TICKS), 10 * kTicksPerHour);
    int32_t value = 0;
    EXPECT_EQ(ZKDatetimeGetProperty(&now, 3, &value), ZKFAIL_INVALID_PROPERTY);

    ZKTIMEPARTS parts;
    std::memset(&parts, 0x77, sizeof parts);
    ZKDATETIME garbage;
    std::memset(&garbage, 0xFF, sizeof garbage);
    EXPECT_EQ(ZKDatetimeFetch(&garbage, &parts), ZKFAIL_INVALID_DATETIME);
    // The first and last fields are checked, to show that the failed fetch cleared the filled
    // structure from end to end.
    EXPECT_EQ(parts.year, 0);
    EXPECT_EQ(parts.zone, 0);
}

}  // namespace
