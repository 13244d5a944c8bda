// The date-time calls: a ZKDATETIME is the platform's GMT time stamp, made from and taken apart
// into local parts through the platform's time services.
#include <cstdint>
#include <cstring>
#include <limits>

#include "avzapi.h"
#include "vantra/vtime.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"

namespace {

TIMEDATE toStamp(const ZKDATETIME &datetime) {
    TIMEDATE stamp;
    // Copying the bytes avoids reading one type through a pointer to the other.
    std::memcpy(&stamp, &datetime, sizeof stamp);
    return stamp;
}

void fromStamp(const TIMEDATE &stamp, ZKDATETIME *datetime) {
    std::memcpy(datetime, &stamp, sizeof *datetime);
}

// The local fields of a stamp in the current zone; false when the platform cannot convert it.
bool toLocal(const ZKDATETIME &datetime, VTIME *local) {
    *local = VTIME{};
    local->gm = toStamp(datetime);
    return TimeGMToLocal(local) == VNOERROR;
}

// A plain cast of a value outside the range would give an unrelated number; this holds it at the
// nearer limit instead.
int32_t clampToInt32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Units that compare local fields.
bool needsLocalTime(uint32_t unit) {
    // The remaining units (day, hour, minute, second) work on the stamps alone, so they do not
    // depend on a conversion to local time.
    return unit == ZKDTDIFF_YEAR || unit == ZKDTDIFF_MONTH || unit == ZKDTDIFF_WEEKDAY ||
           unit == ZKDTDIFF_HUNDREDTH || unit == ZKDTDIFF_ZONE;
}

}  // namespace

extern "C" {

ZKSTATUS ZKDatetimeGetCurrent(ZKDATETIME *now) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        // The calls here share this entry: a status from ZKIEnterCall is passed on as it is, and
        // ZKError reports the failures found after it.
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (now == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        TIMEDATE stamp;
        OSCurrentTIMEDATE(&stamp);
        fromStamp(stamp, now);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKDatetimeCreate(const ZKTIMEPARTS *parts, uint32_t useCurrentZone, ZKDATETIME *datetime) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        // Both pointers are checked before *datetime is cleared, so a null `parts` leaves it
        // alone, while a failed conversion below leaves it zeroed.
        if (parts == nullptr || datetime == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        *datetime = ZKDATETIME{};

        VTIME local{};
        local.year = parts->year;
        local.month = parts->month;
        local.day = parts->day;
        // The caller's weekday is not used; year, month and day give the date.
        local.weekday = 0;
        local.hour = parts->hour;
        local.minute = parts->minute;
        local.second = parts->second;
        local.hundredth = parts->hundredth;
        // With useCurrentZone set, the zone and dst in `parts` are ignored and the platform's
        // current ones are used.
        if (useCurrentZone == 0) {
            local.dst = parts->dst != 0 ? 1 : 0;
            local.zone = parts->zone;
        } else {
            VBOOL dst = 0;
            OSCurrentTimeZone(&local.zone, &dst);
            local.dst = dst != 0 ? 1 : 0;
        }
        // No field is range-checked here; what the platform cannot convert becomes
        // ZKFAIL_INVALID_DATETIME.
        if (TimeLocalToGM(&local) != VNOERROR) return ZKError(ZKFAIL_INVALID_DATETIME);
        fromStamp(local.gm, datetime);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKDatetimeConstant(uint32_t which, ZKDATETIME *datetime) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (datetime == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        uint16_t kind = 0;
        switch (which) {
            case ZKDTCONST_MINIMUM:
                kind = VTIME_CONST_MINIMUM;
                break;
            case ZKDTCONST_MAXIMUM:
                kind = VTIME_CONST_MAXIMUM;
                break;
            case ZKDTCONST_WILDCARD:
                kind = VTIME_CONST_WILDCARD;
                break;
            default:
                // Leaves *datetime untouched, as nothing has been written yet.
                return ZKError(ZKFAIL_ILLEGAL_ENUM);
        }
        TIMEDATE stamp;
        TimeConstant(kind, &stamp);
        fromStamp(stamp, datetime);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKDatetimeGetProperty(const ZKDATETIME *datetime, uint32_t code, int32_t *value) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (datetime == nullptr || value == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        const TIMEDATE stamp = toStamp(*datetime);
        switch (code) {
            case ZKDATETIME_JULIAN_DATE:
                *value = static_cast<int32_t>(TimeExtractJulianDate(&stamp));
                return ZKSUCCESS;
            case ZKDATETIME_TICKS:
                *value = static_cast<int32_t>(TimeExtractTicks(&stamp));
                return ZKSUCCESS;
            default:
                // An unknown code leaves *value as it was.
                return ZKError(ZKFAIL_INVALID_PROPERTY);
        }
    });
}

ZKSTATUS ZKDatetimeFetch(const ZKDATETIME *datetime, ZKTIMEPARTS *parts) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (datetime == nullptr || parts == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        *parts = ZKTIMEPARTS{};
        VTIME local;
        // *parts is already zeroed, so after a failure the caller finds zeros and not old fields.
        if (!toLocal(*datetime, &local)) return ZKError(ZKFAIL_INVALID_DATETIME);
        parts->year = local.year;
        parts->month = local.month;
        parts->day = local.day;
        parts->weekday = local.weekday;
        parts->hour = local.hour;
        parts->minute = local.minute;
        parts->second = local.second;
        parts->hundredth = local.hundredth;
        // Reduced to 0 or 1, the same form ZKDatetimeCreate hands to the platform.
        parts->dst = local.dst != 0 ? 1 : 0;
        parts->zone = local.zone;
        return ZKSUCCESS;
    });
}

