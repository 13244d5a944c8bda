/*
 * Checks the text helpers against exact expected results. The case, reversal and separator helpers
 * rewrite their argument, so those tests hand over writable arrays and inspect them after the
 * call. The number helpers write into one buffer that each case overwrites, so a result is
 * compared before the next conversion, while CutOnCharacter's result is compared directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "avutil/text_cut.h"
#include "avutil/text_utils.h"

namespace {

TEST(TextUtils, CaseAndCompare) {
    char text[] = "MixED Case 123 \xC4";
    ConvertToLower(text);
    EXPECT_STREQ(text, "mixed case 123 \xC4");  // bytes above 0x7F stay as they are

    EXPECT_EQ(StringCompareNoCase("CN=Srv1/O=Test", "cn=srv1/o=test"), 0);
    EXPECT_LT(StringCompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(StringCompareNoCase("abcd", "ABC"), 0);
    EXPECT_LT(StringCompareNoCase("", "a"), 0);
    const std::string longA(5000, 'A');
    const std::string longB = std::string(5000, 'a');
    EXPECT_EQ(StringCompareNoCase(longA.c_str(), longB.c_str()), 0);  // any length
}

TEST(TextUtils, ReversalAndSeparators) {
    char text[] = "abc";
    ReverseString(text);
    EXPECT_STREQ(text, "cba");
    char empty[] = "";
    ReverseString(empty);
    EXPECT_STREQ(empty, "");

    // The separators are mixed on purpose: after the first call all three are "/", so the second
    // turns all three into "\" and does not bring back the starting text.
    char path[] = "data\\cab/one\\x.vsf";
    ReverseBackslash(path);
    EXPECT_STREQ(path, "data/cab/one/x.vsf");
    ReverseForwardslash(path);
    EXPECT_STREQ(path, "data\\cab\\one\\x.vsf");
}

TEST(TextUtils, NumberTexts) {
    // Covers the larger of the two required sizes, 34 bytes for IntToAscii.
    char buffer[40];
    const struct {
        uint32_t value;
        uint32_t radix;
        const char *text;
    } unsignedCases[] = {{255, 16, "FF"}, {0, 10, "0"}, {4294967295u, 10, "4294967295"},
                         {5, 2, "101"}, {0xDEADBEEF, 16, "DEADBEEF"}};
    for (const auto &c : unsignedCases) {
        EXPECT_STREQ(UnsignLongToAscii(c.value, buffer, c.radix), c.text) << c.value;
    }
    const struct {
        int32_t value;
        const char *text;
    } signedCases[] = {{-42, "-42"}, {0, "0"}, {7, "7"}, {INT_MIN, "-2147483648"},
                       {INT_MAX, "2147483647"}};
    for (const auto &c : signedCases) EXPECT_STREQ(IntToAscii(c.value, buffer, 10), c.text);
}

TEST(TextUtils, CutsNeverSplitACharacter) {
    EXPECT_EQ(CutOnCharacter("abcdef", 4), "abcd");
    EXPECT_EQ(CutOnCharacter("abc", 4), "abc");
    // 0x01 leads a two-byte character, 0x10 a three-byte one: a cut inside either drops it.
    EXPECT_EQ(CutOnCharacter(std::string("ab\x01X", 4), 3), "ab");
    EXPECT_EQ(CutOnCharacter(std::string("a\x10XYb", 5), 3), "a");
    // One byte for "a" and three for the character make exactly 4, so the character is kept whole.
    EXPECT_EQ(CutOnCharacter(std::string("a\x10XYb", 5), 4), "a\x10XY");
    EXPECT_EQ(CutOnCharacter("a\tb\nc", 4), "a\tb\n");  // tab and line feed are single bytes
}

}  // namespace
