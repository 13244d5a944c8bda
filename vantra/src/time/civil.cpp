/*
 * Converts between calendar dates and Julian day numbers with integer arithmetic alone. Both
 * directions pass through a count of days since 1 March of year 0, split into 400-year eras of
 * 146097 days. floorDiv keeps the position within an era non-negative for earlier dates too.
 */
#include "time/civil.h"

namespace vantra::civil {

bool isLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int64_t year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // With 0 for a bad month, a check of the form day <= daysInMonth refuses every day from 1 up.
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days are counted in 400-year eras starting on 1 March, so that the leap day ends a year.
int64_t julianDay(int64_t year, int month, int day) {
    // January and February count as the end of the previous year: 15 January 2000 is taken as year
    // 1999, month 10 from March.
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = floorDiv(y, 400);
    const int64_t yearOfEra = y - era * 400;
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    // (153 * m + 2) / 5 gives the days before month m from March: 0, 31, 61, 92 and so on.
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t daysSince1970 = era * 146097 + dayOfEra - 719468;
    return daysSince1970 + kUnixEpochJulianDay;
}

Date dateOfJulianDay(int64_t julianDay) {
    const int64_t z = julianDay - kUnixEpochJulianDay + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the era's last day:
    // 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

int weekdayOfJulianDay(int64_t julianDay) {
    // Julian day 0 was a Monday.
    return static_cast<int>(floorMod(julianDay + 1, 7));
}

}  // namespace vantra::civil
