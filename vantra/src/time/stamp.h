// The inner layout of a TIMEDATE (see vtime.h and docs/platform.md) and the conversions between
// stamps and "instants": hundredths of a second since Julian day 0, 00:00 GMT.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"

namespace vantra::stamp {

constexpr uint32_t kNoTime = 0x80000000u;  // w[1]: a date-only stamp
constexpr uint32_t kNoDate = 0x40000000u;  // w[1]: a time-only stamp
constexpr uint32_t kDayMask = 0x00FFFFFFu;
constexpr uint32_t kTicksPerDay = 8640000u;
constexpr uint32_t kMaxJulianDay = 5373484u;  // 31 December 9999
constexpr int64_t kMaxInstant = int64_t{kMaxJulianDay} * kTicksPerDay + (kTicksPerDay - 1);

enum class Kind { Full, DateOnly, TimeOnly, Wildcard, Invalid };

struct Decoded {
    Kind kind;
    int64_t julianDay;  // GMT day (full), local day (date-only), else 0
    int64_t ticks;      // GMT hundredths since midnight (full), local (time-only), else 0
};

Decoded decode(const TIMEDATE &t);

TIMEDATE full(int64_t instant);  // caller keeps 0 <= instant <= kMaxInstant
TIMEDATE dateOnly(int64_t julianDay);
TIMEDATE timeOnly(int64_t ticks);
TIMEDATE wildcard();
TIMEDATE minimum();
TIMEDATE maximum();

inline int64_t instantOf(const Decoded &d) {
    return d.julianDay * kTicksPerDay + d.ticks;
}
inline bool inRange(int64_t instant) {
    return instant >= 0 && instant <= kMaxInstant;
}

}  // namespace vantra::stamp
