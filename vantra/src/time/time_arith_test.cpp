/*
 * Checks order, differences, field extraction and adjustment of stamps through the public C
 * functions. Inputs are built from ISO text, from the stamp constructors or from TimeConstant, and
 * results are compared with literal values. The adjustment cases run from a table, each under a
 * fixed clock and its own zone rule, because calendar moves depend on the current zone. The other
 * tests need no fixed zone, since the functions they call work on the stamps alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "time/clock.h"
#include "time/stamp.h"
#include "time/time_test_env.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace {

using vantra::timetest::FixedTime;

// Text that does not parse records a test failure and yields the stamp of instant 0, so the test
// carries on with a defined value.
TIMEDATE gmt(const char *iso) {
    const auto instant = vantra::gmtInstantOfIsoText(iso);
    EXPECT_TRUE(instant.has_value()) << iso;
    return vantra::stamp::full(instant.value_or(0));
}

// Takes raw numbers as well as the named constants, which lets tests pass a kind that TimeConstant
// does not know.
TIMEDATE constant(uint16_t kind) {
    TIMEDATE t;
    TimeConstant(kind, &t);
    return t;
}

// Reduces a result to -1, 0 or 1, so the order test relies on the sign of a comparison and not on
// its size.
int signOf(int v) {
    return (v > 0) - (v < 0);
}

// Every pair of a list in ascending order compares as its positions do: a total order that puts
// the constants where they belong.
TEST(TimeDateCompare, TotalOrderOverEveryKindOfValue) {
    const TIMEDATE all = {{0xFFFFFFFFu, 0xFFFFFFFFu}};
    // Neighbours are chosen to be as close as possible: 2461115 is 15 March 2026, so that
    // date-only stamp stands directly before midnight of the same day, and one hundredth separates
    // the last two real stamps. Positions matter, as the checks after the loop index into the
    // list.
    const std::vector<TIMEDATE> ascending = {
        constant(VTIME_CONST_WILDCARD),
        vantra::stamp::timeOnly(0),
        vantra::stamp::timeOnly(8639999),
        constant(VTIME_CONST_MINIMUM),
        vantra::stamp::full(1),
        vantra::stamp::dateOnly(2461115),
        gmt("2026-03-15T00:00:00Z"),
        gmt("2026-03-15T00:00:00.01Z"),
        gmt("2026-03-15T23:59:59.99Z"),
        vantra::stamp::dateOnly(2461116),
        gmt("9999-12-31T23:59:59.98Z"),
        constant(VTIME_CONST_MAXIMUM),
        TIMEDATE{{0, 0x01000000u}},  // not a stamp
        all,
    };
    // All 196 ordered pairs are compared, so each value also meets itself and each pair is tried
    // both ways round.
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j)
            EXPECT_EQ(signOf(TimeDateCompare(&ascending[i], &ascending[j])),
                      signOf(static_cast<int>(i) - static_cast<int>(j)))
                << i << " vs " << j;

    // The zero stamp is the minimum; the wildcard is never "all bits one" (the parser's failure).
    const TIMEDATE zero = {{0, 0}};
    // Index 3 is the minimum constant; a new entry placed before it would shift this check.
    EXPECT_EQ(TimeDateCompare(&zero, &ascending[3]), 0);
    EXPECT_NE(TimeDateCompare(&ascending[0], &all), 0);
    const TIMEDATE unknownKind = constant(7);
    EXPECT_EQ(TimeDateCompare(&unknownKind, &ascending[0]), 0);  // the wildcard
}

// The limited case is the minimum less the maximum, about -464 billion seconds, which must stop at
// INT32_MIN. The time-only case is 10:00 without a date against 09:00 on 15 March: it borrows that
// day and gives 3600.
TEST(TimeDateDifference, WholeSecondsAndMissingParts) {
    struct Case {
        const char *what;
        TIMEDATE a, b;
        int32_t seconds;
    } cases[] = {
        {"later minus earlier", gmt("2026-03-15T10:00:00Z"), gmt("2026-03-15T09:30:00Z"), 1800},
        {"earlier minus later", gmt("2026-03-15T09:30:00Z"), gmt("2026-03-15T10:00:00Z"), -1800},
        {"across days", gmt("2026-03-01T00:00:00Z"), gmt("2026-02-28T23:59:59Z"), 1},
        {"within one second", gmt("2026-03-15T10:00:00.99Z"), gmt("2026-03-15T10:00:00Z"), 0},
        // Whole seconds of each: 11.00 - 10.99 is 1, so seconds x 100 + (0 - 99) is exactly 1.
        {"across a second", gmt("2026-03-15T10:00:11Z"), gmt("2026-03-15T10:00:10.99Z"), 1},
        {"limited at the int32 range", constant(0), constant(1), INT32_MIN},
        {"two dates", vantra::stamp::dateOnly(2461116), vantra::stamp::dateOnly(2461115), 86400},
        {"time-only against a full stamp", vantra::stamp::timeOnly(3600000),
         gmt("2026-03-15T09:00:00Z"), 3600},
        {"wildcard", constant(2), gmt("2026-03-15T09:00:00Z"), 0},
        {"not a stamp", TIMEDATE{{0xFFFFFFFFu, 0xFFFFFFFFu}}, gmt("2026-03-15T09:00:00Z"), 0},
    };
    // The failure message names the case, since one loop runs them all.
    for (const Case &c : cases) EXPECT_EQ(TimeDateDifference(&c.a, &c.b), c.seconds) << c.what;
}

TEST(TimeExtract, JulianDayAndTicks) {
    const TIMEDATE noon2000 = gmt("2000-01-01T12:00:00.50Z");
    // Days change at midnight GMT, so noon still belongs to the day that began twelve hours
    // earlier. The ticks are 43200.50 seconds x 100 = 4320050.
    EXPECT_EQ(TimeExtractJulianDate(&noon2000), 2451545u);
    EXPECT_EQ(TimeExtractTicks(&noon2000), 4320050u);
    const TIMEDATE max = constant(VTIME_CONST_MAXIMUM);
    EXPECT_EQ(TimeExtractJulianDate(&max), 5373484u);
    // The maximum is the last hundredth of its day, one tick short of a full day.
    EXPECT_EQ(TimeExtractTicks(&max), VTIME_TICKS_PER_DAY - 1);
}

// The amounts stand in the order of TimeDateAdjust's parameters. Rows are filled by position, so
// swapping two of these fields would silently change the meaning of the table.
struct Adjust {
    const char *what;
    const char *rule;
    TIMEDATE start;
    int seconds, minutes, hours, days, months, years;
    TIMEDATE expect;  // all bits one: refused
};

const TIMEDATE kRefused = {{0xFFFFFFFFu, 0xFFFFFFFFu}};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Adjust &c, std::ostream *os) {
    *os << c.what;
}

class TimeDateAdjustTable : public testing::TestWithParam<Adjust> {};

TEST_P(TimeDateAdjustTable, AddsCalendarAndElapsedAmounts) {
    const Adjust &c = GetParam();
    // The zone rule must be in place before the call, because a calendar move of a full stamp
    // reads the current zone.
    FixedTime fixed("2026-01-10T12:00:00Z", c.rule);
    TIMEDATE t = c.start;
    const VSTATUS status =
        TimeDateAdjust(&t, c.seconds, c.minutes, c.hours, c.days, c.months, c.years);
    // A refused case must report the error and also leave the stamp as it started.
    if (c.expect.w[0] == kRefused.w[0] && c.expect.w[1] == kRefused.w[1]) {
        EXPECT_EQ(status, VERR_TIME_INVALID);
        EXPECT_EQ(TimeDateCompare(&t, &c.start), 0);  // unchanged
        return;
    }
    ASSERT_EQ(status, VNOERROR);
    // Both words are compared directly, so the layout of the result has to match and not just its
    // place in the order.
    EXPECT_EQ(t.w[0], c.expect.w[0]);
    EXPECT_EQ(t.w[1], c.expect.w[1]);
}

// EveryUnitAtOnce shows the order of the steps: 31 January 2026 plus a year and a month is clamped
// to 28 February 2027, one day more gives 1 March, and 1 hour - 90 minutes + 30 seconds moves
// 10:00 back to 09:30:30. YearPastMaximum reaches year 10000, which shiftDate accepts and the
// final range check refuses, while HugeMonths is stopped inside shiftDate.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeDateAdjustTable,
    testing::Values(
        Adjust{"MonthEndClamped", "UTC0", gmt("2026-01-31T10:00Z"), 0, 0, 0, 0, 1, 0,
               gmt("2026-02-28T10:00Z")},
        Adjust{"LeapFebruary", "UTC0", gmt("2024-01-31T10:00Z"), 0, 0, 0, 0, 1, 0,
               gmt("2024-02-29T10:00Z")},
        Adjust{"LeapDayPlusYear", "UTC0", gmt("2024-02-29T10:00Z"), 0, 0, 0, 0, 0, 1,
               gmt("2025-02-28T10:00Z")},
        Adjust{"LeapDayPlusFourYears", "UTC0", gmt("2024-02-29T10:00Z"), 0, 0, 0, 0, 0, 4,
               gmt("2028-02-29T10:00Z")},
        Adjust{"MinusOneMonth", "UTC0", gmt("2026-03-31T10:00Z"), 0, 0, 0, 0, -1, 0,
               gmt("2026-02-28T10:00Z")},
        Adjust{"MinusThirteenMonths", "UTC0", gmt("2026-03-15T10:00Z"), 0, 0, 0, 0, -13, 0,
               gmt("2025-02-15T10:00Z")},
        Adjust{"MinusOneSecond", "UTC0", gmt("2026-03-01T00:00Z"), -1, 0, 0, 0, 0, 0,
               gmt("2026-02-28T23:59:59Z")},
        Adjust{"HoursIntoNewYear", "UTC0", gmt("2026-12-31T23:00Z"), 0, 0, 2, 0, 0, 0,
               gmt("2027-01-01T01:00Z")},
        Adjust{"EveryUnitAtOnce", "UTC0", gmt("2026-01-31T10:00Z"), 30, -90, 1, 1, 1, 1,
               gmt("2027-03-01T09:30:30Z")},
        // Days keep the wall-clock time across the change to summer time; hours do not.
        Adjust{"DayAcrossSpringChange", vantra::timetest::kBerlin, gmt("2026-03-28T09:00Z"), 0, 0,
               0, 1, 0, 0, gmt("2026-03-29T08:00Z")},
        Adjust{"HoursAcrossSpringChange", vantra::timetest::kBerlin, gmt("2026-03-28T09:00Z"), 0, 0,
               24, 0, 0, 0, gmt("2026-03-29T09:00Z")},
        Adjust{"DateOnlyMonthEnd", "UTC0", vantra::stamp::dateOnly(2461072), 0, 0, 5, 0, 1, 0,
               vantra::stamp::dateOnly(2461100)},  // 31 Jan 2026 -> 28 Feb; hours ignored
        Adjust{"TimeOnlyWraps", "UTC0", vantra::stamp::timeOnly(8280000), 0, 0, 2, 3, 0, 0,
               vantra::stamp::timeOnly(360000)},  // 23:00 + 2 h = 01:00; days ignored
        Adjust{"PastMaximum", "UTC0", constant(VTIME_CONST_MAXIMUM), 1, 0, 0, 0, 0, 0, kRefused},
        Adjust{"YearPastMaximum", "UTC0", gmt("9999-06-01T00:00Z"), 0, 0, 0, 0, 0, 1, kRefused},
        Adjust{"BeforeMinimum", "UTC0", constant(VTIME_CONST_MINIMUM), 0, 0, 0, -1, 0, 0, kRefused},
        Adjust{"HugeMonths", "UTC0", gmt("2026-03-15T10:00Z"), 0, 0, 0, 0, INT_MAX, INT_MAX,
               kRefused},
        Adjust{"Wildcard", "UTC0", constant(VTIME_CONST_WILDCARD), 1, 0, 0, 0, 0, 0, kRefused}),
    [](const testing::TestParamInfo<Adjust> &param) { return std::string(param.param.what); });

}  // namespace
