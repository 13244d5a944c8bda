// POSIX zone rules ("CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT", "UTC0", "<+0530>-5:30"): parsed
// here rather than through the C library, because setting TZ at run time is not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantra {

struct PosixTzRule {
    // When daylight saving starts or ends, in local time of the period that is ending.
    struct Change {
        enum class Kind { JulianNoLeap, ZeroBasedDay, MonthWeekDay } kind;
        int day = 0;          // Jn: 1..365; n: 0..365; M: weekday 0 (Sunday)..6
        int month = 0;        // M: 1..12
        int week = 0;         // M: 1..5 (5 = last)
        int32_t time = 7200;  // seconds after local midnight, may be negative or beyond a day
    };

    std::string standardName;
    std::string daylightName;    // empty: no daylight saving
    int32_t standardOffset = 0;  // seconds EAST of GMT (the rule text counts west)
    int32_t daylightOffset = 0;  // seconds east while saving is in force
    Change start, end;

    bool observesDst() const { return !daylightName.empty(); }

    // Whether saving is in force at this GMT moment (seconds since 1970).
    bool isDstAt(int64_t unixSeconds) const;
    // The GMT moment (seconds since 1970) at which saving starts or ends in `year`.
    int64_t startOf(int64_t year) const;
    int64_t endOf(int64_t year) const;
};

// nullopt for text that is not a complete rule (trailing characters included).
std::optional<PosixTzRule> parsePosixTz(std::string_view text);

}  // namespace vantra
