/*
 * Builds the block of international settings in layers: fixed defaults, then the current time zone
 * and its daylight-saving flag, then named text settings. Each apply helper looks up one setting
 * and touches only its own field or flag bits; a missing or invalid value makes it leave them as
 * they were. The lookup is a parameter, so the same code serves the platform's environment strings
 * and any other source. The C entry point builds the block afresh on each call and copies out no
 * more than the caller's size.
 */
#include "intl/intl_settings.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "runtime/call_boundary.h"
#include "time/clock.h"
#include "time/local_time.h"
#include "vantra/vruntime.h"

namespace vantra {

namespace {

template <size_t N>
void setText(char (&field)[N], const char *text) {
    // strncpy writes at most N - 1 bytes, so the last byte stays NUL from this clearing and the
    // field is always terminated.
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// A text setting of at most N - 1 bytes; `allowEmpty` for texts that may be left out.
template <size_t N>
void applyText(const SettingLookup &lookup, const char *name, char (&field)[N], bool allowEmpty) {
    const auto value = lookup(name);
    if (!value || value->size() > N - 1 || (value->empty() && !allowEmpty)) return;
    // Copying stops at the first NUL, so such a value would be stored cut short; it is refused
    // instead.
    if (value->find('\0') != std::string::npos) return;
    setText(field, value->c_str());
}

void applyFlag(const SettingLookup &lookup, const char *name, uint16_t bit, uint16_t &flags) {
    const auto value = lookup(name);
    if (!value) return;
    // Only these exact texts count: "yes" or "01" leaves the bit as it was.
    if (*value == "1")
        flags |= bit;
    else if (*value == "0")
        flags &= static_cast<uint16_t>(~bit);
}

void applyDateOrder(const SettingLookup &lookup, uint16_t &flags) {
    const auto value = lookup("DateOrder");
    if (!value) return;
    uint16_t order = 0;
    if (strcasecmp(value->c_str(), "MDY") == 0)
        order = VINTL_DATE_MDY;
    else if (strcasecmp(value->c_str(), "DMY") == 0)
        order = VINTL_DATE_DMY;
    else if (strcasecmp(value->c_str(), "YMD") == 0)
        order = VINTL_DATE_YMD;
    else
        return;
    // The old order is cleared first; adding DMY to the default MDY would leave both set.
    flags = static_cast<uint16_t>((flags & ~(VINTL_DATE_MDY | VINTL_DATE_DMY | VINTL_DATE_YMD)) |
                                  order);
}

void applyCurrencyDigits(const SettingLookup &lookup, uint8_t &digits) {
    const auto value = lookup("CurrencyDigits");
    // The length limit and the digit check together keep std::stoi from throwing. "007" gives 7,
    // "2a" stops at the digit check, and "256" is parsed but then fails the range check.
    if (!value || value->empty() || value->size() > 3) return;
    if (!std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    const int n = std::stoi(*value);
    if (n <= 255) digits = static_cast<uint8_t>(n);
}

}  // namespace

VINTL defaultIntl() {
    VINTL intl;
    // Fields not assigned below, such as the time zone, stay 0.
    std::memset(&intl, 0, sizeof intl);
    intl.flags = VINTL_DATE_MDY | VINTL_LEADING_ZERO;
    intl.currencyDigits = 2;
    intl.length = sizeof(VINTL);
    setText(intl.am, "AM");
    setText(intl.pm, "PM");
    setText(intl.currency, "$");
    setText(intl.thousands, ",");
    setText(intl.decimal, ".");
    setText(intl.date, "/");
    setText(intl.time, ":");
    setText(intl.yesterday, "Yesterday");
    setText(intl.today, "Today");
    setText(intl.tomorrow, "Tomorrow");
    return intl;
}

VINTL intlFromSettings(const SettingLookup &lookup) {
    VINTL intl = defaultIntl();

    const auto zone = currentZone();
    const int64_t now = currentInstant();
    const ZoneState state = zoneAt(*zone, now);
    // Whole hours west of GMT; the block's field holds -11..11 only.
    const int32_t hoursWest = -state.standardOffset / 3600;
    // The standard offset counts seconds east, hence the sign change, and ignores daylight saving.
    // Division drops part hours: +5:30 is 19800 seconds, and -19800 / 3600 gives -5. An offset of
    // +14 hours gives -14 and is clamped to -11.
    intl.timeZone = std::clamp(hoursWest, -11, 11);
    if (zone->observesDst(unixSecondsOf(now))) intl.flags |= VINTL_DST_OBSERVED;

    applyDateOrder(lookup, intl.flags);
    applyFlag(lookup, "CurrencySuffix", VINTL_CURRENCY_SUFFIX, intl.flags);
    applyFlag(lookup, "CurrencySpace", VINTL_CURRENCY_SPACE, intl.flags);
    applyFlag(lookup, "LeadingZero", VINTL_LEADING_ZERO, intl.flags);
    applyFlag(lookup, "Clock24Hour", VINTL_24_HOUR, intl.flags);
    applyCurrencyDigits(lookup, intl.currencyDigits);
    // The last argument lets the currency symbol and the thousands separator be empty; for the
    // other texts an empty value keeps the default.
    applyText(lookup, "AMText", intl.am, false);
    applyText(lookup, "PMText", intl.pm, false);
    applyText(lookup, "CurrencySymbol", intl.currency, true);
    applyText(lookup, "ThousandsSeparator", intl.thousands, true);
    applyText(lookup, "DecimalSeparator", intl.decimal, false);
    applyText(lookup, "DateSeparator", intl.date, false);
    applyText(lookup, "TimeSeparator", intl.time, false);
    applyText(lookup, "YesterdayText", intl.yesterday, false);
    applyText(lookup, "TodayText", intl.today, false);
    applyText(lookup, "TomorrowText", intl.tomorrow, false);
    return intl;
}

}  // namespace vantra

extern "C" void OSGetIntlSettings(VINTL *intl, uint16_t size) {
    vantra::valueBoundary([&] {
        if (!intl) return;
        const VINTL block =
            vantra::intlFromSettings([](const char *name) -> std::optional<std::string> {
                // Longer than any valid value, so that a too-long value is seen and refused, not
                // cut.
                char value[64] = "";
                // A zero result counts as "not set", so the default stays.
                if (!OSGetEnvironmentString(name, value, sizeof value - 1)) return std::nullopt;
                return std::string(value);
            });
        // A size of 4 fills just the first 4 bytes; a size larger than the block leaves the
        // caller's extra bytes untouched.
        std::memcpy(intl, &block, std::min<size_t>(size, sizeof block));
    });
}
