/*
 * Works out the daylight saving behind a zone number and fills or blanks the date and time halves
 * of a VTIME independently.
 */
#include "time/local_time.h"

namespace vantra {

int32_t savingFor(const Zone &zone, int32_t zoneNumber, int64_t instant) {
    const ZoneState s = zoneAt(zone, instant);
    // The number is compared with the standard offset in force at this instant.
    if (zoneCode(s.standardOffset) == zoneNumber) return zone.saving(unixSecondsOf(instant));
    return 3600;
}

void setLocalDate(VTIME &t, int64_t julianDay) {
    const civil::Date d = civil::dateOfJulianDay(julianDay);
    t.year = static_cast<int32_t>(d.year);
    t.month = d.month;
    t.day = d.day;
    // VTIME counts weekdays from 1 (Sunday) to 7 (Saturday).
    t.weekday = civil::weekdayOfJulianDay(julianDay) + 1;
}

void clearLocalDate(VTIME &t) {
    t.year = t.month = t.day = t.weekday = -1;
}

void setLocalTime(VTIME &t, int64_t ticks) {
    // Ticks count from midnight: 3723045 is 10:20:30.45.
    t.hour = static_cast<int32_t>(ticks / 360000);
    t.minute = static_cast<int32_t>(ticks / 6000 % 60);
    t.second = static_cast<int32_t>(ticks / 100 % 60);
    t.hundredth = static_cast<int32_t>(ticks % 100);
}

void clearLocalTime(VTIME &t) {
    t.hour = t.minute = t.second = t.hundredth = -1;
}

}  // namespace vantra
