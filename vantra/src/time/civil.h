// Proleptic Gregorian calendar arithmetic on Julian day numbers. Works for any year that fits in
// an int64 day count, negative years included (year 0 is 1 BC).
#pragma once

#include <cstdint>

namespace vantra::civil {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTicksPerDay = 8640000;         // hundredths of a second
constexpr int64_t kUnixEpochJulianDay = 2440588;  // 1 January 1970

struct Date {
    int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

bool isLeapYear(int64_t year);
int daysInMonth(int64_t year, int month);

// Julian day number of a calendar date (2451545 is 1 January 2000). The date need not be valid
// for its month; callers check with daysInMonth first.
int64_t julianDay(int64_t year, int month, int day);
Date dateOfJulianDay(int64_t julianDay);

// 0 = Sunday .. 6 = Saturday.
int weekdayOfJulianDay(int64_t julianDay);

// Floor division and the matching non-negative remainder.
inline int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
inline int64_t floorMod(int64_t a, int64_t b) {
    return a - floorDiv(a, b) * b;
}

}  // namespace vantra::civil
