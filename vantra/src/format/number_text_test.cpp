/*
 * Checks ConvertFLOATToText in three ways: a table of exact texts for the formats, flags and
 * settings, a sweep over field sizes that looks for writes beyond the limit, and calls with bad or
 * missing arguments. The small settings functions start from the built-in defaults and change only
 * what a row needs, so expected texts such as "$1,234.50" depend on those defaults.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "intl/intl_settings.h"
#include "vantra/vformat.h"
#include "vantra/vstatus.h"

namespace {

VINTL usIntl() {
    return vantra::defaultIntl();
}

// Swaps the roles of point and comma, and puts the currency after the number with a space:
// "1.234,50 EUR".
VINTL germanIntl() {
    VINTL intl = vantra::defaultIntl();
    std::strcpy(intl.decimal, ",");
    std::strcpy(intl.thousands, ".");
    std::strcpy(intl.currency, "EUR");
    intl.flags |= VINTL_CURRENCY_SUFFIX | VINTL_CURRENCY_SPACE;
    return intl;
}

// Only the leading-zero flag is cleared, so 0.5 with two digits gives ".50".
VINTL noLeadingZero() {
    VINTL intl = vantra::defaultIntl();
    intl.flags &= ~VINTL_LEADING_ZERO;
    return intl;
}

// The settings are held as a function, so each row gets a fresh block of its own.
struct Case {
    const char *expect;
    double value;
    uint8_t digits, format, attributes;
    VINTL (*intl)();
};

// The general rows pass 2 digits to show that this format ignores them: 0.1 + 0.2 gives "0.3"
// through rounding to 15 significant digits, and 123456789012345 appears in full. The punctuation
// flag has no effect on a text with an exponent, as in "1E+20" and "1.23E+03".
TEST(ConvertFLOATToText, EveryCodeAndFlag) {
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"1234.5", 1234.5, 2, VNUMFMT_GENERAL, 0, usIntl},
        {"1,234.5", 1234.5, 2, VNUMFMT_GENERAL, VNUMFMT_PUNCTUATE, usIntl},
        {"0.3", 0.1 + 0.2, 2, VNUMFMT_GENERAL, 0, usIntl},
        {"123456789012345", 123456789012345.0, 2, VNUMFMT_GENERAL, 0, usIntl},
        {"1E+20", 1e20, 2, VNUMFMT_GENERAL, VNUMFMT_PUNCTUATE, usIntl},
        {"1.5E-07", 1.5e-7, 2, VNUMFMT_GENERAL, 0, usIntl},
        {"0", 0.0, 2, VNUMFMT_GENERAL, 0, usIntl},
        {"1234.57", 1234.567, 2, VNUMFMT_FIXED, 0, usIntl},
        {"1235", 1234.567, 0, VNUMFMT_FIXED, 0, usIntl},
        {"-1,234.57", -1234.567, 2, VNUMFMT_FIXED, VNUMFMT_PUNCTUATE, usIntl},
        {"(1234.57)", -1234.567, 2, VNUMFMT_FIXED, VNUMFMT_PARENS, usIntl},
        {"0.50", 0.5, 2, VNUMFMT_FIXED, 0, usIntl},
        {".50", 0.5, 2, VNUMFMT_FIXED, 0, noLeadingZero},
        {"0.00", -0.001, 2, VNUMFMT_FIXED, VNUMFMT_PARENS, usIntl},  // no negative zero
        {"1.500000000000000", 1.5, 255, VNUMFMT_FIXED, 0, usIntl},   // at most 15 digits
        {"1.23E+03", 1234.5, 2, VNUMFMT_SCIENTIFIC, VNUMFMT_PUNCTUATE, usIntl},
        {"-1E-05", -0.00001, 0, VNUMFMT_SCIENTIFIC, 0, usIntl},
        {"12.5%", 0.125, 1, VNUMFMT_FIXED, VNUMFMT_PERCENT, usIntl},
        {"$1,234.50", 1234.5, 2, VNUMFMT_CURRENCY, VNUMFMT_PUNCTUATE, usIntl},
        {"($1,234.50)", -1234.5, 2, VNUMFMT_CURRENCY, VNUMFMT_PUNCTUATE | VNUMFMT_PARENS, usIntl},
        {"-$0.10", -0.1, 2, VNUMFMT_CURRENCY, 0, usIntl},
        {"1.234,50 EUR", 1234.5, 2, VNUMFMT_CURRENCY, VNUMFMT_PUNCTUATE, germanIntl},
        {"1.234.567,891", 1234567.891, 3, VNUMFMT_FIXED, VNUMFMT_PUNCTUATE, germanIntl},
        {"1.00E+30", 1e30, 2, VNUMFMT_FIXED, VNUMFMT_PUNCTUATE, usIntl},  // too long for fixed
        {"NaN", std::nan(""), 2, VNUMFMT_FIXED, 0, usIntl},
        {"Inf", inf, 2, VNUMFMT_CURRENCY, 0, usIntl},
        {"-Inf", -inf, 2, VNUMFMT_GENERAL, 0, usIntl},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expect);
        const VINTL intl = c.intl();
        const VNUMFMT fmt{c.digits, c.format, c.attributes, 0};
        // One byte more than the maximum passed below, so buffer[length] stays inside the array
        // even for a text of 39 bytes.
        char buffer[40];
        uint16_t length = 0;
        ASSERT_EQ(ConvertFLOATToText(&intl, &fmt, &c.value, buffer, 39, &length), VNOERROR);
        // Built from the reported length, so a wrong length fails here even when the bytes are
        // right.
        EXPECT_EQ(std::string(buffer, length), c.expect);
        EXPECT_EQ(buffer[length], '\0');
    }
}

// No maximum is ever overrun: the byte after it keeps its guard value, and a text that does
// not fit is refused or shortened to the scientific form.
TEST(ConvertFLOATToText, NeverWritesPastTheMaximum) {
    const VINTL intl = usIntl();
    // With the percent flag -DBL_MAX overflows to infinity, while DBL_MIN keeps a three-digit
    // exponent in the scientific form.
    const double values[] = {-DBL_MAX, 1234567.891, -0.000123456, 0.0, DBL_MIN};
    for (const double value : values) {
        for (uint8_t format = 0; format <= 3; ++format) {
            // Full precision with every flag the table uses makes the texts long, so short fields
            // push the search through many scientific forms.
            const VNUMFMT fmt{15, format, VNUMFMT_PUNCTUATE | VNUMFMT_PARENS | VNUMFMT_PERCENT, 0};
            for (uint16_t maximum = 0; maximum <= 39; ++maximum) {
                SCOPED_TRACE(testing::Message()
                             << value << " format " << int(format) << " max " << maximum);
                char buffer[48];
                std::memset(buffer, 0x7F, sizeof buffer);
                // Above every maximum tried, so a length that is never written fails both branches
                // below.
                uint16_t length = 99;
                const VSTATUS status =
                    ConvertFLOATToText(&intl, &fmt, &value, buffer, maximum, &length);
                // Starts at `maximum`, the first byte the call must not touch; with 0 the whole
                // buffer has to keep its fill.
                for (size_t i = maximum; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7F) << i;
                if (status == VNOERROR) {
                    ASSERT_LE(length, maximum);
                    // A text that fills the field exactly has no room for a terminator, so one is
                    // expected only when a byte is left over.
                    if (length < maximum) {
                        EXPECT_EQ(buffer[length], '\0');
                    }
                } else {
                    EXPECT_EQ(status, VERR_BUFFER_SMALL);
                    EXPECT_EQ(length, 0);
                }
                // The callers' 39 always suffices.
                if (maximum == 39) {
                    EXPECT_EQ(status, VNOERROR);
                }
            }
        }
    }
}

TEST(ConvertFLOATToText, RefusesBadArguments) {
    const double value = 1.0;
    char buffer[40];
    // 4 is the first code past VNUMFMT_CURRENCY, the highest one accepted.
    const VNUMFMT badCode{2, 4, 0, 0};
    // The calls here pass a null length as well, which is allowed, so each refusal comes from the
    // argument being tested.
    EXPECT_EQ(ConvertFLOATToText(nullptr, &badCode, &value, buffer, 39, nullptr), VERR_BAD_PARAM);
    EXPECT_EQ(ConvertFLOATToText(nullptr, nullptr, nullptr, buffer, 39, nullptr), VERR_BAD_PARAM);
    EXPECT_EQ(ConvertFLOATToText(nullptr, nullptr, &value, nullptr, 39, nullptr), VERR_BAD_PARAM);
    // No block and no format: the built-in defaults.
    uint16_t length = 0;
    // The default format asks for 2 digits but is general, so a third still shows 15 threes.
    const double third = 1.0 / 3;
    ASSERT_EQ(ConvertFLOATToText(nullptr, nullptr, &third, buffer, 39, &length), VNOERROR);
    EXPECT_EQ(std::string(buffer, length), "0.333333333333333");
}

}  // namespace
