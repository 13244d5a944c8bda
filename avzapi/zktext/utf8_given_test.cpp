// Telling UTF-8 handed over as it is from KMBCS: ordinary texts of both, the bytes either holds
// that the other cannot, and malformed UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "zktext/utf8_given.h"

namespace {

TEST(Utf8Given, TellsUtf8FromKmbcs) {
    const struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"", false},
        {"plain ASCII, tabs\tand\r\nline ends", false},
        {"Gr\xC3\xBC\xC3\x9F\x65", true},       // "Grüße" in UTF-8
        {"Gr\xFC\xDF\x65", false},              // "Grüße" in KMBCS
        {"\xE2\x82\xAC 5", true},               // "€ 5" in UTF-8
        {"\x10\xB3\xC0 5", false},              // "€ 5" in KMBCS
        {"\xF0\x9F\x98\x80", true},             // a character beyond the BMP
        {"x\x10\xC3\xBC", false},               // a KMBCS three-byte character
        {"\xC3\xBC\x01\x80", false},            // UTF-8 look, but a KMBCS lead byte
        {"\xC3", false},                        // a sequence cut short
        {"\xC3\xBC\xBC", false},                // a following byte alone
        {"\xC0\xAF", false},                    // overlong
        {"\xE0\x80\xAF", false},                // overlong, three bytes
        {"\xED\xA0\x80", false},                // a surrogate
        {"\xF4\x90\x80\x80", false},            // beyond U+10FFFF
        {"\xC9\xBB", true},                     // KMBCS "É»" spells UTF-8 too
        {std::string("a\0\xC3\xBC", 4), true},  // a NUL inside the length
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZKITextIsUtf8NotKmbcs(c.text.data(), static_cast<uint32_t>(c.text.size())),
                  c.utf8)
            << testing::PrintToString(c.text);
    EXPECT_FALSE(ZKITextIsUtf8NotKmbcs(nullptr, 3));
    // The length bounds the look: the UTF-8 after it is not read.
    EXPECT_FALSE(ZKITextIsUtf8NotKmbcs("ab\xC3\xBC", 2));
}

}  // namespace
