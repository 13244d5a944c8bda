// Replica ids and UNIDs as text.
#include <gtest/gtest.h>

#include <cstdint>

#include "taddin/identifier_texts.h"

namespace {

// Converts two UNIDs to text and back, so an error in the word order of either direction shows up
// against the fixed texts.
TEST(IdentifierTextsTest, AUnidWritesWordsOneZeroThreeTwoAndReadsBackTheSame) {
    const uint32_t unids[][4] = {
        {0x11111111, 0x22222222, 0x33333333, 0x44444444},
        {0, 0xABCDEF01, 0x10, 0xFFFFFFFF},
    };
    // Four different words show where each one lands. In the second row 0x10 becomes "00000010",
    // which proves that leading zeros are written.
    const char *const texts[] = {
        "22222222111111114444444433333333",
        "ABCDEF0100000000FFFFFFFF00000010",
    };
    for (int i = 0; i < 2; ++i) {
        char text[kUnidTextSize] = {};
        StringFromUnid(text, unids[i]);
        EXPECT_STREQ(text, texts[i]);
        uint32_t back[4] = {};
        ASSERT_EQ(UnidFromString(back, text), 1);
        for (int w = 0; w < 4; ++w) EXPECT_EQ(back[w], unids[i][w]) << w;
    }
    // Lower-case digits must give the same four words as the second row above.
    uint32_t lower[4] = {};
    ASSERT_EQ(UnidFromString(lower, "abcdef0100000000ffffffff00000010"), 1);
    EXPECT_EQ(lower[0], 0u);
    EXPECT_EQ(lower[1], 0xABCDEF01u);
    EXPECT_EQ(lower[2], 0x10u);
    EXPECT_EQ(lower[3], 0xFFFFFFFFu);
}

TEST(IdentifierTextsTest, AReplicaIdTakesItsSecondWordFirst) {
    struct Case {
        const char *text;
        int32_t read;
        uint32_t word0, word1;
    };
    const Case cases[] = {
        {"0123456789ABCDEF", 1, 0x89ABCDEF, 0x01234567},
        {"0123456789abcdef", 1, 0x89ABCDEF, 0x01234567},
        {"0123456789abcdef trailing", 1, 0x89ABCDEF, 0x01234567},
        {"0123456789abcde", 0, 7, 7},   // too short: nothing read past its end
        {"0123456789abcdeg", 0, 7, 7},  // not a digit
        {"", 0, 7, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The 7s are markers: a refused text must leave both words at 7, so a half-finished read
        // would be noticed.
        ZKDATETIME id{{7, 7}};
        EXPECT_EQ(RepIdFromString(&id, c.text), c.read);
        EXPECT_EQ(id.data[0], c.word0);
        EXPECT_EQ(id.data[1], c.word1);
    }
    // This text has 31 digits, so the fourth group meets the NUL at its eighth place. A null text
    // is refused before any character is read.
    uint32_t unid[4] = {};
    EXPECT_EQ(UnidFromString(unid, "0123456789ABCDEF0123456789ABCDE"), 0);
    EXPECT_EQ(UnidFromString(unid, nullptr), 0);
}

}  // namespace
