// The KMBCS character map. Every byte sequence below is the only form of its character, and
// every well-formed sequence stands for exactly one character:
//   one byte    0x00, 0x09, 0x0A, 0x0D, 0x18-0xFF   -> U+0000, U+0009, U+000A, U+000D,
//                                                     U+0018-U+00FF (the byte's value)
//   two bytes   L T, L one of the 12 two-byte leads  -> index (lead# * 128 + T - 0x80):
//               0-19 the controls U+0001-U+0017 other than tab, LF, CR; 20-1535 U+0100-U+06EB
//   three bytes L T1 T2, L 0x10-0x17                 -> index ((L - 0x10) * 128 + T1 - 0x80) * 128
//               + T2 - 0x80 counts on from U+06EC, skipping the surrogates U+D800-U+DFFF and
//               planes 2-13: U+06EC-U+FFFF, U+10000-U+1FFFF, U+E0000-U+E0EEB
// Following bytes T are 0x80-0xFF. So a byte 0x01-0x17 always starts a character, and every byte
// below 0x80 is a character of its own or a lead byte: searching KMBCS text byte by byte for an
// ASCII character ('/', '\\', '"', '=') never finds part of another character.
#include "kmbcs/kmbcs.h"

namespace vantra {

namespace {

constexpr unsigned kTrailFirst = 0x80;
constexpr unsigned kTrailCount = 0x100 - kTrailFirst;                // 128
constexpr unsigned kTwoByteLeads = 12;                               // 0x01-0x0F minus 3
constexpr unsigned kTwoByteCount = kTwoByteLeads * kTrailCount;      // 1536
constexpr unsigned kThreeByteCount = 8 * kTrailCount * kTrailCount;  // 131072
constexpr unsigned kControlCount = 20;                               // U+0001-U+0017 minus 3
constexpr char32_t kTwoByteBase = 0x100;                             // after the controls
constexpr char32_t kThreeByteBase = kTwoByteBase + (kTwoByteCount - kControlCount);  // U+06EC
constexpr char32_t kSurrogateFirst = 0xD800, kSurrogateEnd = 0xE000;
// Planes 2-13 are left out so that the three-byte space reaches plane 14 (tags and variation
// selectors, all within U+E0000-U+E01EF).
constexpr char32_t kSkippedPlanesFirst = 0x20000, kSkippedPlanesEnd = 0xE0000;

static_assert(kThreeByteBase == 0x06EC);

// Numbers the values 0x01-0x17 other than tab, LF and CR from 0 to 19. The two-byte lead bytes
// are the first twelve of them (0x01-0x0F) and the controls U+0001-U+0017 all twenty.
unsigned lowValueNumber(unsigned value) {
    return value <= 0x08 ? value - 1u : value <= 0x0C ? value - 3u : value - 4u;
}
unsigned lowValueAt(unsigned number) {
    return number < 8 ? number + 1 : number < 10 ? number + 3 : number + 4;
}

bool isSingleByteChar(char32_t cp) {
    return cp == 0x00 || cp == 0x09 || cp == 0x0A || cp == 0x0D || (cp >= 0x18 && cp <= 0xFF);
}

unsigned char trailByte(unsigned value) {
    return static_cast<unsigned char>(kTrailFirst + value);
}

}  // namespace

int kmbcsEncode(char32_t cp, unsigned char out[3]) {
    if (isSingleByteChar(cp)) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < kThreeByteBase) {  // the controls below U+0018 and U+0100-U+06EB
        const unsigned index =
            cp < kTwoByteBase ? lowValueNumber(cp) : kControlCount + (cp - kTwoByteBase);
        out[0] = static_cast<unsigned char>(lowValueAt(index / kTrailCount));
        out[1] = trailByte(index % kTrailCount);
        return 2;
    }
    if ((cp >= kSurrogateFirst && cp < kSurrogateEnd) ||
        (cp >= kSkippedPlanesFirst && cp < kSkippedPlanesEnd))
        return 0;
    char32_t index = cp - kThreeByteBase;
    if (cp >= kSurrogateEnd) index -= kSurrogateEnd - kSurrogateFirst;
    if (cp >= kSkippedPlanesEnd) index -= kSkippedPlanesEnd - kSkippedPlanesFirst;
    if (index >= kThreeByteCount) return 0;
    out[0] = static_cast<unsigned char>(0x10 + index / (kTrailCount * kTrailCount));
    out[1] = trailByte(index / kTrailCount % kTrailCount);
    out[2] = trailByte(index % kTrailCount);
    return 3;
}

std::size_t kmbcsDecode(std::string_view text, char32_t &cp) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(0);
    const int length = kmbcsCharLength(lead);
    if (length == 1) {
        cp = lead;
        return 1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= text.size() || !kmbcsIsTrailByte(byteAt(i))) {
            cp = kReplacementChar;
            return static_cast<std::size_t>(i);
        }
    }
    if (length == 2) {
        const unsigned index = lowValueNumber(lead) * kTrailCount + (byteAt(1) - kTrailFirst);
        cp = index < kControlCount ? lowValueAt(index) : kTwoByteBase + (index - kControlCount);
        return 2;
    }
    char32_t value = kThreeByteBase +
                     ((lead - 0x10u) * kTrailCount + (byteAt(1) - kTrailFirst)) * kTrailCount +
                     (byteAt(2) - kTrailFirst);
    if (value >= kSurrogateFirst) value += kSurrogateEnd - kSurrogateFirst;
    if (value >= kSkippedPlanesFirst) value += kSkippedPlanesEnd - kSkippedPlanesFirst;
    cp = value;
    return 3;
}

std::size_t kmbcsFitLength(std::string_view text, std::size_t maxBytes) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t ignored;
        const std::size_t length = kmbcsDecode(text.substr(pos), ignored);
        if (pos + length > maxBytes) break;
        pos += length;
    }
    return pos;
}

}  // namespace vantra
