/*
 * Checks the text of stamps through the public ConvertTIMEDATEToText call. Each test fixes the
 * clock and the zone with a FixedTime first, since the relative words, the today rule and the
 * local time depend on both. A table covers the format codes under several settings, and the other
 * tests cover default settings with extreme values, the buffer limit and refused input. Format
 * literals give the codes in the order date, time, zone, structure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "intl/intl_settings.h"
#include "time/clock.h"
#include "time/stamp.h"
#include "time/time_test_env.h"
#include "vantra/vformat.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace {

using vantra::timetest::FixedTime;
using vantra::timetest::kBerlin;

TIMEDATE gmt(const char *iso) {
    // A text that does not parse fails the test here but still yields a stamp for instant 0, so
    // the remaining cases run on.
    const auto instant = vantra::gmtInstantOfIsoText(iso);
    EXPECT_TRUE(instant.has_value()) << iso;
    return vantra::stamp::full(instant.value_or(0));
}

VINTL us() {
    return vantra::defaultIntl();
}

VINTL withFlags(uint16_t set) {
    VINTL intl = vantra::defaultIntl();
    // Replaces the month-first bit and keeps the other default flags; a caller that wants
    // month-first order must pass that bit again, as clock24 does.
    intl.flags = static_cast<uint16_t>((intl.flags & ~VINTL_DATE_MDY) | set);
    return intl;
}
VINTL dmy() {
    return withFlags(VINTL_DATE_DMY);
}
VINTL ymd() {
    VINTL intl = withFlags(VINTL_DATE_YMD);
    std::strcpy(intl.date, "-");
    return intl;
}
VINTL clock24() {
    return withFlags(VINTL_DATE_MDY | VINTL_24_HOUR);
}

struct TimeTextCase {
    const char *expect;
    VTIMEFMT fmt;
    TIMEDATE value;
    // Called inside the loop, while the fixed clock and zone are in force.
    VINTL (*intl)();
};

// The clock stands at 15 March 2026 11:00 in Berlin (10:00 GMT).
TEST(ConvertTIMEDATEToText, EveryCode) {
    FixedTime fixed("2026-03-15T10:00:00Z", kBerlin);
    const TIMEDATE now = gmt("2026-03-15T10:00:00Z");
    const TimeTextCase cases[] = {
        {"03/15/2026 11:00:00 AM", {0, 0, 0, 2}, now, us},
        {"03/15/2026 11:00 AM", {0, 1, 0, 2}, now, us},
        {"03/15/2026", {0, 0, 0, 0}, now, us},
        {"11:00:00 AM", {0, 0, 0, 1}, now, us},
        {"Today 11:00 AM", {1, 1, 0, 2}, now, us},
        {"Yesterday", {1, 0, 0, 0}, gmt("2026-03-14T10:00:00Z"), us},
        {"Tomorrow", {1, 0, 0, 0}, gmt("2026-03-16T10:00:00Z"), us},
        {"03/17/2026", {1, 0, 0, 0}, gmt("2026-03-17T10:00:00Z"), us},
        {"03/15", {2, 0, 0, 0}, now, us},
        {"03/2026", {3, 0, 0, 0}, now, us},
        {"15/03/2026", {0, 0, 0, 0}, now, dmy},
        {"15/03", {2, 0, 0, 0}, now, dmy},
        {"2026-03-15", {0, 0, 0, 0}, now, ymd},
        {"2026-03", {3, 0, 0, 0}, now, ymd},
        {"03/15/2026 11:00:00 AM GMT+01:00", {0, 0, 1, 2}, now, us},
        {"03/15/2026 11:00:00 AM CET", {0, 0, 2, 2}, now, us},
        {"07/01/2026 02:00:00 PM CEST", {0, 0, 2, 2}, gmt("2026-07-01T12:00:00Z"), us},
        {"07/01/2026 GMT+02:00", {0, 0, 1, 0}, gmt("2026-07-01T12:00:00Z"), us},
        {"11:00:00 AM", {0, 0, 0, 3}, now, us},  // today: the time alone
        {"03/14/2026 11:00:00 PM", {0, 0, 0, 3}, gmt("2026-03-14T22:00:00Z"), us},
        {"03/15/2026 23:05:09", {0, 0, 0, 2}, gmt("2026-03-15T22:05:09Z"), clock24},
        {"03/16/2026 12:30:00 AM", {0, 0, 0, 2}, gmt("2026-03-15T23:30:00Z"), us},
        {"03/15/2026 12:00:00 PM", {0, 0, 0, 2}, gmt("2026-03-15T11:00:00Z"), us},
        // Stamps without a date or a time show what they have, never a zone.
        {"03/20/2026", {0, 0, 2, 2}, vantra::stamp::dateOnly(2461120), us},
        {"03/20/2026", {0, 0, 2, 1}, vantra::stamp::dateOnly(2461120), us},
        {"10:30:00 AM", {0, 0, 2, 0}, vantra::stamp::timeOnly(3780000), us},
        {"*", {0, 0, 2, 2}, vantra::stamp::wildcard(), us},
    };
    for (const TimeTextCase &c : cases) {
        SCOPED_TRACE(c.expect);
        const VINTL intl = c.intl();
        char buffer[80];
        uint16_t length = 0;
        // The maximum is one less than the buffer, so even a text that fills it leaves the array's
        // last byte alone.
        ASSERT_EQ(ConvertTIMEDATEToText(&intl, &c.fmt, &c.value, buffer, 79, &length), VNOERROR);
        EXPECT_EQ(std::string(buffer, length), c.expect);
    }
}

// The activity log's line prefix: no international block, date 0, time 0, zone 2, structure 2.
// Deterministic, at most 80 characters even with the longest zone names and the zero stamp.
TEST(ConvertTIMEDATEToText, LogPrefixWithoutInternationalBlock) {
    const VTIMEFMT fmt{0, 0, 2, 2};
    {
        FixedTime fixed("2026-03-15T10:00:00Z", kBerlin);
        TIMEDATE now;
        OSCurrentTIMEDATE(&now);
        char buffer[81];
        uint16_t length = 0;
        ASSERT_EQ(ConvertTIMEDATEToText(nullptr, &fmt, &now, buffer, 80, &length), VNOERROR);
        EXPECT_EQ(std::string(buffer, length), "03/15/2026 11:00:00 AM CET");
    }
    // In a POSIX zone string the sign counts westward, so -14 is 14 hours ahead of GMT. The names
    // of 26 and 27 letters exceed the limit of 10, so the text falls back to the offset although
    // the format asks for a name.
    FixedTime fixed("2026-03-15T10:00:00Z",
                    "<ABCDEFGHIJKLMNOPQRSTUVWXYZ>-14<ABCDEFGHIJKLMNOPQRSTUVWXYZA>,M3.5.0,M10.5.0");
    // The zero stamp is midnight GMT at the start of julian day 0, 24 November -4713, which 14
    // hours ahead reads 02:00 PM.
    const TIMEDATE zero = {{0, 0}};
    char buffer[81];
    uint16_t length = 0;
    ASSERT_EQ(ConvertTIMEDATEToText(nullptr, &fmt, &zero, buffer, 80, &length), VNOERROR);
    EXPECT_EQ(std::string(buffer, length), "11/24/-4713 02:00:00 PM GMT+14:00");
}

TEST(ConvertTIMEDATEToText, NeverWritesPastTheMaximum) {
    FixedTime fixed("2026-03-15T10:00:00Z", kBerlin);
    const TIMEDATE value = gmt("2026-03-15T10:00:00Z");
    const VTIMEFMT fmt{0, 0, 2, 2};
    const std::string full = "03/15/2026 11:00:00 AM CET";
    // The full text has 26 bytes. Maximums 0 to 25 must fail, 26 fits exactly but leaves no room
    // for a NUL, and 27 to 30 have room to spare; this is why the text is rebuilt from `length`.
    for (uint16_t maximum = 0; maximum <= 30; ++maximum) {
        SCOPED_TRACE(maximum);
        char buffer[40];
        // The fill byte does not occur in the text, so a changed byte at or after `maximum`
        // reveals a write past the limit.
        std::memset(buffer, 0x7F, sizeof buffer);
        // A start value other than 0 shows that a failing call really resets the length.
        uint16_t length = 99;
        const VSTATUS status =
            ConvertTIMEDATEToText(nullptr, &fmt, &value, buffer, maximum, &length);
        for (size_t i = maximum; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7F) << i;
        if (maximum < full.size()) {
            EXPECT_EQ(status, VERR_BUFFER_SMALL);
            EXPECT_EQ(length, 0);
        } else {
            ASSERT_EQ(status, VNOERROR);
            EXPECT_EQ(std::string(buffer, length), full);
        }
    }
}

TEST(ConvertTIMEDATEToText, RefusesBadCodesAndNonStamps) {
    const TIMEDATE value = gmt("2026-03-15T10:00:00Z");
    const TIMEDATE notAStamp = {{0xFFFFFFFFu, 0xFFFFFFFFu}};
    char buffer[80];
    // Each entry puts one code just past its highest value and keeps the others in range, so each
    // of the four checks is tried alone.
    const VTIMEFMT bad[] = {{4, 0, 0, 2}, {0, 2, 0, 2}, {0, 0, 3, 2}, {0, 0, 0, 4}};
    for (const VTIMEFMT &fmt : bad)
        EXPECT_EQ(ConvertTIMEDATEToText(nullptr, &fmt, &value, buffer, 79, nullptr),
                  VERR_BAD_PARAM);
    // Null settings and a null format stand for defaults, so this call gets as far as decoding the
    // stamp; the null value below is refused before that.
    EXPECT_EQ(ConvertTIMEDATEToText(nullptr, nullptr, &notAStamp, buffer, 79, nullptr),
              VERR_TIME_INVALID);
    EXPECT_EQ(ConvertTIMEDATEToText(nullptr, nullptr, nullptr, buffer, 79, nullptr),
              VERR_BAD_PARAM);
}

}  // namespace
