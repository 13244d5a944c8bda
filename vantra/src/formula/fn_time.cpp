// Date-time functions. Stamps are GMT; their parts are read and built in the local time of the
// current zone through the platform's time calls.
#include <climits>
#include <cstring>

#include "formula/builtin.h"
#include "vantra/vtime.h"

namespace vantra::formula {

namespace {

// Supplies the formula language with the current time and its neighbouring days, stamps built from
// numbers, stamps shifted by an offset, and the single parts of a stamp. Stamps become local
// fields through localOf and go back through fromLocal, with -1 in a field meaning that the part
// is absent. The functions that take a list of times build a new list element by element, and one
// element that cannot be converted or shifted fails the whole call. addTimeBuiltins enters the
// functions in the table by their Fn code. No state is kept here, since the current time comes
// from the context.
VTIME localOf(const TIMEDATE &t) {
    VTIME local;
    std::memset(&local, 0, sizeof local);
    local.gm = t;
    if (TimeGMToLocal(&local) != 0) {
        local.year = local.month = local.day = local.weekday = -1;
        local.hour = local.minute = local.second = local.hundredth = -1;
    }
    return local;
}

// Builds a stamp from local fields in the current zone.
bool fromLocal(VTIME &t, TIMEDATE &out) {
    // Overwrites the zone and daylight flag that t came in with, so fields taken from localOf are
    // converted back under the current setting. out is written only on success.
    int32_t zone = 0;
    VBOOL dst = 0;
    OSCurrentTimeZone(&zone, &dst);
    t.zone = zone;
    t.dst = dst;
    if (TimeLocalToGM(&t) != 0) return false;
    out = t.gm;
    return true;
}

Value today(Context &ctx, int days) {
    VTIME t = localOf(ctx.now());
    // Marking the time half absent makes the result a date-only stamp.
    t.hour = t.minute = t.second = t.hundredth = -1;
    TIMEDATE out;
    if (!fromLocal(t, out)) return Value::error("Invalid date or time");
    // The day shift is applied to the finished stamp, so the platform carries it over month and
    // year ends. A shift of zero skips the call.
    if (days != 0 && TimeDateAdjust(&out, 0, 0, 0, days, 0, 0) != 0)
        return Value::error("Invalid date or time");
    return Value::time(out);
}

Value now(Context &ctx, const Value *, uint32_t) {
    return Value::time(ctx.now());
}
Value todayFn(Context &ctx, const Value *, uint32_t) {
    return today(ctx, 0);
}
Value yesterday(Context &ctx, const Value *, uint32_t) {
    return today(ctx, -1);
}
Value tomorrow(Context &ctx, const Value *, uint32_t) {
    return today(ctx, 1);
}

// Uses the first element of the value, or 0 for an empty one. Numbers beyond the int range are
// clamped instead of wrapping: 3000000000 becomes 2147483647.
int firstInt(const Value &v) {
    const int64_t w = wholeNumber(v.count() ? v.numberAt(0) : 0);
    return w > INT_MAX ? INT_MAX : w < INT_MIN ? INT_MIN : static_cast<int>(w);
}

// Empty values are refused along with other types, so a later firstInt reads a real element and
// not its fallback 0.
bool allNumbers(const Value *args, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (args[i].type() != ValueType::Number || args[i].count() == 0) return false;
    return true;
}

// @Date and @Time with one time argument keep the part they name.
Value keepPart(Context &ctx, const Value &v, bool date) {
    if (v.type() != ValueType::Time) return typeError();
    ListBuilder out(ctx, ValueType::Time, v.count());
    for (uint32_t i = 0; i < v.count(); ++i) {
        VTIME t = localOf(v.timeAt(i));
        // Also catches a stamp localOf could not convert, because that one comes back with -1 in
        // both year and hour.
        if (date ? t.year < 0 : t.hour < 0) return Value::error("The time has no such part");
        if (date)
            t.hour = t.minute = t.second = t.hundredth = -1;
        else
            t.year = t.month = t.day = -1;
        TIMEDATE stamp;
        if (!fromLocal(t, stamp)) return Value::error("Invalid date or time");
        out.pushTime(stamp);
    }
    return out.finish();
}

// @Date(y; m; d) a date-only stamp, @Time(h; m; s) a time-only stamp, and either with six
// numbers (y; m; d; h; m; s) a full stamp.
Value construct(Context &ctx, const Value *args, uint32_t count, bool date) {
    if (count == 1) return keepPart(ctx, args[0], date);
    // From here on the arguments are read by fixed index, so the count must be 3 or 6.
    if (!allNumbers(args, count)) return typeError();
    VTIME t;
    std::memset(&t, 0, sizeof t);
    // Both halves start absent and the branches below fill in what was given. With three numbers
    // one half therefore stays at -1, which makes the stamp date-only or time-only.
    t.year = t.month = t.day = -1;
    t.hour = t.minute = t.second = t.hundredth = -1;
    if (count == 6 || date) {
        t.year = firstInt(args[0]);
        t.month = firstInt(args[1]);
        t.day = firstInt(args[2]);
    }
    // With six numbers the time follows y; m; d and starts at index 3. With three it starts at 0.
    const uint32_t h = count == 6 ? 3 : 0;
    if (count == 6 || !date) {
        t.hour = firstInt(args[h]);
        t.minute = firstInt(args[h + 1]);
        t.second = firstInt(args[h + 2]);
        // The arguments carry no hundredths, and -1 would mark the part as absent, so a given time
        // gets 0.
        t.hundredth = 0;
    }
    TIMEDATE out;
    if (!fromLocal(t, out)) return Value::error("Invalid date or time");
    return Value::time(out);
}

Value date(Context &ctx, const Value *args, uint32_t count) {
    return construct(ctx, args, count, true);
}
Value time(Context &ctx, const Value *args, uint32_t count) {
    return construct(ctx, args, count, false);
}

Value adjust(Context &ctx, const Value *args, uint32_t) {
    if (args[0].type() != ValueType::Time || !allNumbers(args + 1, 6)) return typeError();
    // The offsets are read once and applied to each stamp. Further elements in an offset list are
    // ignored.
    const int years = firstInt(args[1]), months = firstInt(args[2]), days = firstInt(args[3]);
    const int hours = firstInt(args[4]), minutes = firstInt(args[5]), seconds = firstInt(args[6]);
    ListBuilder out(ctx, ValueType::Time, args[0].count());
    for (uint32_t i = 0; i < args[0].count(); ++i) {
        TIMEDATE t = args[0].timeAt(i);
        // The platform call takes its amounts from seconds up to years, the reverse of the
        // formula's argument order.
        if (TimeDateAdjust(&t, seconds, minutes, hours, days, months, years) != 0)
            return Value::error("Time is out of range");
        out.pushTime(t);
    }
    return out.finish();
}

// A part of each stamp in local time; -1 where the stamp has no such part.
template <int32_t VTIME::*field>
Value part(Context &ctx, const Value *args, uint32_t) {
    // The field to read is a template argument, so each instance has the plain signature the table
    // needs.
    if (args[0].type() != ValueType::Time) return typeError();
    ListBuilder out(ctx, ValueType::Number, args[0].count());
    for (uint32_t i = 0; i < args[0].count(); ++i)
        out.pushNumber(localOf(args[0].timeAt(i)).*field);
    return out.finish();
}

}  // namespace

void addTimeBuiltins(BuiltinTable &t) {
    t[static_cast<uint8_t>(Fn::Now)] = now;
    t[static_cast<uint8_t>(Fn::Today)] = todayFn;
    t[static_cast<uint8_t>(Fn::Yesterday)] = yesterday;
    t[static_cast<uint8_t>(Fn::Tomorrow)] = tomorrow;
    t[static_cast<uint8_t>(Fn::Date)] = date;
    t[static_cast<uint8_t>(Fn::Time)] = time;
    t[static_cast<uint8_t>(Fn::Adjust)] = adjust;
    t[static_cast<uint8_t>(Fn::Year)] = part<&VTIME::year>;
    t[static_cast<uint8_t>(Fn::Month)] = part<&VTIME::month>;
    t[static_cast<uint8_t>(Fn::Day)] = part<&VTIME::day>;
    t[static_cast<uint8_t>(Fn::Weekday)] = part<&VTIME::weekday>;
    t[static_cast<uint8_t>(Fn::Hour)] = part<&VTIME::hour>;
    t[static_cast<uint8_t>(Fn::Minute)] = part<&VTIME::minute>;
    t[static_cast<uint8_t>(Fn::Second)] = part<&VTIME::second>;
}

}  // namespace vantra::formula
