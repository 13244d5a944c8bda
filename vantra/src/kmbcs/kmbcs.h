// KMBCS, the platform's multi-byte character set, and its translation to and from UTF-8 (the
// host's native character set). The byte-by-byte definition is in docs/platform.md ("KMBCS").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantra {

// What KMBCS and the translation put in place of invalid input and of characters KMBCS cannot
// hold.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// Following bytes of a two- or three-byte character are always 0x80-0xFF, so every byte below
// 0x80 starts a character: KMBCS text can be searched byte by byte for ASCII characters.
inline constexpr bool kmbcsIsTrailByte(unsigned char b) {
    return b >= 0x80;
}

inline constexpr bool kmbcsStartsTwoByte(unsigned char b) {
    return b >= 0x01 && b <= 0x0F && b != 0x09 && b != 0x0A && b != 0x0D;
}

inline constexpr bool kmbcsStartsThreeByte(unsigned char b) {
    return b >= 0x10 && b <= 0x17;
}

// The byte length (1, 2 or 3) of the KMBCS character whose first byte is `lead`, from the lead
// byte's class alone. Bytes 0x80-0xFF are characters of their own.
inline constexpr int kmbcsCharLength(unsigned char lead) {
    return kmbcsStartsTwoByte(lead) ? 2 : kmbcsStartsThreeByte(lead) ? 3 : 1;
}

// Encodes one code point into `out`; returns its length (1-3), or 0 when KMBCS cannot hold it.
int kmbcsEncode(char32_t cp, unsigned char out[3]);

// Decodes the character at the start of `text` (not empty). Returns the bytes consumed (at least
// 1) and sets `cp`; an invalid or cut-off sequence gives kReplacementChar and consumes its lead
// byte and the valid following bytes after it.
std::size_t kmbcsDecode(std::string_view text, char32_t &cp);

// The longest prefix of the KMBCS `text` that holds at most `maxBytes` bytes and does not end
// inside a character.
std::size_t kmbcsFitLength(std::string_view text, std::size_t maxBytes);

// Whole-text translations without a length limit.
std::string toKmbcs(std::string_view native);
std::string toNative(std::string_view kmbcs);

}  // namespace vantra
