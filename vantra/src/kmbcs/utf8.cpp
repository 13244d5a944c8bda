/*
 * Converts between UTF-8 bytes and code points, one character per call and with no state kept
 * between calls. The decoder picks the sequence length from the first byte, then checks and adds
 * the continuation bytes one by one. Callers loop by dropping the returned number of bytes, and
 * must not pass empty text. The encoder checks nothing, so its caller has to keep to valid code
 * points.
 */
#include "kmbcs/utf8.h"

#include "kmbcs/kmbcs.h"

namespace vantra {

std::size_t utf8Decode(std::string_view text, char32_t &cp) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byteAt(0);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t need;
    // The accepted range of the first continuation byte rules out overlong forms, surrogates and
    // values above U+10FFFF; later continuation bytes are always 0x80-0xBF.
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t value;
    // 0xC0 and 0xC1 are left to the last branch, as they could only start overlong forms of
    // U+0000-U+007F.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        cp = kReplacementChar;
        return 1;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // The offending byte is not consumed, since it may start a character: 0xC3 before '('
        // returns 1 and '(' is decoded next.
        if (i >= text.size() || byteAt(i) < lo || byteAt(i) > hi) {
            cp = kReplacementChar;
            return i;
        }
        // For the euro sign E2 82 AC the value goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (byteAt(i) & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    cp = value;
    return need + 1;
}

int utf8Encode(char32_t cp, unsigned char out[4]) {
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace vantra
