/*
 * Supplies the current moment in hundredths of a second on the Julian day scale, from an
 * environment variable or the system clock. Nothing is cached: the variable is looked up and
 * parsed again at each call.
 */
#include "time/clock.h"

#include <cstdlib>
#include <ctime>

#include "time/civil.h"
#include "time/iso_text.h"
#include "time/stamp.h"

namespace vantra {

std::optional<int64_t> gmtInstantOfIsoText(std::string_view text) {
    const auto iso = parseIsoDateTime(text);
    if (!iso || !iso->hasDate) return std::nullopt;
    // Hour, minute and second need no lower bound, because the parser builds them from digits
    // only. A leap second (60) is refused.
    if (iso->year < 1 || iso->month < 1 || iso->month > 12 || iso->day < 1 ||
        iso->day > civil::daysInMonth(iso->year, iso->month) || iso->hour > 23 ||
        iso->minute > 59 || iso->second > 59)
        return std::nullopt;
    // The offset is seconds east of GMT, so it is subtracted: 10:00+01:00 is 09:00 GMT.
    const int64_t seconds =
        civil::julianDay(iso->year, iso->month, iso->day) * civil::kSecondsPerDay +
        iso->hour * 3600 + iso->minute * 60 + iso->second - iso->offset.value_or(0);
    const int64_t instant = seconds * 100 + iso->hundredth;
    if (!stamp::inRange(instant)) return std::nullopt;
    return instant;
}

std::optional<int64_t> fixedClock() {
    const char *env = std::getenv("VANTRA_CLOCK");
    // An empty value counts as unset, and vantraClockInvalid does not report it either.
    if (!env || !*env) return std::nullopt;
    return gmtInstantOfIsoText(env);
}

bool vantraClockInvalid() {
    const char *env = std::getenv("VANTRA_CLOCK");
    return env && *env && !fixedClock();
}

int64_t currentInstant() {
    if (const auto fixed = fixedClock()) return *fixed;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Nanoseconds are cut to whole hundredths, not rounded: 259999999 gives 25.
    return civil::kUnixEpochJulianDay * civil::kTicksPerDay + int64_t{now.tv_sec} * 100 +
           now.tv_nsec / 10000000;
}

}  // namespace vantra
