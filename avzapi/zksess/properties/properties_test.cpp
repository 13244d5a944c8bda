/*
 * Exercises session properties, settings variables and international settings through the exported
 * calls, with the library initialised anew for each test. PropertyTest starts the library and
 * supplies the read, write and last-error helpers that the other fixtures inherit, while the base
 * fixture provides the settings directory and terminates the library afterwards. Several tests
 * also look into the session through currentSession(), to check state that the calls do not return
 * or to plant a state directly. The parameterised suite starts the library with older versions to
 * check which property codes each one admits.
 */
#include <cstring>
#include <string>

#include "vantra/vdb.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"
#include "zksess/library_fixture.h"

namespace {

using zkapi_test::LibraryTest;

class PropertyTest : public LibraryTest {
  protected:
    // A fatal assertion returns only from this function, but GoogleTest then skips the test body
    // because the failure happened during SetUp.
    void start(uint32_t version) { ASSERT_EQ(_ZKInit(version, 0, 0, nullptr), ZKSUCCESS); }
    void SetUp() override { start(ZKAPI_LIBRARY_VERSION); }

    static uint32_t number(uint32_t code) {
        // A recognisable start value, so a call that reports success without storing anything
        // fails the comparison that follows.
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(ZKGetProperty(code, &value), ZKSUCCESS) << code;
        return value;
    }
    static std::string text(uint32_t code) {
        char value[ZKMAXLEN_TASK_NAME + 16];
        // The fill contains no zero, so the returned string ends where the call put its
        // terminator.
        std::memset(value, 'x', sizeof value);
        EXPECT_EQ(ZKGetProperty(code, value), ZKSUCCESS) << code;
        return value;
    }
    // Takes the number by value so that tests can pass literals; the call itself needs an address.
    static ZKSTATUS setNumber(uint32_t code, uint32_t value) { return ZKSetProperty(code, &value); }
    // Must run directly after the call under test, since the next framed call clears the session's
    // last error.
    static ZKSTATUS lastError() {
        ZKSTATUS code = 0;
        ZKErrorFetch(&code, nullptr, nullptr);
        return code;
    }
};

TEST_F(PropertyTest, NumbersStartAtTheirDefaults) {
    // These hold only for an untouched session, so nothing may be written before the loop.
    const struct {
        uint32_t code, value;
    } defaults[] = {
        {ZKSESSION_TRUNCATE_TEXT, 0},        {ZKSESSION_KEEP_MAILDB_OPEN, 0},
        {ZKSESSION_ABBREVIATE_NAMES, 1},     {ZKSESSION_SUMMARY_LIMIT, 8192},
        {ZKSESSION_DELAY_COMMIT, 0},         {ZKSESSION_STRICT_BIND, 1},
        {ZKSESSION_FETCH_DESIGN_FORMULA, 0}, {ZKSESSION_DOCOPEN_DESIGN, 0},
        {ZKSESSION_VIEW_CACHE_ROWS, 1},      {ZKSESSION_READ_SUBFORM_FIELDS, 1},
        {ZKSESSION_MAX_DB_SIZE, 1},          {ZKSESSION_STRICT_BIND_COMPUTE, 1},
    };
    for (const auto &d : defaults) EXPECT_EQ(number(d.code), d.value) << d.code;
    EXPECT_EQ(text(ZKSESSION_LOCAL_SERVER), "");
    EXPECT_EQ(text(ZKSESSION_NEWLINE_DELIM), "\r\n");
    EXPECT_EQ(text(ZKSESSION_TASK_NAME), "");
}

TEST_F(PropertyTest, WritesAreCheckedClampedAndReadBack) {
    // The rows run in order on one session, so a refused write must read back the value of the row
    // before: 15361 is refused and 15360 stays. Other numbers are clamped instead of refused: a
    // cache of 0 rows becomes 1, and a database size of 9 becomes 4. Switches turn nonzero into 1;
    // 0x100 would come out as 0 if it were narrowed to a byte first.
    const struct {
        uint32_t code, written;
        ZKSTATUS status;
        uint32_t readBack;
    } cases[] = {
        {ZKSESSION_SUMMARY_LIMIT, 15360, ZKSUCCESS, 15360},
        {ZKSESSION_SUMMARY_LIMIT, 15361, ZKFAIL_OVERFLOW, 15360},
        {ZKSESSION_SUMMARY_LIMIT, 0xFFFFFFFF, ZKFAIL_OVERFLOW, 15360},
        {ZKSESSION_VIEW_CACHE_ROWS, 0, ZKSUCCESS, 1},
        {ZKSESSION_VIEW_CACHE_ROWS, 250, ZKSUCCESS, 250},
        {ZKSESSION_MAX_DB_SIZE, 9, ZKSUCCESS, 4},
        {ZKSESSION_MAX_DB_SIZE, 0, ZKSUCCESS, 1},
        {ZKSESSION_MAX_DB_SIZE, 3, ZKSUCCESS, 3},
        {ZKSESSION_TRUNCATE_TEXT, 7, ZKSUCCESS, 1},
        {ZKSESSION_STRICT_BIND, 0, ZKSUCCESS, 0},
        {ZKSESSION_STRICT_BIND_COMPUTE, 0x100, ZKSUCCESS, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(setNumber(c.code, c.written), c.status) << c.code << " " << c.written;
        // Checked before number(), whose own call would clear the error.
        EXPECT_EQ(lastError(), c.status);
        EXPECT_EQ(number(c.code), c.readBack) << c.code << " " << c.written;
    }
    // The session's options are what databases opened later copy.
    EXPECT_EQ(currentSession()->options.viewCacheRows, 250u);
    // Still 0 after the later write of 1 to STRICT_BIND_COMPUTE, so the two switches are kept
    // apart.
    EXPECT_EQ(currentSession()->options.strictBind, 0u);
}

TEST_F(PropertyTest, NumbersCrossAtAnyAlignment) {
    ASSERT_EQ(setNumber(ZKSESSION_SUMMARY_LIMIT, 12345), ZKSUCCESS);
    // The base is aligned to 8, which makes offsets 1 and 3 certain to be misaligned for a 32-bit
    // number. The test itself moves the values with memcpy, because dereferencing such a pointer
    // is undefined.
    alignas(8) unsigned char buffer[12] = {};
    ASSERT_EQ(ZKGetProperty(ZKSESSION_SUMMARY_LIMIT, buffer + 1), ZKSUCCESS);
    uint32_t read = 0;
    std::memcpy(&read, buffer + 1, sizeof read);
    EXPECT_EQ(read, 12345u);
    const uint32_t written = 300;
    // Bytes 3 to 6 overlap the earlier result in bytes 1 to 4, which has been copied out by now.
    std::memcpy(buffer + 3, &written, sizeof written);
    ASSERT_EQ(ZKSetProperty(ZKSESSION_VIEW_CACHE_ROWS, buffer + 3), ZKSUCCESS);
    EXPECT_EQ(number(ZKSESSION_VIEW_CACHE_ROWS), 300u);
}

TEST_F(PropertyTest, ReadOnlyAndUnknownCodesAreRefused) {
    // The pointer and the value are valid here, so the refusal can come only from the code itself.
    for (uint32_t code : {10u, 11u, 12u, 13u, 15u, 20u}) {
        uint32_t value = 1;
        EXPECT_EQ(ZKSetProperty(code, &value), ZKFAIL_READONLY_PROPERTY) << code;
        EXPECT_EQ(lastError(), ZKFAIL_READONLY_PROPERTY);
    }
    // The codes lie below the range, just past 21, and far outside with the top bit set; the last
    // must not be taken for code 1 by dropping that bit.
    for (uint32_t code : {0u, 22u, 0x80000001u}) {
        uint32_t value = 1;
        EXPECT_EQ(ZKGetProperty(code, &value), ZKFAIL_INVALID_PROPERTY) << code;
        EXPECT_EQ(ZKSetProperty(code, &value), ZKFAIL_INVALID_PROPERTY) << code;
    }
    EXPECT_EQ(ZKGetProperty(ZKSESSION_SUMMARY_LIMIT, nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKSetProperty(ZKSESSION_SUMMARY_LIMIT, nullptr), ZKFAIL_NULL_PARAMETER);
}

TEST_F(PropertyTest, PlatformValuesAreReadEachTime) {
    int32_t zone = 0;
    VBOOL dst = VFALSE;
    OSCurrentTimeZone(&zone, &dst);
    // The property travels as an unsigned number, so a zone west of zero needs the cast back: -5
    // arrives as 0xFFFFFFFB.
    EXPECT_EQ(static_cast<int32_t>(number(ZKSESSION_TIME_ZONE)), zone);
    // The platform's truth value may be any nonzero number, while the property gives exactly 1.
    EXPECT_EQ(number(ZKSESSION_DST), dst != VFALSE ? 1u : 0u);
    EXPECT_EQ(number(ZKSESSION_VANTRA_BUILD), currentSession()->platformBuild);
    const std::string release = text(ZKSESSION_VANTRA_RELEASE);
    EXPECT_FALSE(release.empty());
    EXPECT_LE(release.size(), 80u);
}

TEST_F(PropertyTest, TextLimits) {
    EXPECT_EQ(ZKSetProperty(ZKSESSION_NEWLINE_DELIM, "\n"), ZKSUCCESS);
    EXPECT_EQ(text(ZKSESSION_NEWLINE_DELIM), "\n");
    EXPECT_EQ(ZKSetProperty(ZKSESSION_NEWLINE_DELIM, "<br/>"), ZKSUCCESS);
    EXPECT_EQ(text(ZKSESSION_NEWLINE_DELIM), "<br/>");
    // Six characters, one more than the longest delimiter accepted above.
    EXPECT_EQ(ZKSetProperty(ZKSESSION_NEWLINE_DELIM, "<br />"), ZKFAIL_OVERFLOW);
    // An empty or null delimiter succeeds yet leaves the old one in place, as the next read shows.
    EXPECT_EQ(ZKSetProperty(ZKSESSION_NEWLINE_DELIM, ""), ZKSUCCESS);
    EXPECT_EQ(ZKSetProperty(ZKSESSION_NEWLINE_DELIM, nullptr), ZKSUCCESS);
    EXPECT_EQ(text(ZKSESSION_NEWLINE_DELIM), "<br/>");
    // The stored length has to follow the stored text; "<br/>" counts 5 without its terminator.
    EXPECT_EQ(currentSession()->newlineDelimiterLength, 5u);

    // 255 characters is the longest task name; the same text with one more is refused, and an
    // empty name keeps the old one.
    const std::string longest(255, 'T');
    EXPECT_EQ(ZKSetProperty(ZKSESSION_TASK_NAME, longest.c_str()), ZKSUCCESS);
    EXPECT_EQ(text(ZKSESSION_TASK_NAME), longest);
    EXPECT_EQ(ZKSetProperty(ZKSESSION_TASK_NAME, (longest + "U").c_str()), ZKFAIL_OVERFLOW);
    EXPECT_EQ(ZKSetProperty(ZKSESSION_TASK_NAME, ""), ZKSUCCESS);
    EXPECT_EQ(text(ZKSESSION_TASK_NAME), longest);

    EXPECT_EQ(ZKSetProperty(ZKSESSION_LOCAL_SERVER, "CN=Alpha/O=Archive"), ZKSUCCESS);
    EXPECT_EQ(text(ZKSESSION_LOCAL_SERVER), "CN=Alpha/O=Archive");
    // A name the session cannot hold whole is refused rather than cut into another name.
    EXPECT_EQ(ZKSetProperty(ZKSESSION_LOCAL_SERVER, std::string(128, 'S').c_str()),
              ZKFAIL_OVERFLOW);
    EXPECT_EQ(text(ZKSESSION_LOCAL_SERVER), "CN=Alpha/O=Archive");
    // 127 characters is the longest server name taken; 128 was refused just above and left the
    // previous name standing.
    EXPECT_EQ(ZKSetProperty(ZKSESSION_LOCAL_SERVER, std::string(127, 'S').c_str()), ZKSUCCESS);
    EXPECT_EQ(text(ZKSESSION_LOCAL_SERVER), std::string(127, 'S'));
    // Unlike the delimiter, a null server name clears the setting, and the session then holds no
    // text at all.
    EXPECT_EQ(ZKSetProperty(ZKSESSION_LOCAL_SERVER, nullptr), ZKSUCCESS);
    EXPECT_EQ(text(ZKSESSION_LOCAL_SERVER), "");
    EXPECT_EQ(currentSession()->localServerName, nullptr);
}

TEST_F(PropertyTest, ClearingKeepMailOpenClosesTheKeptDatabases) {
    VHANDLE kept = VNULLHANDLE;
    ASSERT_EQ(VSFDbOpen("", &kept), VNOERROR);
    ASSERT_EQ(setNumber(ZKSESSION_KEEP_MAILDB_OPEN, 1), ZKSUCCESS);
    // The handle is planted directly, so the test needs no mail call to make the session keep a
    // database.
    currentSession()->keptMailDatabase = kept;
    ASSERT_EQ(setNumber(ZKSESSION_KEEP_MAILDB_OPEN, 0), ZKSUCCESS);
    EXPECT_EQ(currentSession()->keptMailDatabase, VNULLHANDLE);
    // Closing again has to fail: a session that merely forgot the handle would leave it open, and
    // this close would succeed.
    EXPECT_EQ(VERR(VSFDbClose(kept)), VERR_INVALID_HANDLE) << "the handle was closed";
}

// A read that is not looked at.
constexpr ZKSTATUS kAnyRead = 1;

struct VersionCase {
    uint32_t version;
    uint32_t code;
    ZKSTATUS get;  // reading the code
    ZKSTATUS set;  // writing 1 to it
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing case; otherwise
// it would print the raw bytes of the struct.
void PrintTo(const VersionCase &c, std::ostream *out) {
    *out << "version 0x" << std::hex << c.version << " code " << std::dec << c.code;
}

class PropertyVersionTest : public PropertyTest, public ::testing::WithParamInterface<VersionCase> {
  protected:
    // Replaces the inherited SetUp instead of extending it, so the library is initialised once,
    // with the version of the case.
    void SetUp() override { start(GetParam().version); }
};

TEST_P(PropertyVersionTest, NewerCodesAreHiddenFromOlderCallers) {
    const VersionCase &c = GetParam();
    uint32_t value = 1;
    // Reading property 13 depends on the ID in use, so its case checks the write alone.
    if (c.get != kAnyRead) {
        EXPECT_EQ(ZKGetProperty(c.code, &value), c.get);
    }
    // The read may have overwritten the value, and the case is defined for writing 1.
    value = 1;
    EXPECT_EQ(ZKSetProperty(c.code, &value), c.set);
}

// Codes 18 and 20 are refused at 0x30000 and known at 0x40000; code 21 is refused at 0x40000 and
// accepted at 0x40106. Code 20 is read-only, yet a write at 0x30000 reports an invalid property,
// so the version has to be checked before writability.
INSTANTIATE_TEST_SUITE_P(
    Gates, PropertyVersionTest,
    ::testing::Values(VersionCase{0x30000, 17, ZKSUCCESS, ZKSUCCESS},
                      VersionCase{0x30000, 18, ZKFAIL_INVALID_PROPERTY, ZKFAIL_INVALID_PROPERTY},
                      VersionCase{0x30000, 13, kAnyRead, ZKFAIL_READONLY_PROPERTY},
                      VersionCase{0x30000, 20, ZKFAIL_INVALID_PROPERTY, ZKFAIL_INVALID_PROPERTY},
                      VersionCase{0x40000, 18, ZKSUCCESS, ZKSUCCESS},
                      VersionCase{0x40000, 20, ZKSUCCESS, ZKFAIL_READONLY_PROPERTY},
                      VersionCase{0x40000, 21, ZKFAIL_INVALID_PROPERTY, ZKFAIL_INVALID_PROPERTY},
                      VersionCase{0x40106, 21, ZKSUCCESS, ZKSUCCESS}));

// ---- Settings variables ----

class EnvironmentTest : public PropertyTest {
  protected:
    // The buffer is returned after a failed lookup too. That works because the call empties it
    // before searching, so a missing variable reads as "".
    static std::string read(const char *name, uint32_t maximum, ZKSTATUS expected = ZKSUCCESS) {
        char buffer[ZKMAXLEN_ENVIRONMENT + 8];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(ZKGetEnvironmentString(name, maximum, buffer), expected) << name;
        return buffer;
    }
};

TEST_F(EnvironmentTest, CreatingNeedsExactlyTheCreateFlag) {
    EXPECT_EQ(ZKSetEnvironmentString("ZKNewVariable", "one", 0), ZKFAIL_NOT_FOUND);
    // The flags are compared as a whole, so CREATE with an extra bit counts as an update and needs
    // an existing variable.
    EXPECT_EQ(ZKSetEnvironmentString("ZKNewVariable", "one", ZKSETENVF_CREATE | 2),
              ZKFAIL_NOT_FOUND);
    EXPECT_EQ(read("ZKNewVariable", 0, ZKFAIL_NOT_FOUND), "");
    EXPECT_EQ(ZKSetEnvironmentString("ZKNewVariable", "one", ZKSETENVF_CREATE), ZKSUCCESS);
    // Names match without regard to case: this updates the variable just created, and a third
    // spelling reads it back.
    EXPECT_EQ(ZKSetEnvironmentString("zknewvariable", "two", 0), ZKSUCCESS);
    EXPECT_EQ(read("ZKNEWVARIABLE", 0), "two");
}

TEST_F(EnvironmentTest, RefusesBadNamesAndValues) {
    EXPECT_EQ(ZKSetEnvironmentString("Safe", "kept", ZKSETENVF_CREATE), ZKSUCCESS);
    // A line break in a value, or an equals sign in a name, could write a second variable into the
    // settings file. The platform refuses these as a bad setting, which the call reports as a bad
    // format.
    const struct {
        const char *name;
        const char *value;
        ZKSTATUS status;
    } cases[] = {
        {nullptr, "v", ZKFAIL_NULL_PARAMETER},
        {"", "v", ZKFAIL_NULL_PARAMETER},
        {"Safe", nullptr, ZKFAIL_NULL_PARAMETER},
        {"Safe", "line\nEDITIMP1=evil,1,_XEVIL,_XEVIL,x,", ZKFAIL_BAD_FORMAT},
        {"Safe", "carriage\rreturn", ZKFAIL_BAD_FORMAT},
        {"EDITIMP1=evil", "x", ZKFAIL_BAD_FORMAT},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZKSetEnvironmentString(c.name, c.value, ZKSETENVF_CREATE), c.status);
        EXPECT_EQ(lastError(), c.status);
    }
    EXPECT_EQ(read("Safe", 0), "kept");
    // Neither the value with the line break nor the name with the equals sign may have created
    // this variable.
    read("EDITIMP1", 0, ZKFAIL_NOT_FOUND);
    char buffer[8];
    EXPECT_EQ(ZKGetEnvironmentString(nullptr, 0, buffer), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKGetEnvironmentString("Safe", 0, nullptr), ZKFAIL_NULL_PARAMETER);
}

TEST_F(EnvironmentTest, ValuesAreLimitedTo150Characters) {
    const std::string longest(150, 'v');
    EXPECT_EQ(ZKSetEnvironmentString("Long", longest.c_str(), ZKSETENVF_CREATE), ZKSUCCESS);
    // At 151 characters the write is refused before anything is stored, so the next read still
    // finds the full 150.
    EXPECT_EQ(ZKSetEnvironmentString("Long", (longest + "w").c_str(), 0), ZKFAIL_OVERFLOW);
    EXPECT_EQ(read("Long", 0), longest);

    // Longer values written by others are read up to 150 characters, or up to the maximum.
    ASSERT_EQ(OSSetEnvironmentVariable("Longer", std::string(200, 'w').c_str()), VNOERROR);
    EXPECT_EQ(read("Longer", 0), std::string(150, 'w'));
    // A maximum above 150 is treated like 0 and means the full 150, so 151 gains nothing.
    EXPECT_EQ(read("Longer", 151), std::string(150, 'w'));
    EXPECT_EQ(read("Longer", 3), "www");
}

TEST_F(EnvironmentTest, ACutValueNeverEndsInsideACharacter) {
    // "abc" and a three-byte character, then "d".
    ASSERT_EQ(OSSetEnvironmentVariable("Cut",
                                       "abc\x10\xB3\xC0"
                                       "d"),
              VNOERROR);
    // The cut after four bytes would leave the lead byte 0x10 alone, so the length falls back to
    // 3. A maximum of 5 falls back likewise, 6 takes in the whole character, and 7 holds the
    // entire value uncut.
    EXPECT_EQ(read("Cut", 4), "abc");
    EXPECT_EQ(read("Cut", 5), "abc");
    EXPECT_EQ(read("Cut", 6), "abc\x10\xB3\xC0");
    EXPECT_EQ(read("Cut", 7),
              "abc\x10\xB3\xC0"
              "d");
    // Latin-1 letters are characters of their own.
    ASSERT_EQ(OSSetEnvironmentVariable("Latin",
                                       "Gr\xFC\xDF"
                                       "e"),
              VNOERROR);
    // The value has five bytes. Cutting at 4 falls between two characters, so nothing more is
    // taken away.
    EXPECT_EQ(read("Latin", 4), "Gr\xFC\xDF");
}

// ---- International settings ----

class InternationalTest : public PropertyTest {};

// Builds a valid record with the texts at or near their limits; "vorm" fills its five-byte field
// with the terminator, and the tests vary the date order or spoil one field.
ZKINTL sampleRecord(uint32_t dateOrder) {
    ZKINTL intl{};
    intl.flags = ZKINTLF_CURRENCY_SUFFIX | ZKINTLF_CURRENCY_SPACE | ZKINTLF_24_HOUR_FORMAT;
    intl.dateOrder = dateOrder;
    intl.currencyDigits = 3;
    intl.timeZone = -5;
    std::strcpy(intl.amText, "vorm");
    std::strcpy(intl.pmText, "nm");
    std::strcpy(intl.currencySymbol, "EUR");
    std::strcpy(intl.thousandsSeparator, ".");
    std::strcpy(intl.decimalSeparator, ",");
    std::strcpy(intl.dateSeparator, "-");
    std::strcpy(intl.timeSeparator, "h");
    std::strcpy(intl.yesterdayText, "Gestern");
    // 31 characters is the longest day text, since the field has 32 bytes with the terminator.
    std::strcpy(intl.todayText, std::string(31, 'H').c_str());
    std::strcpy(intl.tomorrowText, "Morgen");
    return intl;
}

TEST_F(InternationalTest, RoundTripsEveryDateOrder) {
    // The order bits expected in the platform's block, indexed by date order; they are written as
    // numbers so that a changed constant shows up.
    const uint16_t blockFlags[] = {0x20, 0x40, 0x80};
    for (uint32_t order = 0; order < 3; ++order) {
        const ZKINTL written = sampleRecord(order);
        ASSERT_EQ(ZKSetInternational(&written), ZKSUCCESS);
        ZKINTL read;
        // With this fill the bytewise comparison succeeds only if the call writes the complete
        // record, including the bytes behind each text.
        std::memset(&read, 0xAA, sizeof read);
        ASSERT_EQ(ZKGetInternational(&read), ZKSUCCESS);
        EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0) << "order " << order;
        // The caller's flags must reach the block unchanged beside one single order bit.
        EXPECT_EQ(currentSession()->intl.flags, blockFlags[order] | written.flags);
    }
    const SESSION *session = currentSession();
    EXPECT_EQ(session->separatorLengths[0], 1u);  // date
    EXPECT_EQ(session->separatorLengths[1], 1u);  // time
    EXPECT_EQ(session->separatorLengths[2], 4u);  // AM
    EXPECT_EQ(session->separatorLengths[3], 2u);  // PM
}

TEST_F(InternationalTest, ReadsThePlatformBlock) {
    VINTL &block = currentSession()->intl;
    // Set directly in the block, without the setter, to show that the order bit is split off into
    // dateOrder and the other two keep their positions as public flags.
    block.flags = VINTL_DATE_DMY | VINTL_24_HOUR | VINTL_LEADING_ZERO;
    ZKINTL read{};
    ASSERT_EQ(ZKGetInternational(&read), ZKSUCCESS);
    EXPECT_EQ(read.dateOrder, 1u);
    EXPECT_EQ(read.flags, static_cast<uint32_t>(ZKINTLF_24_HOUR_FORMAT | ZKINTLF_CURRENCY_ZERO));
    block.flags = 0;
    ASSERT_EQ(ZKGetInternational(&read), ZKSUCCESS);
    EXPECT_EQ(read.dateOrder, 0u) << "no order bit means month, day, year";
}

TEST_F(InternationalTest, ARefusedRecordChangesNothing) {
    const ZKINTL good = sampleRecord(1);
    ASSERT_EQ(ZKSetInternational(&good), ZKSUCCESS);
    // A copy of the whole block, so the comparison below also notices a change in a field the case
    // did not spoil.
    const VINTL before = currentSession()->intl;

    struct Case {
        const char *name;
        // Each function damages one field of an otherwise valid record, so the status belongs to
        // that field alone. The two text cases fill their field to the last byte and leave no
        // terminator.
        void (*spoil)(ZKINTL &);
        ZKSTATUS status;
    } cases[] = {
        {"AmTextOfFive", [](ZKINTL &r) { std::memcpy(r.amText, "ABCDE", 5); }, ZKFAIL_OVERFLOW},
        {"DayTextOf32", [](ZKINTL &r) { std::memset(r.tomorrowText, 'M', sizeof r.tomorrowText); },
         ZKFAIL_OVERFLOW},
        {"DateOrder3", [](ZKINTL &r) { r.dateOrder = 3; }, ZKFAIL_ILLEGAL_ENUM},
        {"ZoneAbove11", [](ZKINTL &r) { r.timeZone = 12; }, ZKFAIL_OVERFLOW},
        {"ZoneBelowMinus11", [](ZKINTL &r) { r.timeZone = -12; }, ZKFAIL_OVERFLOW},
        {"Digits256", [](ZKINTL &r) { r.currencyDigits = 256; }, ZKFAIL_OVERFLOW},
    };
    for (const Case &c : cases) {
        // A new date order with a bad zone: the order must not be stored either.
        ZKINTL record = sampleRecord(2);
        c.spoil(record);
        EXPECT_EQ(ZKSetInternational(&record), c.status) << c.name;
        // The stored record has order 1 and the refused one order 2, so a store made before the
        // checks would show here.
        EXPECT_EQ(std::memcmp(&currentSession()->intl, &before, sizeof before), 0) << c.name;
    }
    EXPECT_EQ(ZKSetInternational(nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKGetInternational(nullptr), ZKFAIL_NULL_PARAMETER);
}

}  // namespace
