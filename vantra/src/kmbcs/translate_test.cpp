// OSTranslate: the documented forms, the round trip of the whole mapped BMP, bounded output that
// never splits a character, and replacement of invalid input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kmbcs/kmbcs.h"
#include "kmbcs/utf8.h"
#include "vantra/vxlate.h"

namespace vantra {
namespace {

std::string translate(uint16_t mode, const std::string &in, uint16_t outSize = 65535) {
    std::string out(outSize, '\0');
    const uint16_t n =
        OSTranslate(mode, in.data(), static_cast<uint16_t>(in.size()), out.data(), outSize);
    out.resize(n);
    return out;
}

std::string utf8(char32_t cp) {
    unsigned char bytes[4];
    return std::string(reinterpret_cast<const char *>(bytes), utf8Encode(cp, bytes));
}

// Stored text depends on these forms; they must never change.
TEST(OSTranslate, DocumentedForms) {
    struct Case {
        const char *native;
        std::string kmbcs;
    } cases[] = {
        {"Gr\u00FC\u00DFe",
         "Gr\xFC\xDF"
         "e"},
        {"tab\tLF\nCR\r", "tab\tLF\nCR\r"},
        {"\x01", "\x01\x80"},            // first control
        {"\x17", "\x01\x93"},            // last control: index 19
        {"\u0100", "\x01\x94"},          // first character after Latin-1: index 20
        {"\u06EB", "\x0F\xFF"},          // last two-byte character
        {"\u06EC", "\x10\x80\x80"},      // first three-byte character
        {"\u20AC", "\x10\xB3\xC0"},      // euro sign
        {"\uE000", "\x13\xA2\x94"},      // first character after the surrogates
        {"\uFFFD", "\x13\xE2\x91"},      // the replacement character
        {"\U0001F600", "\x17\xCE\x94"},  // plane 1
        {"\U000E0000", "\x17\xE2\x94"},  // plane 14 follows plane 1
        {"\U000E0EEB", "\x17\xFF\xFF"},  // last character KMBCS holds
    };
    for (const auto &c : cases) {
        EXPECT_EQ(translate(VXLATE_NATIVE_TO_KMBCS, c.native), c.kmbcs) << c.native;
        EXPECT_EQ(translate(VXLATE_KMBCS_TO_NATIVE, c.kmbcs), c.native) << c.native;
    }
    // NUL is a character like any other (stored text uses it as the line break).
    EXPECT_EQ(translate(VXLATE_NATIVE_TO_KMBCS, std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(OSTranslate, WholeBmpRoundTripsThroughKmbcs) {
    std::string native;
    auto roundTrip = [&native] {
        const std::string kmbcs = translate(VXLATE_NATIVE_TO_KMBCS, native);
        ASSERT_EQ(translate(VXLATE_KMBCS_TO_NATIVE, kmbcs), native);
        native.clear();
    };
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        native += utf8(cp);
        if (native.size() > 20000) roundTrip();  // stay within the 16-bit lengths
    }
    roundTrip();
}

// Splits a translated text into its characters' end positions.
std::vector<std::size_t> characterEnds(uint16_t mode, const std::string &translated) {
    std::vector<std::size_t> ends{0};
    std::string_view rest(translated);
    while (!rest.empty()) {
        char32_t cp;
        const std::size_t n =
            mode == VXLATE_NATIVE_TO_KMBCS ? kmbcsDecode(rest, cp) : utf8Decode(rest, cp);
        rest.remove_prefix(n);
        ends.push_back(ends.back() + n);
    }
    return ends;
}

TEST(OSTranslate, OutputStopsBeforeACharacterThatDoesNotFit) {
    const std::string native = "a\x02\u00E9\u20AC\U0001F600z";  // 1-4 byte UTF-8, all KMBCS widths
    for (uint16_t mode : {VXLATE_NATIVE_TO_KMBCS, VXLATE_KMBCS_TO_NATIVE}) {
        const std::string source =
            mode == VXLATE_NATIVE_TO_KMBCS ? native : translate(VXLATE_NATIVE_TO_KMBCS, native);
        const std::string full = translate(mode, source);
        const std::vector<std::size_t> ends = characterEnds(mode, full);
        for (uint16_t size = 0; size <= full.size() + 1; ++size) {
            std::string buffer(full.size() + 8, '#');
            const uint16_t n = OSTranslate(
                mode, source.data(), static_cast<uint16_t>(source.size()), buffer.data(), size);
            std::size_t expected = 0;
            for (std::size_t end : ends)
                if (end <= size) expected = end;
            ASSERT_EQ(n, expected) << "mode " << mode << " size " << size;
            EXPECT_EQ(buffer.substr(0, n), full.substr(0, n));
            // A NUL follows when there is room; nothing is written beyond that or beyond size.
            const std::size_t touched = n < size ? n + 1u : n;
            if (n < size) {
                EXPECT_EQ(buffer[n], '\0');
            }
            EXPECT_EQ(buffer.find_first_not_of('#', touched), std::string::npos) << size;
        }
    }
}

TEST(OSTranslate, InvalidInputBecomesReplacementCharacters) {
    const std::string r = utf8(kReplacementChar);
    struct Case {
        uint16_t mode;
        std::string in;
        std::string expectedNative;  // what the result reads as in UTF-8
    } cases[] = {
        {VXLATE_NATIVE_TO_KMBCS, "a\xC3(", "a" + r + "("},            // missing continuation
        {VXLATE_NATIVE_TO_KMBCS, "\xE2\x82", r},                      // cut at the end
        {VXLATE_NATIVE_TO_KMBCS, "\xC0\xAF", r + r},                  // overlong
        {VXLATE_NATIVE_TO_KMBCS, "\xED\xA0\x80", r + r + r},          // surrogate
        {VXLATE_NATIVE_TO_KMBCS, "\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {VXLATE_NATIVE_TO_KMBCS, "\xFF\x80", r + r},                  // never in UTF-8
        {VXLATE_NATIVE_TO_KMBCS, "\xF0\xA0\x80\x80x", r + "x"},       // U+20000: not held
        {VXLATE_KMBCS_TO_NATIVE, "\x05", r},                          // lead alone at the end
        {VXLATE_KMBCS_TO_NATIVE, "\x05\x0A", r + "\n"},               // lead before LF
        {VXLATE_KMBCS_TO_NATIVE, "\x10\x80", r},                      // three-byte cut short
        {VXLATE_KMBCS_TO_NATIVE, "\x10\x80\x09", r + "\t"},
        {VXLATE_KMBCS_TO_NATIVE, "\x05/", r + "/"},   // ASCII never trails
        {VXLATE_KMBCS_TO_NATIVE, "\x10\x05", r + r},  // lead after a lead
    };
    for (const auto &c : cases) {
        const std::string out = translate(c.mode, c.in);
        EXPECT_EQ(c.mode == VXLATE_NATIVE_TO_KMBCS ? toNative(out) : out, c.expectedNative)
            << "mode " << c.mode << " input " << c.in;
    }
}

TEST(OSTranslate, RefusedCallsWriteNothing) {
    char out[8] = "#######";
    EXPECT_EQ(OSTranslate(2, "abc", 3, out, sizeof out), 0);
    EXPECT_EQ(OSTranslate(VXLATE_NATIVE_TO_KMBCS, nullptr, 3, out, sizeof out), 0);
    EXPECT_EQ(OSTranslate(VXLATE_NATIVE_TO_KMBCS, "abc", 3, nullptr, sizeof out), 0);
    EXPECT_EQ(OSTranslate(VXLATE_NATIVE_TO_KMBCS, "abc", 3, out, 0), 0);
    EXPECT_STREQ(out, "#######");
}

}  // namespace
}  // namespace vantra
