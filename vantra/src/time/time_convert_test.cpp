/*
 * Checks the conversions between local records and GMT stamps in both directions, and the reading
 * of clock and zone. FixedTime sets the clock and zone rule for each test, so results do not
 * depend on the machine or the season. The round-trip table covers the machine's own zone, where
 * its rules settle daylight saving; a separate test covers other zones, where the record's offset
 * and flag do. The remaining tests cover refused fields, stamps lacking a date or time, values
 * that are not stamps, and a fixed clock text that cannot be read.
 */
#include <gtest/gtest.h>

#include "time/clock.h"
#include "time/stamp.h"
#include "time/time_test_env.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace {

using vantra::timetest::FixedTime;
using vantra::timetest::kBerlin;
using vantra::timetest::kNewYork;

// The expected stamp is built straight from GMT text, without passing through the conversions
// under test. Unreadable text records a failure and gives instant 0.
TIMEDATE gmtTime(const char *iso) {
    const auto instant = vantra::gmtInstantOfIsoText(iso);
    EXPECT_TRUE(instant.has_value()) << iso;
    return vantra::stamp::full(instant.value_or(0));
}

// Seconds and hundredths are set to 0 and not -1, so the record has a complete time and converts
// to a full stamp. Zone numbers are positive west of GMT: 5 for New York, -1 for Berlin.
VTIME local(int year, int month, int day, int hour, int minute, int zone, int dst) {
    VTIME t{};
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = 0;
    t.hundredth = 0;
    t.zone = zone;
    t.dst = dst;
    return t;
}

// Compares the raw words, which is stricter than asking whether two values sort as equal.
bool sameStamp(const TIMEDATE &a, const TIMEDATE &b) {
    return a.w[0] == b.w[0] && a.w[1] == b.w[1];
}

// The hour, minute and flag expected back are listed apart from the input because they can differ:
// a skipped time moves on, and a winter flag on a July date comes back as 1.
struct RoundTrip {
    const char *name;
    const char *rule;
    VTIME in;
    const char *expectGmt;
    int backHour, backMinute, backDst;  // local time after converting back
};

// Gives GoogleTest the case name to print in place of the bytes of the struct.
void PrintTo(const RoundTrip &c, std::ostream *os) {
    *os << c.name;
}

class LocalGmtRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Local -> GMT -> local in the machine's zone, including both daylight-saving changes.
TEST_P(LocalGmtRoundTrip, ConvertsBothWays) {
    const RoundTrip &c = GetParam();
    FixedTime fixed("2026-01-10T12:00:00Z", c.rule);  // winter: the current dst flag is 0
    VTIME t = c.in;
    // An assertion rather than an expectation, because the rest of the test has no meaning without
    // a converted stamp.
    ASSERT_EQ(TimeLocalToGM(&t), VNOERROR);
    EXPECT_TRUE(sameStamp(t.gm, gmtTime(c.expectGmt)));

    // Starts from an empty record holding just the stamp, so nothing from the input can leak into
    // the fields checked below.
    VTIME back{};
    back.gm = t.gm;
    ASSERT_EQ(TimeGMToLocal(&back), VNOERROR);
    EXPECT_EQ(back.year, c.in.year);
    EXPECT_EQ(back.month, c.in.month);
    EXPECT_EQ(back.day, c.in.day);
    EXPECT_EQ(back.hour, c.backHour);
    EXPECT_EQ(back.minute, c.backMinute);
    EXPECT_EQ(back.dst, c.backDst);
    // The zone comes back unchanged in summer too, since it names the standard offset and saving
    // lives in the flag.
    EXPECT_EQ(back.zone, c.in.zone);

    // What came back converts to the same stamp again (the repeated hour included).
    VTIME again = back;
    ASSERT_EQ(TimeLocalToGM(&again), VNOERROR);
    EXPECT_TRUE(sameStamp(again.gm, t.gm));
}

