/*
 * Checks the international settings block at two levels: the builder fed from an in-memory map,
 * and the C entry point fed from a settings file after the platform is started. Each test pins the
 * clock and the zone first, because the block's time zone and daylight-saving flag depend on them.
 * Between them the tests cover defaults in several zones, accepted and ignored values, and a copy
 * shorter than the block.
 */
#include "intl/intl_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "runtime/runtime_test_support.h"
#include "time/time_test_env.h"
#include "vantra/vruntime.h"

namespace {

using vantra::timetest::FixedTime;

vantra::SettingLookup settings(std::map<std::string, std::string> values) {
    // Captures the map by value, since the returned lookup outlives the parameter.
    return [values](const char *name) -> std::optional<std::string> {
        const auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

TEST(IntlSettings, DefaultsAndTheCurrentZone) {
    // The expected zone counts whole hours west of GMT, so zones to the east are negative: +5:30
    // loses its half hour and gives -5.
    struct Case {
        const char *rule;
        int32_t timeZone;
        bool dstObserved;
    } cases[] = {
        {"UTC0", 0, false},
        {vantra::timetest::kNewYork, 5, true},
        {vantra::timetest::kBerlin, -1, true},
        {"<+0530>-5:30", -5, false},
        {"<+14>-14", -11, false},  // the block holds -11..11 only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        // In mid-March New York is already on daylight time and Berlin is not yet. The expected 5
        // is thus New York's standard offset, not the 4 hours in force, and Berlin's flag says
        // that the zone observes daylight saving, not that it is on now.
        FixedTime fixed("2026-03-15T10:00:00Z", c.rule);
        const VINTL intl = vantra::intlFromSettings(settings({}));
        EXPECT_EQ(intl.timeZone, c.timeZone);
        EXPECT_EQ((intl.flags & VINTL_DST_OBSERVED) != 0, c.dstObserved);
        // Compares all remaining bits, so a stray flag fails as well as a missing one.
        EXPECT_EQ(intl.flags & ~VINTL_DST_OBSERVED, VINTL_DATE_MDY | VINTL_LEADING_ZERO);
        EXPECT_EQ(intl.currencyDigits, 2);
        // Written as a number rather than sizeof, so a change to the block's layout is noticed
        // here.
        EXPECT_EQ(intl.length, 140);
        EXPECT_EQ(intl.reserved, 0);
        EXPECT_STREQ(intl.am, "AM");
        EXPECT_STREQ(intl.pm, "PM");
        EXPECT_STREQ(intl.currency, "$");
        EXPECT_STREQ(intl.thousands, ",");
        EXPECT_STREQ(intl.decimal, ".");
        EXPECT_STREQ(intl.date, "/");
        EXPECT_STREQ(intl.time, ":");
        EXPECT_STREQ(intl.yesterday, "Yesterday");
        EXPECT_STREQ(intl.today, "Today");
        EXPECT_STREQ(intl.tomorrow, "Tomorrow");
    }
}

TEST(IntlSettings, SettingsOverrideAndInvalidValuesAreIgnored) {
    FixedTime fixed("2026-03-15T10:00:00Z", "UTC0");
    const VINTL intl = vantra::intlFromSettings(settings({
        {"DateOrder", "dmy"},
        {"DateSeparator", "."},
        {"TimeSeparator", "h"},
        {"DecimalSeparator", ","},
        {"ThousandsSeparator", ""},
        {"AMText", "vorm"},
        {"PMText", "nachm."},  // five characters: ignored
        {"CurrencySymbol", "EUR"},
        {"CurrencyDigits", "3"},
        {"CurrencySuffix", "1"},
        {"CurrencySpace", "1"},
        {"LeadingZero", "0"},
        {"Clock24Hour", "1"},
        {"YesterdayText", "Gestern"},
        {"TodayText", ""},  // empty: ignored
        {"TomorrowText", "Morgen"},
    }));
    // Full equality also shows that DMY replaced the default MDY, and that "0" switched off the
    // leading zero, which is on by default.
    EXPECT_EQ(intl.flags,
              VINTL_DATE_DMY | VINTL_CURRENCY_SUFFIX | VINTL_CURRENCY_SPACE | VINTL_24_HOUR);
    EXPECT_STREQ(intl.date, ".");
    EXPECT_STREQ(intl.time, "h");
    EXPECT_STREQ(intl.decimal, ",");
    EXPECT_STREQ(intl.thousands, "");
    EXPECT_STREQ(intl.am, "vorm");
    EXPECT_STREQ(intl.pm, "PM");
    EXPECT_STREQ(intl.currency, "EUR");
    EXPECT_EQ(intl.currencyDigits, 3);
    EXPECT_STREQ(intl.yesterday, "Gestern");
    EXPECT_STREQ(intl.today, "Today");
    EXPECT_STREQ(intl.tomorrow, "Morgen");

    // Must outlive the array below, which keeps a pointer into this string.
    const std::string longDay(32, 'x');
    struct Bad {
        const char *name, *value;
    } bad[] = {{"DateOrder", "XYZ"},
               {"CurrencyDigits", "256"},
               {"CurrencyDigits", "2a"},
               {"Clock24Hour", "yes"},
               {"DateSeparator", ""},
               {"DecimalSeparator", "12345"},
               {"YesterdayText", longDay.c_str()}};
    // Each value is tried alone, so one refusal cannot hide behind another.
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        const VINTL kept = vantra::intlFromSettings(settings({{b.name, b.value}}));
        const VINTL defaults = vantra::intlFromSettings(settings({}));
        // Comparing the whole block catches a refused value that changed some other field.
        EXPECT_EQ(std::memcmp(&kept, &defaults, sizeof kept), 0);
    }
}

// Through the settings file: the platform reads VANTRA.INI, and a short block gets a prefix.
TEST(IntlSettings, OSGetIntlSettingsReadsTheSettingsFile) {
    FixedTime fixed("2026-03-15T10:00:00Z", "UTC0");
    vantra::test::TempDir dir;
    vantra::test::writeFile(dir.file("VANTRA.INI"), "DateOrder=YMD\nDateSeparator=-\n");
    // The argument "=" plus a path names the settings file. The string must stay alive while argv
    // points into its buffer.
    std::string arg = "=" + dir.file("VANTRA.INI");
    char *argv[] = {arg.data(), nullptr};
    ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);

    VINTL intl;
    OSGetIntlSettings(&intl, sizeof intl);
    EXPECT_EQ(intl.flags & (VINTL_DATE_MDY | VINTL_DATE_DMY | VINTL_DATE_YMD), VINTL_DATE_YMD);
    EXPECT_STREQ(intl.date, "-");

    // The fill byte and the 8 spare bytes reveal any write past the 4 bytes asked for, even one
    // beyond the full block. The array is aligned as a VINTL because it is passed as one.
    alignas(VINTL) unsigned char block[sizeof(VINTL) + 8];
    std::memset(block, 0x7F, sizeof block);
    OSGetIntlSettings(reinterpret_cast<VINTL *>(block), 4);
    EXPECT_EQ(std::memcmp(block, &intl, 4), 0);
    for (size_t i = 4; i < sizeof block; ++i) ASSERT_EQ(block[i], 0x7F) << i;
    // Ends what VantraInitExtended started, so the platform is not left running for later tests.
    vantra::test::stopPlatform();
}

}  // namespace
