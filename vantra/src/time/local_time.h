// Moving between GMT instants and local wall-clock instants in a zone. An instant is hundredths
// of a second since Julian day 0, 00:00 (GMT, or local wall clock for a "local instant").
#pragma once

#include <cstdint>

#include "time/civil.h"
#include "time/zone.h"
#include "vantra/vtime.h"

namespace vantra {

inline int64_t unixSecondsOf(int64_t instant) {
    return civil::floorDiv(instant, 100) - civil::kUnixEpochJulianDay * civil::kSecondsPerDay;
}

inline int64_t instantOfUnixSeconds(int64_t unixSeconds, int64_t hundredths) {
    return (unixSeconds + civil::kUnixEpochJulianDay * civil::kSecondsPerDay) * 100 + hundredths;
}

inline ZoneState zoneAt(const Zone &zone, int64_t instant) {
    return zone.at(unixSecondsOf(instant));
}

// The GMT instant of a local instant read in `zone`'s own rules (see Zone::toGmt).
inline int64_t gmtOfLocal(const Zone &zone, int64_t localInstant, bool dstHint) {
    const int64_t hundredths = civil::floorMod(localInstant, 100);
    return instantOfUnixSeconds(zone.toGmt(unixSecondsOf(localInstant), dstHint), hundredths);
}

// The extra seconds of daylight saving that a zone number with the dst flag means: the current
// zone's own saving when the number is that zone's, else one hour.
int32_t savingFor(const Zone &zone, int32_t zoneNumber, int64_t instant);

// Fills the date fields (and weekday) or sets them to -1; likewise the time fields.
void setLocalDate(VTIME &t, int64_t julianDay);
void clearLocalDate(VTIME &t);
void setLocalTime(VTIME &t, int64_t ticks);
void clearLocalTime(VTIME &t);

}  // namespace vantra