// The repeated cases differ in nothing but the flag: Berlin's 02:30 on 25 October is 00:30 GMT
// with summer's two hours and 01:30 GMT with winter's one. In the skipped case 02:30 less one hour
// is 01:30 GMT, by which time summer time has begun, so it reads back as 03:30 with the flag set.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalGmtRoundTrip,
    testing::Values(
        RoundTrip{"BerlinWinter", kBerlin, local(2026, 1, 15, 12, 0, -1, 0), "2026-01-15T11:00Z",
                  12, 0, 0},
        // The record carries winter's dst flag; the zone's rules still apply summer time.
        RoundTrip{"BerlinSummer", kBerlin, local(2026, 7, 15, 12, 0, -1, 0), "2026-07-15T10:00Z",
                  12, 0, 1},
        RoundTrip{"NewYorkWinter", kNewYork, local(2026, 1, 15, 12, 0, 5, 0), "2026-01-15T17:00Z",
                  12, 0, 0},
        RoundTrip{"NewYorkSummer", kNewYork, local(2026, 7, 15, 12, 0, 5, 1), "2026-07-15T16:00Z",
                  12, 0, 1},
        RoundTrip{"BerlinRepeatedFirst", kBerlin, local(2026, 10, 25, 2, 30, -1, 1),
                  "2026-10-25T00:30Z", 2, 30, 1},
        RoundTrip{"BerlinRepeatedSecond", kBerlin, local(2026, 10, 25, 2, 30, -1, 0),
                  "2026-10-25T01:30Z", 2, 30, 0},
        RoundTrip{"NewYorkRepeatedFirst", kNewYork, local(2026, 11, 1, 1, 30, 5, 1),
                  "2026-11-01T05:30Z", 1, 30, 1},
        RoundTrip{"NewYorkRepeatedSecond", kNewYork, local(2026, 11, 1, 1, 30, 5, 0),
                  "2026-11-01T06:30Z", 1, 30, 0},
        // A time in the skipped hour is read with winter's offset: it lands after the gap.
        RoundTrip{"BerlinSkipped", kBerlin, local(2026, 3, 29, 2, 30, -1, 0), "2026-03-29T01:30Z",
                  3, 30, 1},
        RoundTrip{"NewYorkSkipped", kNewYork, local(2026, 3, 8, 2, 30, 5, 0), "2026-03-08T07:30Z",
                  3, 30, 1},
        RoundTrip{"NoSavingUtc", "UTC0", local(2026, 7, 15, 12, 0, 0, 0), "2026-07-15T12:00Z", 12,
                  0, 0}),
    [](const testing::TestParamInfo<RoundTrip> &param) { return std::string(param.param.name); });

// A zone other than the machine's is a fixed offset, and TimeGMToLocalZone converts back in it.
TEST(TimeLocalToGM, OtherZonesAreFixedOffsets) {
    // Berlin's number is -1, which no row uses, so each case takes the branch for a zone that is
    // not the machine's.
    FixedTime fixed("2026-01-10T12:00:00Z", kBerlin);
    struct Case {
        // For zones off the full hour the minutes stand in front of the two hour digits, and the
        // sign covers both: -3005 makes 12:00 local 06:30 GMT.
        int zone, dst;
        const char *expectGmt;
    } cases[] = {
        {5, 0, "2026-07-15T17:00Z"},      // New York's number, but not the machine's zone
        {5, 1, "2026-07-15T16:00Z"},      // one hour of saving as the record says
        {0, 0, "2026-07-15T12:00Z"},      //
        {-3005, 0, "2026-07-15T06:30Z"},  // 5:30 east
        {3003, 0, "2026-07-15T15:30Z"},   // 3:30 west
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        VTIME t = local(2026, 7, 15, 12, 0, c.zone, c.dst);
        ASSERT_EQ(TimeLocalToGM(&t), VNOERROR);
        EXPECT_TRUE(sameStamp(t.gm, gmtTime(c.expectGmt)));
        VTIME back{};
        back.gm = t.gm;
        // TimeGMToLocalZone reads both fields, unlike TimeGMToLocal, which overwrites them.
        back.zone = c.zone;
        back.dst = c.dst;
        ASSERT_EQ(TimeGMToLocalZone(&back), VNOERROR);
        EXPECT_EQ(back.hour, 12);
        EXPECT_EQ(back.minute, 0);
        EXPECT_EQ(back.day, 15);
    }
}

