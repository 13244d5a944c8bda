// ZKGetInternational and ZKSetInternational: the session's international settings, kept in the
// platform's block and shown to callers as a ZKINTL.
#include <cstring>

#include "vantra/vintl.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"

namespace {

// Flags outside these five low bits are dropped in both directions. The date order bits lie above
// them, so a caller never sees them in flags and cannot set them there.
constexpr uint16_t kPublicFlags = 0x1F;
constexpr int32_t kZoneLimit = 11;
// The block stores the digits in one byte, where 256 would become 0.
constexpr uint32_t kCurrencyDigitsMax = 255;
// The date order's flag in the platform's block, by order 0, 1, 2.
constexpr uint16_t kDateOrderFlags[] = {VINTL_DATE_MDY, VINTL_DATE_DMY, VINTL_DATE_YMD};

// The text fields of either record, in the order they share.
struct TextFields {
    // Pointers to whole arrays keep the field size in the type, so copyText and fits deduce their
    // bounds from it.
    char (*shortTexts[7])[ZKMAXLEN_INTL_STR];
    char (*dayTexts[3])[ZKMAXLEN_INTL_DAY];
};

TextFields fieldsOf(ZKINTL &r) {
    return {{&r.amText, &r.pmText, &r.currencySymbol, &r.thousandsSeparator, &r.decimalSeparator,
             &r.dateSeparator, &r.timeSeparator},
            {&r.yesterdayText, &r.todayText, &r.tomorrowText}};
}

// copyTexts pairs the two records by index, so this order must match the overload above. Two
// swapped texts would still compile, since their types are equal.
TextFields fieldsOf(VINTL &r) {
    return {{&r.am, &r.pm, &r.currency, &r.thousands, &r.decimal, &r.date, &r.time},
            {&r.yesterday, &r.today, &r.tomorrow}};
}

// Copies a text of at most size - 1 characters, zero-filling the rest of the field.
template <std::size_t Size>
void copyText(char (&to)[Size], const char (&from)[Size]) {
    // The last byte is held back for the terminator: "vorm" in a five-byte field gives length 4
    // and one zero.
    const std::size_t length = strnlen(from, Size - 1);
    std::memcpy(to, from, length);
    std::memset(to + length, 0, Size - length);
}

// A text without a terminator inside its field yields Size and does not fit.
template <std::size_t Size>
bool fits(const char (&text)[Size]) {
    return strnlen(text, Size) < Size;
}

template <typename To, typename From>
void copyTexts(To &to, From &from) {
    auto target = fieldsOf(to);
    auto source = fieldsOf(from);
    for (int i = 0; i < 7; ++i) copyText(*target.shortTexts[i], *source.shortTexts[i]);
    for (int i = 0; i < 3; ++i) copyText(*target.dayTexts[i], *source.dayTexts[i]);
}

// With several order bits set the first one tested wins; with none the order is 0.
uint32_t dateOrderOf(uint16_t flags) {
    if ((flags & VINTL_DATE_MDY) != 0) return 0;
    if ((flags & VINTL_DATE_DMY) != 0) return 1;
    if ((flags & VINTL_DATE_YMD) != 0) return 2;
    return 0;
}

uint16_t textLength(const char *text, std::size_t size) {
    return static_cast<uint16_t>(strnlen(text, size));
}

}  // namespace

extern "C" {

uint32_t ZKGetInternational(ZKINTL *intl) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (intl == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        std::memset(intl, 0, sizeof *intl);
        const VINTL &block = session->intl;
        intl->flags = block.flags & kPublicFlags;
        intl->dateOrder = dateOrderOf(block.flags);
        intl->currencyDigits = block.currencyDigits;
        intl->timeZone = block.timeZone;
        // Passes session->intl rather than the const block, because fieldsOf takes a mutable
        // reference.
        copyTexts(*intl, session->intl);
        return ZKSUCCESS;
    });
}

uint32_t ZKSetInternational(const ZKINTL *intl) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (intl == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        // Every check comes before the first store, so a refused record changes nothing.
        ZKINTL record = *intl;
        const auto texts = fieldsOf(record);
        for (auto *text : texts.shortTexts)
            if (!fits(*text)) return ZKError(ZKFAIL_OVERFLOW);
        for (auto *text : texts.dayTexts)
            if (!fits(*text)) return ZKError(ZKFAIL_OVERFLOW);
        // Must stay ahead of the index into kDateOrderFlags, which has three entries.
        if (record.dateOrder > 2) return ZKError(ZKFAIL_ILLEGAL_ENUM);
        if (record.timeZone < -kZoneLimit || record.timeZone > kZoneLimit ||
            record.currencyDigits > kCurrencyDigitsMax)
            return ZKError(ZKFAIL_OVERFLOW);

        VINTL &block = session->intl;
        // Replaces the whole flag word, so an earlier order bit cannot survive beside the new one.
        // Order 1 with flags 0x01 stores VINTL_DATE_DMY | 0x01.
        block.flags = static_cast<uint16_t>(kDateOrderFlags[record.dateOrder] |
                                            (record.flags & kPublicFlags));
        block.currencyDigits = static_cast<uint8_t>(record.currencyDigits);
        block.timeZone = record.timeZone;
        copyTexts(block, record);
        // The lengths are taken from the block after the copy and must be renewed whenever these
        // four texts change: slot 0 is the date separator, 1 the time separator, 2 the AM text, 3
        // the PM text.
        session->separatorLengths[0] = textLength(block.date, sizeof block.date);
        session->separatorLengths[1] = textLength(block.time, sizeof block.time);
        session->separatorLengths[2] = textLength(block.am, sizeof block.am);
        session->separatorLengths[3] = textLength(block.pm, sizeof block.pm);
        return ZKSUCCESS;
    });
}

}  // extern "C"
