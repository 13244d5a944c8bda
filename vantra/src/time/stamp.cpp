/*
 * Packs moments into the two words of a TIMEDATE and reads them back. Word 0 holds the hundredths
 * of a second within the day; word 1 holds the Julian day and the flags for a missing date or
 * time. decode accepts only the patterns the builders below produce for values in range.
 */
#include "time/stamp.h"

namespace vantra::stamp {

Decoded decode(const TIMEDATE &t) {
    const uint32_t flags = t.w[1] & ~kDayMask;
    const uint32_t day = t.w[1] & kDayMask;
    const uint32_t ticks = t.w[0];
    // Every spare bit must be 0, so that each moment has exactly one bit pattern and equality of
    // stamps is equality of their bytes.
    if (flags == 0 && day <= kMaxJulianDay && ticks < kTicksPerDay) return {Kind::Full, day, ticks};
    if (flags == kNoTime && day <= kMaxJulianDay && ticks == 0) return {Kind::DateOnly, day, 0};
    if (flags == kNoDate && day == 0 && ticks < kTicksPerDay) return {Kind::TimeOnly, 0, ticks};
    if (flags == (kNoTime | kNoDate) && day == 0 && ticks == 0) return {Kind::Wildcard, 0, 0};
    return {Kind::Invalid, 0, 0};
}

// The instant must lie in 0..kMaxInstant; nothing is checked here, and a negative one would not
// split into a valid day and time.
TIMEDATE full(int64_t instant) {
    TIMEDATE t;
    t.w[0] = static_cast<uint32_t>(instant % kTicksPerDay);
    t.w[1] = static_cast<uint32_t>(instant / kTicksPerDay);
    return t;
}

TIMEDATE dateOnly(int64_t julianDay) {
    TIMEDATE t;
    t.w[0] = 0;
    // A day number beyond kDayMask would spill into the flag bits.
    t.w[1] = kNoTime | static_cast<uint32_t>(julianDay);
    return t;
}

TIMEDATE timeOnly(int64_t ticks) {
    TIMEDATE t;
    t.w[0] = static_cast<uint32_t>(ticks);
    t.w[1] = kNoDate;
    return t;
}

TIMEDATE wildcard() {
    TIMEDATE t;
    t.w[0] = 0;
    t.w[1] = kNoTime | kNoDate;
    return t;
}

TIMEDATE minimum() {
    return full(0);
}
TIMEDATE maximum() {
    return full(kMaxInstant);
}

}  // namespace vantra::stamp