int32_t ZKDatetimeCompare(const ZKDATETIME *first, const ZKDATETIME *second) {
    return ZKIValueBoundary([&]() -> int32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        // The int32 return value carries a status here and the order of the two stamps otherwise.
        if (status != ZKSUCCESS) return static_cast<int32_t>(status);
        if (first == nullptr || second == nullptr)
            return static_cast<int32_t>(ZKError(ZKFAIL_NULL_PARAMETER));
        const TIMEDATE a = toStamp(*first);
        const TIMEDATE b = toStamp(*second);
        return TimeDateCompare(&a, &b);
    });
}

int32_t ZKDatetimeGetDiff(const ZKDATETIME *first, const ZKDATETIME *second, uint32_t unit) {
    return ZKIValueBoundary([&]() -> int32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return static_cast<int32_t>(status);
        if (first == nullptr || second == nullptr)
            return static_cast<int32_t>(ZKError(ZKFAIL_NULL_PARAMETER));
        // Relies on ZKDTDIFF_ZONE being the highest unit; with larger values gone, the default
        // case of the switch stands for the zone.
        if (unit > ZKDTDIFF_ZONE) {
            ZKError(ZKFAIL_ILLEGAL_ENUM);
            // 0 is also a valid difference, so the recorded error is what tells the two apart.
            // Null pointers, by contrast, return their status.
            return 0;
        }

        VTIME a{};
        VTIME b{};
        // The conversions run only for units that need them; for the others both VTIMEs stay zero
        // and a stamp without a local form does not fail the call.
        if (needsLocalTime(unit) && (!toLocal(*first, &a) || !toLocal(*second, &b))) {
            ZKError(ZKFAIL_INVALID_DATETIME);
            return 0;
        }
        const TIMEDATE stampA = toStamp(*first);
        const TIMEDATE stampB = toStamp(*second);
        // Positive when `first` is the later one. Held in 64 bits so that the multiplication by
        // 100 below cannot overflow before it is clamped.
        const int64_t seconds = TimeDateDifference(&stampA, &stampB);
        switch (unit) {
            case ZKDTDIFF_YEAR:
                // Compares calendar years alone: 1 January 2025 against 31 December 2024 gives 1.
                return a.year - b.year;
            case ZKDTDIFF_MONTH:
                // A month not yet complete is taken off: 10 March against 31 January of the same
                // year gives 0 + 2 - 1 = 1.
                return 12 * (a.year - b.year) + (a.month - b.month) - (a.day < b.day ? 1 : 0);
            case ZKDTDIFF_DAY:
                // Counts by day number, not in spans of 24 hours. Widening one operand makes the
                // subtraction run in 64 bits.
                return static_cast<int32_t>(static_cast<int64_t>(TimeExtractJulianDate(&stampA)) -
                                            TimeExtractJulianDate(&stampB));
            case ZKDTDIFF_WEEKDAY:
                return a.weekday - b.weekday;
            case ZKDTDIFF_HOUR:
                // Integer division drops the fraction towards zero: 7199 seconds give 1 hour and
                // -7199 give -1.
                return static_cast<int32_t>(seconds / 3600);
            case ZKDTDIFF_MINUTE:
                return static_cast<int32_t>(seconds / 60);
            case ZKDTDIFF_SECOND:
                return static_cast<int32_t>(seconds);
            case ZKDTDIFF_HUNDREDTH:
                // Past about 248 days the hundredths no longer fit and are held at the limit.
                return clampToInt32(seconds * 100 + (a.hundredth - b.hundredth));
            default:  // ZKDTDIFF_ZONE
                return a.zone - b.zone;
        }
    });
}

// Only the six fields from year to second are read from `amounts`; hundredth, weekday, dst and
// zone have no effect.
ZKSTATUS ZKDatetimeAdjust(const ZKTIMEPARTS *amounts, ZKDATETIME *datetime) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (amounts == nullptr || datetime == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        // Works on a copy, so a refused adjustment leaves *datetime as it was.
        TIMEDATE stamp = toStamp(*datetime);
        if (TimeDateAdjust(&stamp, amounts->second, amounts->minute, amounts->hour, amounts->day,
                           amounts->month, amounts->year) != VNOERROR)
            return ZKError(ZKFAIL_INVALID_DATETIME);
        fromStamp(stamp, datetime);
        return ZKSUCCESS;
    });
}

}  // extern "C"