TEST(TimeLocalToGM, RefusesInvalidFieldsAndKeepsTheStamp) {
    FixedTime fixed("2026-01-10T12:00:00Z", "UTC0");
    // The partly missing rows check that a single -1 is an error and not a missing half. The last
    // row has valid fields, but 23:00 at five hours west is 04:00 GMT on the day after the
    // maximum.
    struct Case {
        const char *what;
        int year, month, day, hour, minute, second, hundredth, zone;
    } cases[] = {
        {"month 13", 2026, 13, 1, 10, 0, 0, 0, 0},
        {"month 0", 2026, 0, 1, 10, 0, 0, 0, 0},
        {"31 February", 2026, 2, 31, 10, 0, 0, 0, 0},
        {"29 February, not a leap year", 2026, 2, 29, 10, 0, 0, 0, 0},
        {"29 February 1900", 1900, 2, 29, 10, 0, 0, 0, 0},
        {"31 April", 2026, 4, 31, 10, 0, 0, 0, 0},
        {"day 0", 2026, 1, 0, 10, 0, 0, 0, 0},
        {"year 0", 0, 1, 1, 10, 0, 0, 0, 0},
        {"year 10000", 10000, 1, 1, 10, 0, 0, 0, 0},
        {"hour 24", 2026, 1, 1, 24, 0, 0, 0, 0},
        {"minute 60", 2026, 1, 1, 10, 60, 0, 0, 0},
        {"second 60", 2026, 1, 1, 10, 0, 60, 0, 0},
        {"hundredth 100", 2026, 1, 1, 10, 0, 0, 100, 0},
        {"only the year missing", -1, 1, 1, 10, 0, 0, 0, 0},
        {"only the hour missing", 2026, 1, 1, -1, 0, 0, 0, 0},
        {"zone with 60 minutes", 2026, 1, 1, 10, 0, 0, 0, 6001},
        {"beyond the maximum", 9999, 12, 31, 23, 0, 0, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The stamp starts as the marker 7, 7, so any write to it during a refused call shows up
        // below. The values are positional, with the weekday fourth.
        VTIME t{c.year,   c.month,     c.day, 0,      c.hour,  c.minute,
                c.second, c.hundredth, 0,     c.zone, {{7, 7}}};
        EXPECT_EQ(TimeLocalToGM(&t), VERR_TIME_INVALID);
        EXPECT_EQ(t.gm.w[0], 7u);
        EXPECT_EQ(t.gm.w[1], 7u);
    }
    // The accepted counterpart to the refused 29 February rows: 2024 is a leap year.
    VTIME leap = local(2024, 2, 29, 10, 0, 0, 0);
    EXPECT_EQ(TimeLocalToGM(&leap), VNOERROR);
    EXPECT_EQ(TimeLocalToGM(nullptr), VERR_BAD_PARAM);
}

// Stamps without a date or without a time carry local fields and are not moved by any zone.
TEST(TimeLocalToGM, DateOnlyAndTimeOnlyStamps) {
    // One zone east and one west of GMT, so a wrongly applied offset would show in either
    // direction.
    for (const char *rule : {kBerlin, kNewYork}) {
        SCOPED_TRACE(rule);
        FixedTime fixed("2026-07-01T12:00:00Z", rule);
        // Zone 5 with saving is set on purpose: in the New York run it is the machine's own zone,
        // and the date must still not move.
        VTIME dateOnly{2026, 3, 29, 0, -1, -1, -1, -1, 1, 5, {}};
        ASSERT_EQ(TimeLocalToGM(&dateOnly), VNOERROR);
        EXPECT_EQ(TimeExtractJulianDate(&dateOnly.gm), 2461129u);
        EXPECT_EQ(TimeExtractTicks(&dateOnly.gm), 0u);

        VTIME timeOnly{-1, -1, -1, 0, 23, 30, 15, 50, 1, 5, {}};
        ASSERT_EQ(TimeLocalToGM(&timeOnly), VNOERROR);
        EXPECT_EQ(TimeExtractJulianDate(&timeOnly.gm), 0u);
        // The local time is stored as it stands: 84615 seconds x 100 + 50.
        EXPECT_EQ(TimeExtractTicks(&timeOnly.gm), 8461550u);

        VTIME back{};
        back.gm = dateOnly.gm;
        ASSERT_EQ(TimeGMToLocal(&back), VNOERROR);
        EXPECT_EQ(back.year, 2026);
        EXPECT_EQ(back.month, 3);
        EXPECT_EQ(back.day, 29);
        EXPECT_EQ(back.weekday, 1);  // a Sunday
        EXPECT_EQ(back.hour, -1);
        EXPECT_EQ(back.hundredth, -1);

        // Cleared so that the date fields of the previous conversion cannot satisfy the checks
        // that follow.
        back = VTIME{};
        back.gm = timeOnly.gm;
        ASSERT_EQ(TimeGMToLocal(&back), VNOERROR);
        EXPECT_EQ(back.year, -1);
        EXPECT_EQ(back.day, -1);
        EXPECT_EQ(back.weekday, -1);
        EXPECT_EQ(back.hour, 23);
        EXPECT_EQ(back.minute, 30);
        EXPECT_EQ(back.second, 15);
        EXPECT_EQ(back.hundredth, 50);
    }
    // Neither date nor time: the wildcard.
    VTIME none{-1, -1, -1, 0, -1, -1, -1, -1, 0, 0, {}};
    ASSERT_EQ(TimeLocalToGM(&none), VNOERROR);
    TIMEDATE wildcard;
    TimeConstant(VTIME_CONST_WILDCARD, &wildcard);
    // The zeros in the dst and zone fields play no part, as the conversion returns before it reads
    // them.
    EXPECT_TRUE(sameStamp(none.gm, wildcard));
}

TEST(TimeGMToLocal, ZeroStampConvertsAndNonStampsAreRefused) {
    FixedTime fixed("2026-01-10T12:00:00Z", "UTC0");
    VTIME t{};
    t.gm = TIMEDATE{{0, 0}};
    ASSERT_EQ(TimeGMToLocal(&t), VNOERROR);
    // Years are counted with a year 0, which is 1 BC, so 4714 BC is -4713. TimeLocalToGM accepts
    // years 1 to 9999, so this record could not be converted back.
    EXPECT_EQ(t.year, -4713);  // Julian day 0: 24 November 4714 BC
    EXPECT_EQ(t.month, 11);
    EXPECT_EQ(t.day, 24);
    EXPECT_EQ(t.hour, 0);

    // Besides all bits one, the list holds a tick count one past the day's last, a bit outside the
    // day mask that is neither flag, and a tick count far too large beside an ordinary day number.
    for (const TIMEDATE bad : {TIMEDATE{{0xFFFFFFFFu, 0xFFFFFFFFu}}, TIMEDATE{{8640000u, 0}},
                               TIMEDATE{{0, 0x01000000u}}, TIMEDATE{{0x01000000u, 100}}}) {
        VTIME b{};
        b.gm = bad;
        EXPECT_EQ(TimeGMToLocal(&b), VERR_TIME_INVALID);
        EXPECT_EQ(TimeGMToLocalZone(&b), VERR_TIME_INVALID);
    }
}

TEST(Clock, FixedClockAndZoneAreHonoured) {
    {
        // Each block has its own FixedTime, and its results are read while that object is alive.
        FixedTime fixed("2026-03-15T10:00:00Z", kBerlin);
        TIMEDATE now;
        OSCurrentTIMEDATE(&now);
        EXPECT_TRUE(sameStamp(now, gmtTime("2026-03-15T10:00:00Z")));
        // The odd starting values show that the call really writes both results.
        int32_t zone = 99;
        VBOOL dst = 99;
        OSCurrentTimeZone(&zone, &dst);
        EXPECT_EQ(zone, -1);
        EXPECT_EQ(dst, VFALSE);
    }
    {
        // The text carries its own offset of four hours, so 12:00 becomes 16:00 GMT. New York
        // still reports 5 in July, with the flag telling of the saved hour.
        FixedTime fixed("2026-07-04T12:00:00.25-04:00", kNewYork);
        TIMEDATE now;
        OSCurrentTIMEDATE(&now);
        EXPECT_TRUE(sameStamp(now, gmtTime("2026-07-04T16:00:00.25Z")));
        int32_t zone = 0;
        VBOOL dst = VFALSE;
        OSCurrentTimeZone(&zone, &dst);
        EXPECT_EQ(zone, 5);
        EXPECT_EQ(dst, VTRUE);
    }
    {
        // Not a date-time: the machine's clock, which is past 2020.
        FixedTime fixed("2026-02-30T10:00:00Z", "UTC0");
        // 30 February does not exist, so the text is rejected and the flag for an invalid clock is
        // raised.
        EXPECT_TRUE(vantra::vantraClockInvalid());
        TIMEDATE now;
        OSCurrentTIMEDATE(&now);
        // Day 2458850 is 1 January 2020, which is 7305 days after day 2451545.
        EXPECT_GT(TimeExtractJulianDate(&now), 2458850u);
    }
}

}  // namespace
