// Constants, order, differences and calendar arithmetic on TIMEDATE values.
#include <algorithm>
#include <limits>
#include <optional>

#include "runtime/call_boundary.h"
#include "time/local_time.h"
#include "time/stamp.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

using namespace vantra;

namespace {

// Full and date-only stamps carry a day; for the other kinds julianDay is 0 and must not be read
// as a date.
bool hasDate(const stamp::Decoded &d) {
    return d.kind == stamp::Kind::Full || d.kind == stamp::Kind::DateOnly;
}

// Stamps without a date come first, then dated stamps by day; the wildcard before all stamps and
// values that are not stamps after them.
int rank(stamp::Kind kind) {
    switch (kind) {
        case stamp::Kind::Wildcard:
            return 0;
        case stamp::Kind::TimeOnly:
            return 1;
        // The two dated kinds share a rank so that TimeDateCompare goes on to compare their days.
        case stamp::Kind::Full:
        case stamp::Kind::DateOnly:
            return 2;
        case stamp::Kind::Invalid:
            break;
    }
    return 3;
}

// Compares instead of subtracting, so neither int64 instants nor unsigned words can overflow or
// wrap on the way to -1, 0 or 1.
template <typename T>
int sign(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Moves a calendar date by years and months (the day clamped to the new month's end), then by
// days. nullopt when the year leaves any range a stamp could reach.
std::optional<int64_t> shiftDate(int64_t julianDay, int years, int months, int days) {
    const civil::Date date = civil::dateOfJulianDay(julianDay);
    // Counting months from year 0 lets one floor division carry in both directions. March 2026
    // less 13 months is 24314 - 13 = 24301, which is year 2025, remainder 1: February 2025.
    const int64_t monthIndex = date.year * 12 + (date.month - 1) + int64_t{years} * 12 + months;
    const int64_t year = civil::floorDiv(monthIndex, 12);
    const int month = static_cast<int>(civil::floorMod(monthIndex, 12)) + 1;
    // Huge amounts stop here, before they reach the calendar functions. The bound is wider than
    // the stamp range because the days added below may still bring the date back, so callers must
    // check the result themselves.
    if (year < -100000 || year > 100000) return std::nullopt;
    const int day = std::min(date.day, civil::daysInMonth(year, month));
    return civil::julianDay(year, month, day) + days;
}

}  // namespace

extern "C" {

void TimeConstant(uint16_t kind, TIMEDATE *out) {
    vantra::valueBoundary([&] {
        if (!out) return;
        switch (kind) {
            case VTIME_CONST_MINIMUM:
                *out = stamp::minimum();
                break;
            case VTIME_CONST_MAXIMUM:
                *out = stamp::maximum();
                break;
            // The wildcard has no case of its own: its constant and any unknown kind both end
            // here.
            default:
                *out = stamp::wildcard();
                break;
        }
    });
}

// A result of 0 is ambiguous: null, a stamp without a date, and a real stamp on Julian day 0 all
// give it.
uint32_t TimeExtractJulianDate(const TIMEDATE *t) {
    return vantra::valueBoundary([&]() -> uint32_t {
        if (!t) return 0;
        const stamp::Decoded d = stamp::decode(*t);
        return hasDate(d) ? static_cast<uint32_t>(d.julianDay) : 0;
    });
}

// Midnight gives 0 too, so 0 does not tell a caller that the time is missing.
uint32_t TimeExtractTicks(const TIMEDATE *t) {
    return vantra::valueBoundary([&]() -> uint32_t {
        if (!t) return 0;
        const stamp::Decoded d = stamp::decode(*t);
        return d.kind == stamp::Kind::Full || d.kind == stamp::Kind::TimeOnly
                   ? static_cast<uint32_t>(d.ticks)
                   : 0;
    });
}

int TimeDateCompare(const TIMEDATE *a, const TIMEDATE *b) {
    return vantra::valueBoundary([&]() -> int {
        // Null sorts before any value, and two nulls are equal.
        if (!a || !b) return sign(a != nullptr, b != nullptr);
        const stamp::Decoded da = stamp::decode(*a), db = stamp::decode(*b);
        const int ra = rank(da.kind), rb = rank(db.kind);
        if (ra != rb) return sign(ra, rb);
        switch (ra) {
            case 1:
                return sign(da.ticks, db.ticks);
            case 2: {
                if (da.julianDay != db.julianDay) return sign(da.julianDay, db.julianDay);
                // A date-only stamp stands for the start of its day.
                const int64_t ta = da.kind == stamp::Kind::DateOnly ? -1 : da.ticks;
                // Using -1, below the lowest real tick 0, keeps a date-only stamp just before a
                // full stamp at midnight of the same day instead of equal to it.
                const int64_t tb = db.kind == stamp::Kind::DateOnly ? -1 : db.ticks;
                return sign(ta, tb);
            }
            // Values that are not stamps are ordered by their raw words, high word first, so that
            // different ones do not compare equal and the order stays total.
            case 3:
                if (a->w[1] != b->w[1]) return sign(a->w[1], b->w[1]);
                return sign(a->w[0], b->w[0]);
            default:
                return 0;
        }
    });
}

int32_t TimeDateDifference(const TIMEDATE *a, const TIMEDATE *b) {
    return vantra::valueBoundary([&]() -> int32_t {
        if (!a || !b) return 0;
        const stamp::Decoded da = stamp::decode(*a), db = stamp::decode(*b);
        const auto usable = [](const stamp::Decoded &d) {
            return d.kind != stamp::Kind::Wildcard && d.kind != stamp::Kind::Invalid;
        };
        if (!usable(da) || !usable(db)) return 0;
        // A side without a date borrows the other's day, so 10:00 time-only against 09:00 on some
        // date gives 3600. Two time-only stamps both use day 0.
        const int64_t dayA = hasDate(da) ? da.julianDay : (hasDate(db) ? db.julianDay : 0);
        const int64_t dayB = hasDate(db) ? db.julianDay : (hasDate(da) ? da.julianDay : 0);
        // Whole seconds of each, so that seconds x 100 + the difference of the hundredths is exact.
        const int64_t secondsA = dayA * civil::kSecondsPerDay + da.ticks / 100;
        const int64_t secondsB = dayB * civil::kSecondsPerDay + db.ticks / 100;
        // The whole range of stamps spans about 464 billion seconds, far more than int32_t holds,
        // so large differences stick at its limits.
        return static_cast<int32_t>(std::clamp<int64_t>(secondsA - secondsB,
                                                        std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    });
}

// Calendar amounts are applied first and elapsed time second; the order matters at month ends and
// clock changes. The stamp is overwritten just before success is returned, so a refused call
// leaves it as it was.
VSTATUS TimeDateAdjust(TIMEDATE *t, int seconds, int minutes, int hours, int days, int months,
                       int years) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (!t) return VERR_BAD_PARAM;
        const stamp::Decoded d = stamp::decode(*t);
        // Widened to 64 bits before multiplying, since INT_MAX hours in hundredths of a second
        // would overflow int.
        const int64_t elapsed = (int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds) * 100;
        const bool calendar = years != 0 || months != 0 || days != 0;
        switch (d.kind) {
            // The time wraps round midnight and the calendar amounts are ignored: 23:00 plus 2
            // hours is 8280000 + 720000 = 9000000, which wraps to 360000, or 01:00.
            case stamp::Kind::TimeOnly:
                *t = stamp::timeOnly(civil::floorMod(d.ticks + elapsed, civil::kTicksPerDay));
                return VNOERROR;
            // Seconds, minutes and hours are ignored here, however large, because the stamp has no
            // time to add them to.
            case stamp::Kind::DateOnly: {
                const auto day = shiftDate(d.julianDay, years, months, days);
                if (!day || *day < 0 || *day > stamp::kMaxJulianDay) return VERR_TIME_INVALID;
                *t = stamp::dateOnly(*day);
                return VNOERROR;
            }
            case stamp::Kind::Full: {
                int64_t instant = stamp::instantOf(d);
                if (calendar) {
                    // The calendar moves in local time, so that "one day later" keeps the
                    // wall-clock time across a daylight-saving change.
                    const auto zone = currentZone();
                    const ZoneState s = zoneAt(*zone, instant);
                    const int64_t local = instant + int64_t{s.offset} * 100;
                    // Floor division is needed because a zone west of GMT makes the local value
                    // negative near Julian day 0.
                    const auto day =
                        shiftDate(civil::floorDiv(local, civil::kTicksPerDay), years, months, days);
                    if (!day) return VERR_TIME_INVALID;
                    const int64_t moved =
                        *day * civil::kTicksPerDay + civil::floorMod(local, civil::kTicksPerDay);
                    // The starting dst flag goes along to settle a local time that occurs twice.
                    // In Berlin, 28 March 2026 09:00 GMT is 10:00 local; a day later 10:00 is
                    // summer time, so the result is 08:00 GMT.
                    instant = gmtOfLocal(*zone, moved, s.dst);
                }
                instant += elapsed;
                // Checked once, after both steps, so a calendar move beyond the range is accepted
                // if the elapsed part brings it back.
                if (!stamp::inRange(instant)) return VERR_TIME_INVALID;
                *t = stamp::full(instant);
                return VNOERROR;
            }
            case stamp::Kind::Wildcard:
            case stamp::Kind::Invalid:
                break;
        }
        return VERR_TIME_INVALID;
    });
}

}  // extern "C"
