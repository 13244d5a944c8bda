/*
 * Checks zone lookups and conversions against each other and against fixed values. The central
 * test gives the C library and the rule parser the same New York rule and expects equal answers
 * around both changes of the year. The others cover zone numbers in both directions and the choice
 * between VANTRA_TZ and the machine's zone.
 */
#include "time/zone.h"

#include <gtest/gtest.h>

#include <ctime>

#include "time/clock.h"
#include "time/local_time.h"
#include "time/time_test_env.h"

namespace {

using vantra::timetest::ScopedEnv;

int64_t zoneTestUnix(const char *iso) {
    const auto instant = vantra::gmtInstantOfIsoText(iso);
    EXPECT_TRUE(instant.has_value()) << iso;
    // EXPECT_TRUE does not end the test, so a failed parse goes on with 0 instead of reading an
    // empty optional.
    return vantra::unixSecondsOf(instant.value_or(0));
}

// The machine's zone (through localtime_r) answers as the same POSIX rule parsed by the layer,
// across both changes of the year.
TEST(Zone, MachineZoneMatchesTheSameRule) {
#if defined(_WIN32)
    GTEST_SKIP() << "the C library of Windows reads a zone's names and offset from TZ, never the "
                    "rule of its changes";
#endif
    const char *rule = vantra::timetest::kNewYork;
    ScopedEnv tz("TZ", rule);
    // localtime_r is not required to look at TZ again by itself, so the new value is loaded here.
    tzset();
    const vantra::Zone machine(std::nullopt);
    const vantra::Zone parsed(vantra::parsePosixTz(rule));
    // The changes fall at 07:00Z on 8 March and 06:00Z on 1 November; each is probed one second
    // before and at the moment itself.
    for (const char *iso : {"2026-01-15T12:00Z", "2026-03-08T06:59:59Z", "2026-03-08T07:00Z",
                            "2026-07-15T12:00Z", "2026-11-01T05:59:59Z", "2026-11-01T06:00Z"}) {
        SCOPED_TRACE(iso);
        const vantra::ZoneState a = machine.at(zoneTestUnix(iso)), b = parsed.at(zoneTestUnix(iso));
        EXPECT_EQ(a.offset, b.offset);
        EXPECT_EQ(a.standardOffset, b.standardOffset);
        EXPECT_EQ(a.dst, b.dst);
        EXPECT_EQ(a.name, b.name);
    }
    EXPECT_TRUE(machine.observesDst(zoneTestUnix("2026-01-15T12:00Z")));
    EXPECT_EQ(machine.saving(zoneTestUnix("2026-01-15T12:00Z")), 3600);
    // Wall-clock times, read as if GMT: the repeated hour both ways and the skipped hour.
    for (const char *local : {"2026-11-01T01:30Z", "2026-03-08T02:30Z", "2026-07-15T12:00Z"}) {
        for (const bool dst : {false, true}) {
            SCOPED_TRACE(testing::Message() << local << " dst " << dst);
            EXPECT_EQ(machine.toGmt(zoneTestUnix(local), dst), parsed.toGmt(zoneTestUnix(local), dst));
        }
    }
    // 01:30 occurs twice that night: with saving it is 4 hours behind GMT, without it 5.
    EXPECT_EQ(parsed.toGmt(zoneTestUnix("2026-11-01T01:30Z"), true), zoneTestUnix("2026-11-01T05:30Z"));
    EXPECT_EQ(parsed.toGmt(zoneTestUnix("2026-11-01T01:30Z"), false), zoneTestUnix("2026-11-01T06:30Z"));
}

TEST(Zone, ZoneNumbersCountHoursWest) {
    struct Case {
        int32_t offsetEast, code;
    } cases[] = {{0, 0},         {3600, -1},     {-18000, 5},  {19800, -3005},
                 {-12600, 3003}, {20700, -4505}, {50400, -14}, {-39600, 11}};
    for (const Case &c : cases) {
        EXPECT_EQ(vantra::zoneCode(c.offsetEast), c.code) << c.offsetEast;
        EXPECT_EQ(vantra::zoneOffset(c.code), c.offsetEast) << c.code;
    }
    // 25 and 99 exceed 24 hours, 6001 means 60 minutes, and INT32_MIN cannot be negated.
    for (const int32_t bad : {25, -25, 6001, 99, INT32_MIN})
        EXPECT_FALSE(vantra::zoneOffset(bad)) << bad;
}

TEST(Zone, InvalidRuleFallsBackToTheMachine) {
    ScopedEnv zone("VANTRA_TZ", ":Europe/Berlin");
    EXPECT_TRUE(vantra::vantraTzInvalid());
    EXPECT_FALSE(vantra::currentZone()->fromRule());
    // Changing the variable on the same thread also shows that the cached zone and its invalid
    // flag are replaced.
    ScopedEnv valid("VANTRA_TZ", "UTC0");
    EXPECT_FALSE(vantra::vantraTzInvalid());
    EXPECT_TRUE(vantra::currentZone()->fromRule());
}

}  // namespace
