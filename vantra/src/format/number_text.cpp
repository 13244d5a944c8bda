/*
 * Turns a double into text by building candidate forms and returning the first that fits the
 * field. ConvertFLOATToText checks the arguments and fills in defaults; formatNumber scales
 * percentages, sets the sign aside and gets bare digits from digitsOf; assemble adds separators,
 * currency, percent and sign. The requested form comes first, then scientific forms with ever
 * fewer digits. If none fits, the call fails and does not cut the number short.
 */
#include "format/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "format/output.h"
#include "intl/intl_settings.h"
#include "runtime/call_boundary.h"
#include "vantra/vstatus.h"

namespace vantra {

namespace {

// A double carries about 15 significant decimal digits; more would show binary noise.
constexpr int kMaxDigits = 15;

// Digits without sign or separators; an empty fraction means that no decimal point is written.
struct Pieces {
    std::string integer, fraction, exponent;  // exponent as "E+05", or empty
};

// |value| in the given form (locale-independent, unlike printf).
Pieces digitsOf(double magnitude, std::chars_format form, int precision) {
    // The longest fixed text has 309 integer digits, a point and 15 decimals, 325 in all, so
    // to_chars cannot run out of room.
    char text[512];
    const auto result = std::to_chars(text, text + sizeof text, magnitude, form, precision);
    std::string s(text, result.ptr);
    Pieces p;
    // The exponent is cut off before the point is looked for: "1.5e-07" leaves "E-07", then
    // fraction "5" and integer "1".
    if (const size_t e = s.find('e'); e != std::string::npos) {
        p.exponent = "E" + s.substr(e + 1);
        s.resize(e);
    }
    if (const size_t dot = s.find('.'); dot != std::string::npos) {
        p.fraction = s.substr(dot + 1);
        s.resize(dot);
    }
    p.integer = s;
    return p;
}

// Judges the rounded digits, so -0.001 shown as "0.00" counts as zero. An empty integer part
// counts as zero too.
bool allZero(const Pieces &p) {
    const auto zero = [](const std::string &s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
    };
    return zero(p.integer) && zero(p.fraction);
}

std::string grouped(const std::string &digits, const std::string &separator) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever a multiple of three digits remains: "1234567" gets one with
        // 6 left and one with 3 left. The test on i keeps "123" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

std::string assemble(const VINTL &intl, const VNUMFMT &fmt, Pieces p, bool negative) {
    const bool punctuate = (fmt.attributes & VNUMFMT_PUNCTUATE) != 0 && p.exponent.empty();
    if (punctuate) p.integer = grouped(p.integer, fieldText(intl.thousands));
    if (p.integer == "0" && !p.fraction.empty() && !(intl.flags & VINTL_LEADING_ZERO))
        p.integer.clear();
    std::string decimal = fieldText(intl.decimal);
    // Without a fallback, an empty setting would run the digits together and show 1.5 as "15".
    if (decimal.empty()) decimal = ".";
    std::string body = p.integer;
    if (!p.fraction.empty()) body += decimal + p.fraction;
    body += p.exponent;
    if (fmt.attributes & VNUMFMT_PERCENT) body += '%';
    if (fmt.format == VNUMFMT_CURRENCY) {
        const std::string space = (intl.flags & VINTL_CURRENCY_SPACE) ? " " : "";
        const std::string symbol = fieldText(intl.currency);
        body = (intl.flags & VINTL_CURRENCY_SUFFIX) ? body + space + symbol : symbol + space + body;
    }
    // The sign goes around the finished body, symbol included: "-$0.10" or "($1,234.50)". A value
    // that rounds to zero gets none.
    if (!negative || allZero(p)) return body;
    return (fmt.attributes & VNUMFMT_PARENS) ? "(" + body + ")" : "-" + body;
}

}  // namespace

std::optional<std::string> formatNumber(const VINTL &intl, const VNUMFMT &fmt, double value,
                                        size_t maximum) {
    if (std::isnan(value)) {
        if (maximum < 3) return std::nullopt;
        return std::string("NaN");
    }
    // Scaled before the test for infinity, because a huge finite value can overflow here and must
    // then read "Inf".
    if (fmt.attributes & VNUMFMT_PERCENT) value *= 100;
    const bool negative = std::signbit(value);
    if (std::isinf(value)) {
        std::string text = negative ? "-Inf" : "Inf";
        if (text.size() > maximum) return std::nullopt;
        return text;
    }
    const double magnitude = std::fabs(value);
    const int digits = std::min<int>(fmt.digits, kMaxDigits);

    std::vector<Pieces> forms;
    switch (fmt.format) {
        // The general form ignores fmt.digits and shows up to 15 significant digits.
        case VNUMFMT_GENERAL:
            forms.push_back(digitsOf(magnitude, std::chars_format::general, kMaxDigits));
            break;
        case VNUMFMT_FIXED:
        case VNUMFMT_CURRENCY:
            forms.push_back(digitsOf(magnitude, std::chars_format::fixed, digits));
            break;
        default:
            break;
    }
    // The scientific form always fits a short field sooner or later: fewer digits each time.
    const int scientificDigits = fmt.format == VNUMFMT_GENERAL ? kMaxDigits - 1 : digits;
    // The count is of digits after the point, so the general form starts at 14, which with the
    // leading digit makes 15.
    for (int d = scientificDigits; d >= 0; --d)
        forms.push_back(digitsOf(magnitude, std::chars_format::scientific, d));

    for (const Pieces &p : forms) {
        std::string text = assemble(intl, fmt, p, negative);
        if (text.size() <= maximum) return text;
    }
    return std::nullopt;
}

}  // namespace vantra

extern "C" VSTATUS ConvertFLOATToText(const VINTL *intl, const VNUMFMT *fmt, const double *value,
                                      char *buffer, uint16_t maximum, uint16_t *length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Cleared before any check, so every refusal below leaves a length of 0.
        if (length) *length = 0;
        if (!value || !buffer) return VERR_BAD_PARAM;
        const VNUMFMT format = fmt ? *fmt : VNUMFMT{2, VNUMFMT_GENERAL, 0, 0};
        if (format.format > VNUMFMT_CURRENCY) return VERR_BAD_PARAM;
        const VINTL settings = intl ? *intl : vantra::defaultIntl();
        const auto text = vantra::formatNumber(settings, format, *value, maximum);
        if (!text) {
            // With a maximum of 0 not even the terminator may be written.
            if (maximum > 0) buffer[0] = '\0';
            return VERR_BUFFER_SMALL;
        }
        return vantra::writeText(*text, buffer, maximum, length);
    });
}
