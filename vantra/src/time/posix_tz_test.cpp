/*
 * Checks the zone rule parser and the moments computed from its rules, with tables of accepted
 * texts, refused texts and yearly changes. Expected moments are written as ISO texts and converted
 * by gmtInstantOfIsoText and unixSecondsOf, so a fault in those would show up here as well.
 */
#include "time/posix_tz.h"

#include <gtest/gtest.h>

#include "time/clock.h"
#include "time/local_time.h"

namespace {

// An unreadable text is recorded as a failure, and value_or then avoids reading an empty optional.
int64_t posixRuleUnix(const char *iso) {
    const auto instant = vantra::gmtInstantOfIsoText(iso);
    EXPECT_TRUE(instant.has_value()) << iso;
    return vantra::unixSecondsOf(instant.value_or(0));
}

TEST(PosixTz, ParsesOffsetsAndNames) {
    struct Case {
        const char *text;
        const char *standardName, *daylightName;
        // The signs are opposite to those in the texts, which count west: "AAA+1:02:03" is -(3600
        // + 120 + 3) = -3723.
        int32_t standardOffset, daylightOffset;  // seconds east
    } cases[] = {
        {"UTC0", "UTC", "", 0, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "CET", "CEST", 3600, 7200},
        {"EST5EDT,M3.2.0,M11.1.0", "EST", "EDT", -18000, -14400},
        {"EST5EDT", "EST", "EDT", -18000, -14400},
        {"<+0530>-5:30", "+0530", "", 19800, 0},
        {"NST3:30NDT,M3.2.0,M11.1.0", "NST", "NDT", -12600, -9000},
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", "LHST", "LHDT", 37800, 39600},
        {"AAA+1:02:03", "AAA", "", -3723, 0},
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", "-03", "-02", -10800, -7200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto rule = vantra::parsePosixTz(c.text);
        // ASSERT leaves the test before an empty rule is dereferenced, so the rows after it are
        // not run.
        ASSERT_TRUE(rule.has_value());
        EXPECT_EQ(rule->standardName, c.standardName);
        EXPECT_EQ(rule->daylightName, c.daylightName);
        EXPECT_EQ(rule->standardOffset, c.standardOffset);
        // Without a daylight name the offset has no meaning, so that column is not compared.
        if (rule->observesDst()) {
            EXPECT_EQ(rule->daylightOffset, c.daylightOffset);
        }
    }
}

TEST(PosixTz, RefusesIncompleteOrMalformedRules) {
    // Among the limits tried are a two-letter name ("CE-1"), an offset over 24 hours ("CET-25"), a
    // change time over 167 hours ("/168") and a trailing space ("UTC0 ").
    for (const char *text :
         {"", "CET", "CE-1", "CET-25", "CET-1CEST,M3.5.0", "CET-1CEST,M13.1.0,M10.5.0",
          "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,J0,J365",
          "CET-1CEST,M3.5.0,M10.5.0/3x", "CET-1CEST,M3.5.0,M10.5.0/168", ":Europe/Berlin", "<+05",
          "CET-1:60", "UTC0 "}) {
        EXPECT_FALSE(vantra::parsePosixTz(text).has_value()) << '"' << text << '"';
    }
}

// When saving starts and ends, as GMT moments.
TEST(PosixTz, ChangeMomentsAndSouthernHemisphere) {
    struct Case {
        const char *text;
        int year;
        const char *start, *end;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, "2026-03-29T01:00Z", "2026-10-25T01:00Z"},
        {"EST5EDT,M3.2.0,M11.1.0", 2026, "2026-03-08T07:00Z", "2026-11-01T06:00Z"},
        {"EST5EDT", 2027, "2027-03-14T07:00Z", "2027-11-07T06:00Z"},  // default rule
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2026, "2026-10-03T16:00Z", "2026-04-04T16:00Z"},
        // Julian day 60 is always 1 March; zero-based day 59 is 29 February in a leap year.
        {"XST0XDT,J60/0,J300/0", 2024, "2024-03-01T00:00Z", "2024-10-26T23:00Z"},
        {"XST0XDT,59/0,300/0", 2024, "2024-02-29T00:00Z", "2024-10-26T23:00Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto rule = vantra::parsePosixTz(c.text);
        ASSERT_TRUE(rule.has_value());
        // Both moments are taken in the same calendar year, so in the AEST row the end (April)
        // comes before the start (October).
        EXPECT_EQ(rule->startOf(c.year), posixRuleUnix(c.start));
        EXPECT_EQ(rule->endOf(c.year), posixRuleUnix(c.end));
        // One second on either side of each change pins down the interval: start included, end
        // excluded.
        EXPECT_TRUE(rule->isDstAt(posixRuleUnix(c.start)));
        EXPECT_FALSE(rule->isDstAt(posixRuleUnix(c.start) - 1));
        EXPECT_FALSE(rule->isDstAt(posixRuleUnix(c.end)));
        EXPECT_TRUE(rule->isDstAt(posixRuleUnix(c.end) - 1));
    }
    const auto sydney = vantra::parsePosixTz("AEST-10AEDT,M10.1.0,M4.1.0/3");
    // January lies before that year's end of saving and July between end and start, which
    // exercises the branch for saving across New Year.
    EXPECT_TRUE(sydney->isDstAt(posixRuleUnix("2026-01-15T00:00Z")));
    EXPECT_FALSE(sydney->isDstAt(posixRuleUnix("2026-07-15T00:00Z")));
}

}  // namespace
