// Text utilities: letter case, reversal, number texts and path separators.
#include "avutil/text_utils.h"

#include <algorithm>
#include <cstring>

namespace {

// Changes only A to Z, independent of the locale; bytes of 0x80 and above pass through.
unsigned char lowerAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

void replaceBytes(char *text, char from, char to) {
    for (; *text != '\0'; ++text) {
        if (*text == from) *text = to;
    }
}

// Writes the digits of `value` least significant first; returns the number written.
std::size_t writeDigitsReversed(uint32_t value, char *out, uint32_t radix) {
    // A radix outside 2 to 16 is replaced by 10 and not reported.
    if (radix < 2 || radix > 16) radix = 10;
    std::size_t n = 0;
    // Runs at least once, so 0 gives "0" and not an empty text.
    do {
        const uint32_t digit = value % radix;
        out[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
        value /= radix;
    } while (value != 0);
    return n;
}

}  // namespace

void ConvertToLower(char *text) {
    for (; *text != '\0'; ++text) *text = static_cast<char>(lowerAscii(static_cast<unsigned char>(*text)));
}

void ReverseString(char *text) {
    std::reverse(text, text + std::strlen(text));
}

// The sign gives the order. Bytes compare as unsigned, so those above 0x7F sort after ASCII, and a
// prefix sorts before the longer text.
int32_t StringCompareNoCase(const char *a, const char *b) {
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    for (;; ++x, ++y) {
        const int lx = lowerAscii(*x);
        const int ly = lowerAscii(*y);
        if (lx != ly) return lx - ly;
        if (lx == 0) return 0;
    }
}

// 26 in radix 16 is written as "A1" and reversed to "1A". The buffer needs up to 33 bytes, for 32
// binary digits and the NUL.
char *UnsignLongToAscii(uint32_t value, char *buffer, uint32_t radix) {
    const std::size_t n = writeDigitsReversed(value, buffer, radix);
    buffer[n] = '\0';
    std::reverse(buffer, buffer + n);
    return buffer;
}

char *IntToAscii(int32_t value, char *buffer, uint32_t radix) {
    // Unlike UnsignLongToAscii, this never writes letters: 255 with radix 16 gives "255".
    if (radix > 10) radix = 10;
    char *digits = buffer;
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *digits++ = '-';
        magnitude = 0u - magnitude;  // the magnitude of INT32_MIN too
    }
    UnsignLongToAscii(magnitude, digits, radix);
    return buffer;
}

void ReverseBackslash(char *text) {
    replaceBytes(text, '\\', '/');
}

void ReverseForwardslash(char *text) {
    replaceBytes(text, '/', '\\');
}
