/*
 * Turns a stamp into text in the local time of the current zone. ConvertTIMEDATEToText checks
 * pointers and codes, fills in defaults and calls formatStamp, which decodes the stamp, shifts a
 * full one to local time, decides which parts to show and joins the date, time and zone texts. The
 * result is then copied into the caller's buffer. Times count hundredths of a second and zone
 * offsets count seconds, hence the factor 100 where they meet.
 */
#include "format/time_text.h"

#include <cstdio>

#include "format/output.h"
#include "intl/intl_settings.h"
#include "runtime/call_boundary.h"
#include "time/clock.h"
#include "time/local_time.h"
#include "time/stamp.h"
#include "vantra/vstatus.h"

namespace vantra {

namespace {

// Longer zone names are shown as an offset, which keeps a date-time within 79 bytes.
constexpr size_t kMaxZoneName = 10;

std::string twoDigits(int64_t n) {
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(n));
    return text;
}

std::string yearText(int64_t year) {
    char text[24];
    // The sign is kept out of the padded field, so year -44 gives "-0044"; "%04lld" on the
    // negative number would count the sign as one of the four places.
    std::snprintf(text, sizeof text, year < 0 ? "-%04lld" : "%04lld",
                  static_cast<long long>(year < 0 ? -year : year));
    return text;
}

enum class Order { MDY, DMY, YMD };

// The order bits as the date parser reads them.
Order orderOf(const VINTL &intl) {
    if (intl.flags & VINTL_DATE_DMY) return Order::DMY;
    if (intl.flags & VINTL_DATE_YMD) return Order::YMD;
    return Order::MDY;
}

std::string dateText(const VINTL &intl, uint8_t code, int64_t julianDay, int64_t today) {
    if (code == VTIMEFMT_DATE_RELATIVE) {
        const std::string word = julianDay == today - 1   ? fieldText(intl.yesterday)
                                 : julianDay == today     ? fieldText(intl.today)
                                 : julianDay == today + 1 ? fieldText(intl.tomorrow)
                                                          : std::string();
        // Without a word, because the day is further off or the setting is empty, the relative
        // code goes on to the default case below and gives the full numeric date.
        if (!word.empty()) return word;
    }
    const civil::Date d = civil::dateOfJulianDay(julianDay);
    const std::string sep = fieldText(intl.date);
    const std::string y = yearText(d.year), m = twoDigits(d.month), day = twoDigits(d.day);
    const Order order = orderOf(intl);
    switch (code) {
        case VTIMEFMT_DATE_DAYMONTH:
            return order == Order::DMY ? day + sep + m : m + sep + day;
        case VTIMEFMT_DATE_MONTHYEAR:
            return order == Order::YMD ? y + sep + m : m + sep + y;
        default:
            switch (order) {
                case Order::DMY:
                    return day + sep + m + sep + y;
                case Order::YMD:
                    return y + sep + m + sep + day;
                case Order::MDY:
                    break;
            }
            return m + sep + day + sep + y;
    }
}

std::string timeText(const VINTL &intl, uint8_t code, int64_t ticks) {
    // 3780000 ticks give hour 10, minute 630 % 60 = 30 and second 37800 % 60 = 0.
    const int64_t hour = ticks / 360000, minute = ticks / 6000 % 60, second = ticks / 100 % 60;
    const std::string sep = fieldText(intl.time);
    const bool clock24 = (intl.flags & VINTL_24_HOUR) != 0;
    // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 01.
    std::string text = twoDigits(clock24 ? hour : (hour % 12 == 0 ? 12 : hour % 12));
    text += sep + twoDigits(minute);
    if (code == VTIMEFMT_TIME_FULL) text += sep + twoDigits(second);
    if (!clock24) {
        const std::string marker = fieldText(hour < 12 ? intl.am : intl.pm);
        if (!marker.empty()) text += " " + marker;
    }
    return text;
}

std::string zoneText(uint8_t code, const ZoneState &zone) {
    if (code == VTIMEFMT_ZONE_NAME && !zone.name.empty() && zone.name.size() <= kMaxZoneName)
        return zone.name;
    // The sign is taken off before dividing: an offset of -12600 seconds gives 3 hours and 210 %
    // 60 = 30 minutes, so "GMT-03:30".
    const int32_t magnitude = zone.offset < 0 ? -zone.offset : zone.offset;
    return std::string("GMT") + (zone.offset < 0 ? "-" : "+") + twoDigits(magnitude / 3600) + ":" +
           twoDigits(magnitude / 60 % 60);
}

int64_t localToday(const Zone &zone) {
    const int64_t now = currentInstant();
    // Uses the offset in force now, not the one at the stamp, since the two can differ by daylight
    // saving time.
    return civil::floorDiv(now + int64_t{zoneAt(zone, now).offset} * 100, civil::kTicksPerDay);
}

}  // namespace

