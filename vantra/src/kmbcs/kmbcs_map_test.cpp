// The KMBCS map must be a bijection between the characters it holds and its well-formed byte
// sequences, and must keep the byte classes other code relies on to cut text safely.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kmbcs/kmbcs.h"

namespace vantra {
namespace {

bool isSurrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

TEST(KmbcsMap, EveryCodePointRoundTripsWithItsLeadClassAndTrailBytes) {
    unsigned mapped = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        unsigned char bytes[3];
        const int length = kmbcsEncode(cp, bytes);
        const bool held = cp < 0x20000 || (cp >= 0xE0000 && cp <= 0xE0EEB);
        if (isSurrogate(cp) || !held) {
            ASSERT_EQ(length, 0) << std::hex << static_cast<uint32_t>(cp);
            continue;
        }
        ASSERT_GT(length, 0) << "not mapped: " << std::hex << static_cast<uint32_t>(cp);
        ++mapped;
        ASSERT_EQ(kmbcsCharLength(bytes[0]), length) << std::hex << static_cast<uint32_t>(cp);
        for (int i = 1; i < length; ++i)
            ASSERT_GE(bytes[i], 0x80)
                << "byte below 0x80 trailing in " << std::hex << static_cast<uint32_t>(cp);
        char32_t back = 0;
        const std::string_view text(reinterpret_cast<const char *>(bytes), length);
        ASSERT_EQ(kmbcsDecode(text, back), static_cast<std::size_t>(length));
        ASSERT_EQ(static_cast<uint32_t>(back), static_cast<uint32_t>(cp));
    }
    // Every well-formed two- and three-byte sequence is some character's form (checked below),
    // so the mapped characters number exactly the single bytes plus those sequences.
    EXPECT_EQ(mapped, (256u - 20u) + 12u * 128u + 8u * 128u * 128u);
}

TEST(KmbcsMap, EveryWellFormedSequenceIsTheFormOfOneCharacter) {
    auto check = [](const unsigned char *bytes, int length) {
        char32_t cp = 0;
        const std::string_view text(reinterpret_cast<const char *>(bytes), length);
        if (kmbcsDecode(text, cp) != static_cast<std::size_t>(length)) return false;
        unsigned char again[3];
        return kmbcsEncode(cp, again) == length && std::equal(bytes, bytes + length, again);
    };
    unsigned char seq[3];
    for (unsigned lead = 0x01; lead <= 0x17; ++lead) {
        seq[0] = static_cast<unsigned char>(lead);
        const int length = kmbcsCharLength(seq[0]);
        if (length == 1) continue;
        for (unsigned t1 = 0x80; t1 <= 0xFF; ++t1) {
            seq[1] = static_cast<unsigned char>(t1);
            if (length == 2) {
                ASSERT_TRUE(check(seq, 2)) << lead << " " << t1;
                continue;
            }
            for (unsigned t2 = 0x80; t2 <= 0xFF; ++t2) {
                seq[2] = static_cast<unsigned char>(t2);
                ASSERT_TRUE(check(seq, 3)) << lead << " " << t1 << " " << t2;
            }
        }
    }
}

TEST(KmbcsMap, ByteClasses) {
    for (unsigned b = 0; b <= 0xFF; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const int expected = (b >= 0x01 && b <= 0x0F && b != 0x09 && b != 0x0A && b != 0x0D) ? 2
                             : (b >= 0x10 && b <= 0x17)                                      ? 3
                                                                                             : 1;
        EXPECT_EQ(kmbcsCharLength(byte), expected) << b;
        EXPECT_EQ(kmbcsIsTrailByte(byte), b >= 0x80) << b;
    }
}

TEST(KmbcsMap, FitLengthNeverEndsInsideACharacter) {
    // 'A', a two-byte character, a three-byte character, 0xFF (a character of its own).
    const std::string text = toKmbcs(
        "A\x01"
        "0\u4E2D\u00FF");
    ASSERT_EQ(text.size(), 1u + 2u + 1u + 3u + 1u);
    const std::size_t boundaries[] = {0, 1, 1, 3, 4, 4, 4, 7, 8, 8};
    for (std::size_t max = 0; max < std::size(boundaries); ++max)
        EXPECT_EQ(kmbcsFitLength(text, max), boundaries[max]) << max;
}

}  // namespace
}  // namespace vantra
