/*
 * Checks the display format at two levels: through the session calls ZKSetFormat and ZKGetFormat,
 * and directly on the packing and separator functions beneath them. The session tests start the
 * library, set a format, then compare both what is read back and the packed words kept in the
 * session. The PackedFormat tests need no session, since those functions work on their arguments
 * alone.
 */
#include "zkconv/types/format.h"

#include <cstring>
#include <string>

#include "zksess/library_fixture.h"

namespace {

using zkapi_test::LibraryTest;

ZKSTATUS lastError() {
    ZKSTATUS code = 0;
    ZKErrorFetch(&code, nullptr, nullptr);
    return code;
}

// Compares raw bytes, so all fields count at once.
bool sameFormat(const ZKFORMAT &a, const ZKFORMAT &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class FormatTest : public LibraryTest {
  protected:
    void SetUp() override { ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS); }

    static ZKFORMAT current() {
        ZKFORMAT format;
        // Filled with a pattern first, so a field that ZKGetFormat failed to write would hold
        // 0x77777777 and not a plausible 0.
        std::memset(&format, 0x77, sizeof format);
        EXPECT_EQ(ZKGetFormat(&format), ZKSUCCESS);
        return format;
    }
};

TEST_F(FormatTest, ANewSessionHasTheDefaultFormat) {
    const ZKFORMAT expected = {2, 0, 0, 0, 0, 0, 2, 2, 14};
    EXPECT_TRUE(sameFormat(current(), expected));
    EXPECT_TRUE(sameFormat(ZKFORMAT_DEFAULT, expected));
    // Display code 2 in the top four bits and accept bits 14 (0x00E) below them.
    EXPECT_EQ(currentSession()->format.listSeparators, 0x200E);
    EXPECT_EQ(currentSession()->format.itemFlags, 0);
}

TEST_F(FormatTest, ARefusedFormatChangesNothing) {
    const ZKFORMAT chosen = {5, 1, 3, 1, 1, 2, 3, 4, 0x1F};
    ASSERT_EQ(ZKSetFormat(&chosen), ZKSUCCESS);
    ASSERT_TRUE(sameFormat(current(), chosen));
    // Kept in packed form too, because the comparison then covers the item flags, which ZKFORMAT
    // does not show.
    const ZKIVALUEFORMAT packed = currentSession()->format;

    struct Refusal {
        const char *what;
        // A member pointer lets a single loop spoil a different field in each row.
        int32_t ZKFORMAT::*field;
        int32_t value;
    };
    // The positive values are each one past the field's highest code; the -1 rows show that
    // negative codes are refused as well.
    const Refusal refusals[] = {
        {"list_separator 6", &ZKFORMAT::list_separator, 6},
        {"list_separator -1", &ZKFORMAT::list_separator, -1},
        {"number_format 4", &ZKFORMAT::number_format, 4},
        {"number_format -1", &ZKFORMAT::number_format, -1},
        {"date_format 4", &ZKFORMAT::date_format, 4},
        {"time_format 2", &ZKFORMAT::time_format, 2},
        {"zone_format 3", &ZKFORMAT::zone_format, 3},
        {"structure 4", &ZKFORMAT::structure, 4},
        {"structure -1", &ZKFORMAT::structure, -1},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        // Every other field valid and different, so a partial store would show.
        ZKFORMAT bad = ZKFORMATDEFAULT;
        bad.*r.field = r.value;
        EXPECT_EQ(ZKSetFormat(&bad), ZKFAIL_ILLEGAL_ENUM);
        EXPECT_EQ(lastError(), ZKFAIL_ILLEGAL_ENUM);
        EXPECT_TRUE(sameFormat(current(), chosen));
        EXPECT_EQ(std::memcmp(&currentSession()->format, &packed, sizeof packed), 0);
    }
    EXPECT_EQ(ZKSetFormat(nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKGetFormat(nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_TRUE(sameFormat(current(), chosen));
}

TEST_F(FormatTest, StoredValuesKeepOnlyTheirBits) {
    // Three fields are wider than their storage: 300 keeps its low byte, 44; display 0x0F keeps 7;
    // accept 0xFF keeps 0x1F. None of them is refused, unlike a code out of range.
    const ZKFORMAT wide = {300, 0, 0x0F, 0, 0, 0, 2, 5, 0xFF};
    ASSERT_EQ(ZKSetFormat(&wide), ZKSUCCESS);
    const ZKFORMAT expected = {44, 0, 7, 0, 0, 0, 2, 5, 0x1F};
    EXPECT_TRUE(sameFormat(current(), expected));
    EXPECT_EQ(currentSession()->format.listSeparators, 0x501F);
    EXPECT_EQ(currentSession()->format.number.unused, 0);
}

TEST(PackedFormat, GetFormatFillsOnlyTheGivenParts) {
    const uint16_t word = 0x501F;
    ZKFORMAT format;
    std::memset(&format, 0x77, sizeof format);
    // The fields of the two parts not given must change from the 0x77 pattern to 0.
    GetFormat(&format, nullptr, nullptr, &word);
    const ZKFORMAT expected = {0, 0, 0, 0, 0, 0, 0, 5, 0x1F};
    EXPECT_TRUE(sameFormat(format, expected));

    // The time bytes alone are checked and stored alone.
    VTIMEFMT time = {9, 9, 9, 9};
    // The number format and list separator of 9 are out of range, yet the call succeeds because
    // their output pointers are null.
    const ZKFORMAT badNumber = {2, 9, 0, 1, 0, 2, 3, 9, 0};
    EXPECT_EQ(PutFormat(&badNumber, nullptr, &time, nullptr), ZKSUCCESS);
    EXPECT_EQ(time.date, 1);
    EXPECT_EQ(time.zone, 2);
    EXPECT_EQ(time.structure, 3);
}

struct SeparatorCase {
    uint16_t word;
    const char *display;
    const char *accepted;
};

TEST(PackedFormat, ListSeparatorTexts) {
    // 0x6002 and 0xF010 carry codes 6 and 15, which have no separator of their own and fall back
    // to comma-space. 0x0000 and 0x2020 set none of the five accept flags and get the default
    // list.
    const SeparatorCase cases[] = {
        {0x0000, ", ", ";,\n"}, {0x501F, "\n\n", " ,;\n\n"}, {0x200E, ", ", ",;\n"},
        {0x1001, " ", " "},     {0x3004, "; ", ";"},         {0x4008, "\n", "\n"},
        {0x6002, ", ", ","},    {0xF010, ", ", "\n"},        {0x2020, ", ", ";,\n"},
    };
    for (const SeparatorCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        ZKIVALUEFORMAT format{};
        format.listSeparators = c.word;
        // Both buffers have just the documented sizes. 0x501F fills them: two LFs and a NUL take 3
        // bytes, five accepted characters and a NUL take 6.
        char display[ZKI_LIST_DISPLAY_DELIM_SIZE];
        char accepted[ZKI_LIST_ALLOW_DELIM_SIZE];
        EXPECT_EQ(GetListDispDelim(&format, display), std::strlen(c.display));
        EXPECT_STREQ(display, c.display);
        EXPECT_EQ(GetListAllowDelim(&format, accepted), std::strlen(c.accepted));
        EXPECT_STREQ(accepted, c.accepted);
    }
    char display[ZKI_LIST_DISPLAY_DELIM_SIZE];
    char accepted[ZKI_LIST_ALLOW_DELIM_SIZE];
    EXPECT_EQ(GetListDispDelim(nullptr, display), 2);
    EXPECT_STREQ(display, ", ");
    EXPECT_EQ(GetListAllowDelim(nullptr, accepted), 3);
    EXPECT_STREQ(accepted, ";,\n");
}

}  // namespace