VSTATUS formatStamp(const VINTL &intl, const VTIMEFMT &fmt, const TIMEDATE &value,
                    std::string &text) {
    const stamp::Decoded d = stamp::decode(value);
    if (d.kind == stamp::Kind::Invalid) return VERR_TIME_INVALID;
    if (d.kind == stamp::Kind::Wildcard) {
        text = "*";
        return VNOERROR;
    }
    const auto zone = currentZone();
    int64_t julianDay = d.julianDay, ticks = d.ticks;
    ZoneState state{0, 0, false, ""};
    // Only a full stamp names an instant that can be shifted; a lone date or time is shown as
    // stored.
    if (d.kind == stamp::Kind::Full) {
        state = zoneAt(*zone, stamp::instantOf(d));
        const int64_t local = stamp::instantOf(d) + int64_t{state.offset} * 100;
        // The shift can change the day: 23:30 GMT one hour ahead becomes 00:30 of the next day.
        // Flooring keeps `ticks` from 0 up to one day even when `local` is negative.
        julianDay = civil::floorDiv(local, civil::kTicksPerDay);
        ticks = civil::floorMod(local, civil::kTicksPerDay);
    }
    const int64_t today = localToday(*zone);

    bool showDate = fmt.structure != VTIMEFMT_TIME;
    bool showTime = fmt.structure != VTIMEFMT_DATE;
    if (fmt.structure == VTIMEFMT_TODAY_TIME && d.kind == stamp::Kind::Full && julianDay == today)
        showDate = false;
    // A stamp shows the parts it has, and at least one of them.
    if (d.kind == stamp::Kind::DateOnly) showTime = false, showDate = true;
    // This has to follow the choices made from the structure, because it overrides them: a lone
    // time under a date-only format still shows its time.
    if (d.kind == stamp::Kind::TimeOnly) showDate = false, showTime = true;

    text.clear();
    if (showDate) text = dateText(intl, fmt.date, julianDay, today);
    if (showTime) {
        if (!text.empty()) text += ' ';
        text += timeText(intl, fmt.time, ticks);
    }
    // The zone depends on the stamp alone, so it also follows a text that shows just the date.
    if (d.kind == stamp::Kind::Full && fmt.zone != VTIMEFMT_ZONE_NONE)
        text += ' ' + zoneText(fmt.zone, state);
    return VNOERROR;
}

}  // namespace vantra

extern "C" VSTATUS ConvertTIMEDATEToText(const VINTL *intl, const VTIMEFMT *fmt,
                                         const TIMEDATE *value, char *buffer, uint16_t maximum,
                                         uint16_t *length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Cleared before the first check, so every refusal below leaves a length of 0.
        if (length) *length = 0;
        if (!value || !buffer) return VERR_BAD_PARAM;
        const VTIMEFMT format = fmt ? *fmt : VTIMEFMT{0, 0, 0, VTIMEFMT_DATETIME};
        if (format.date > VTIMEFMT_DATE_MONTHYEAR || format.time > VTIMEFMT_TIME_HM ||
            format.zone > VTIMEFMT_ZONE_NAME || format.structure > VTIMEFMT_TODAY_TIME)
            return VERR_BAD_PARAM;
        const VINTL settings = intl ? *intl : vantra::defaultIntl();
        std::string text;
        const VSTATUS status = vantra::formatStamp(settings, format, *value, text);
        if (status != VNOERROR) {
            // writeText is not reached on this path, so the empty result is written here, if there
            // is room for it.
            if (maximum > 0) buffer[0] = '\0';
            return status;
        }
        return vantra::writeText(text, buffer, maximum, length);
    });
}
