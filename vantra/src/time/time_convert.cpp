// The clock, the zone and conversions between GMT stamps and local broken-down times.
#include <algorithm>

#include "runtime/call_boundary.h"
#include "time/clock.h"
#include "time/local_time.h"
#include "time/stamp.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

using namespace vantra;

namespace {

// All three fields must be -1. A date with just some of them missing counts as present and then
// fails validDate.
bool noDate(const VTIME &t) {
    return t.year == -1 && t.month == -1 && t.day == -1;
}

bool noTime(const VTIME &t) {
    return t.hour == -1 && t.minute == -1 && t.second == -1 && t.hundredth == -1;
}

// The month is checked before daysInMonth is called, so that function sees no month outside 1 to
// 12 from here.
bool validDate(const VTIME &t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= civil::daysInMonth(t.year, t.month);
}

// Second 60 is refused, so a leap second cannot be expressed.
bool validTime(const VTIME &t) {
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59 && t.hundredth >= 0 && t.hundredth <= 99;
}

// Fills the local fields of a stamp that carries no zone (date-only, time-only, wildcard).
void fillZoneless(VTIME &t, const stamp::Decoded &d) {
    if (d.kind == stamp::Kind::DateOnly)
        setLocalDate(t, d.julianDay);
    else
        clearLocalDate(t);
    // A wildcard is neither kind, so both halves are cleared.
    if (d.kind == stamp::Kind::TimeOnly)
        setLocalTime(t, d.ticks);
    else
        clearLocalTime(t);
}

void fillFromLocalInstant(VTIME &t, int64_t local) {
    // Flooring keeps the ticks within 0 to 8639999 for negative values as well: -1 becomes day -1,
    // tick 8639999.
    setLocalDate(t, civil::floorDiv(local, civil::kTicksPerDay));
    setLocalTime(t, civil::floorMod(local, civil::kTicksPerDay));
}

}  // namespace

extern "C" {

// The clock reading is clamped because stamp::full leaves the range check to its caller.
void OSCurrentTIMEDATE(TIMEDATE *now) {
    vantra::valueBoundary([&] {
        if (!now) return;
        *now = stamp::full(std::clamp<int64_t>(currentInstant(), 0, stamp::kMaxInstant));
    });
}

void OSCurrentTimeZone(int32_t *zone, VBOOL *dst) {
    vantra::valueBoundary([&] {
        const ZoneState s = zoneAt(*currentZone(), currentInstant());
        // The standard offset is reported even in summer, with saving told apart by the dst flag;
        // Berlin gives -1 all year. Either pointer may be null.
        if (zone) *zone = zoneCode(s.standardOffset);
        if (dst) *dst = s.dst ? VTRUE : VFALSE;
    });
}

// The gm field is written just before each successful return, so a refused record keeps its
// earlier stamp.
VSTATUS TimeLocalToGM(VTIME *t) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (!t) return VERR_BAD_PARAM;
        const bool dateMissing = noDate(*t), timeMissing = noTime(*t);
        if (dateMissing && timeMissing) {
            t->gm = stamp::wildcard();
            return VNOERROR;
        }
        if ((!dateMissing && !validDate(*t)) || (!timeMissing && !validTime(*t)))
            return VERR_TIME_INVALID;
        // 23:30:15.50 gives ((23 x 60 + 30) x 60 + 15) x 100 + 50 = 8461550.
        const int64_t ticks =
            timeMissing ? 0 : ((t->hour * 60 + t->minute) * 60 + t->second) * 100 + t->hundredth;
        if (dateMissing) {
            t->gm = stamp::timeOnly(ticks);
            return VNOERROR;
        }
        const int64_t julianDay = civil::julianDay(t->year, t->month, t->day);
        if (timeMissing) {
            t->gm = stamp::dateOnly(julianDay);
            return VNOERROR;
        }

        // Looked up after the partial stamps have returned, so their zone field is not checked.
        const auto offset = zoneOffset(t->zone);
        if (!offset) return VERR_TIME_INVALID;
        const int64_t local = julianDay * civil::kTicksPerDay + ticks;
        // Ignores saving, so it can be off by that amount; it serves to look up the rules, not as
        // the result.
        const int64_t approx = local - int64_t{*offset} * 100;
        const auto zone = currentZone();
        int64_t gmt;
        // In the machine's own zone its rules decide whether saving applies on that date, so that a
        // record built with today's dst flag still names the right moment in another season.
        if (zoneCode(zoneAt(*zone, approx).standardOffset) == t->zone &&
            zone->observesDst(unixSecondsOf(approx))) {
            // The record's flag is passed on to choose between the two readings of a repeated
            // local time.
            gmt = gmtOfLocal(*zone, local, t->dst != 0);
        } else {
            // In another zone the flag itself decides: zone 5 with dst set turns 12:00 into 12:00
            // + 5 - 1 = 16:00 GMT.
            const int64_t saving = t->dst ? savingFor(*zone, t->zone, approx) : 0;
            gmt = local - (int64_t{*offset} + saving) * 100;
        }
        if (!stamp::inRange(gmt)) return VERR_TIME_INVALID;
        t->gm = stamp::full(gmt);
        return VNOERROR;
    });
}

VSTATUS TimeGMToLocal(VTIME *t) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (!t) return VERR_BAD_PARAM;
        const stamp::Decoded d = stamp::decode(t->gm);
        if (d.kind == stamp::Kind::Invalid) return VERR_TIME_INVALID;
        const auto zone = currentZone();
        if (d.kind != stamp::Kind::Full) {
            fillZoneless(*t, d);
            // Without a full stamp there is no moment to look up, so the zone in force now is
            // reported.
            t->zone = zoneCode(zoneAt(*zone, currentInstant()).standardOffset);
            t->dst = 0;
            return VNOERROR;
        }
        const int64_t instant = stamp::instantOf(d);
        // The rules are taken at the stamp's own moment, not today's, so a July stamp read in
        // January still gets summer time.
        const ZoneState s = zoneAt(*zone, instant);
        fillFromLocalInstant(*t, instant + int64_t{s.offset} * 100);
        t->zone = zoneCode(s.standardOffset);
        t->dst = s.dst ? 1 : 0;
        return VNOERROR;
    });
}

// Here zone and dst are inputs: the caller sets them and the local fields are computed to match.
VSTATUS TimeGMToLocalZone(VTIME *t) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (!t) return VERR_BAD_PARAM;
        const stamp::Decoded d = stamp::decode(t->gm);
        if (d.kind == stamp::Kind::Invalid) return VERR_TIME_INVALID;
        if (d.kind != stamp::Kind::Full) {
            fillZoneless(*t, d);
            return VNOERROR;
        }
        const auto offset = zoneOffset(t->zone);
        if (!offset) return VERR_TIME_INVALID;
        const int64_t instant = stamp::instantOf(d);
        const int64_t saving = t->dst ? savingFor(*currentZone(), t->zone, instant) : 0;
        fillFromLocalInstant(*t, instant + (int64_t{*offset} + saving) * 100);
        // Any non-zero flag counts as saving and is stored as 1.
        t->dst = t->dst ? 1 : 0;
        return VNOERROR;
    });
}

}  // extern "C"
