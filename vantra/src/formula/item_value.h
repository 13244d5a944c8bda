// Item values in canonical form: a 16-bit type word followed by the data, every multi-byte field
// least significant byte first, nothing aligned. This codec reads and writes the six value types
// that formulas, views and searches work with:
//
//   0x0300 number       8-byte IEEE double
//   0x0301 number list  u16 singles e, u16 range pairs r, e doubles, r (low, high) double pairs
//   0x0400 time         TIMEDATE: w[0] then w[1], 32 bits each
//   0x0401 time list    u16 singles e, u16 range pairs r, e TIMEDATEs, r (low, high) pairs
//   0x0500 text         KMBCS bytes, no terminator (NUL is a line break)
//   0x0501 text list    u16 count n, n x u16 lengths, the entries' bytes
//
// Readers see a range pair as two elements, low then high, after the single values. Writers
// never write range pairs; a list of exactly one element is written as the plain type (the rule
// the library follows for items), an empty list keeps its list type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::itemvalue {

inline constexpr uint16_t kNumber = 0x0300;
inline constexpr uint16_t kNumberList = 0x0301;
inline constexpr uint16_t kTime = 0x0400;
inline constexpr uint16_t kTimeList = 0x0401;
inline constexpr uint16_t kText = 0x0500;
inline constexpr uint16_t kTextList = 0x0501;
inline constexpr uint16_t kFormula = 0x0600;

// The largest value a writer produces, type word included (an item value's length is 16-bit in
// the places the library keeps it).
inline constexpr std::size_t kMaxEncodedSize = 65535;

inline uint16_t readU16(const void *p) {
    const auto *b = static_cast<const unsigned char *>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t readU32(const void *p) {
    const auto *b = static_cast<const unsigned char *>(p);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}
inline uint64_t readU64(const void *p) {
    return uint64_t{readU32(p)} | (uint64_t{readU32(static_cast<const char *>(p) + 4)} << 32);
}
inline double readDouble(const void *p) {
    const uint64_t bits = readU64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline TIMEDATE readTime(const void *p) {
    return TIMEDATE{{readU32(p), readU32(static_cast<const char *>(p) + 4)}};
}
inline void writeU16(void *p, uint16_t v) {
    auto *b = static_cast<unsigned char *>(p);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}
inline void writeU32(void *p, uint32_t v) {
    auto *b = static_cast<unsigned char *>(p);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void writeU64(void *p, uint64_t v) {
    writeU32(p, static_cast<uint32_t>(v));
    writeU32(static_cast<char *>(p) + 4, static_cast<uint32_t>(v >> 32));
}
inline void writeDouble(void *p, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    writeU64(p, bits);
}
inline void writeTime(void *p, const TIMEDATE &t) {
    writeU32(p, t.w[0]);
    writeU32(static_cast<char *>(p) + 4, t.w[1]);
}

// A checked view over one canonical value (the bytes after the type word). Elements are read in
// place; the bytes must stay valid while the reader is used.
class Reader {
  public:
    // False when `type` is not one of the six types or the bytes do not hold a whole value of
    // it (then the reader holds nothing).
    bool open(uint16_t type, const void *data, std::size_t length);

    uint16_t type() const { return type_; }
    // 0x0300/0x0301 -> kNumber, 0x0400/0x0401 -> kTime, 0x0500/0x0501 -> kText.
    uint16_t elementType() const { return static_cast<uint16_t>(type_ & 0xFF00); }
    std::size_t count() const { return count_; }

    double number(std::size_t i) const { return readDouble(rangeElement(i)); }
    TIMEDATE time(std::size_t i) const { return readTime(rangeElement(i)); }
    // Fast for walking the entries in order.
    std::string_view text(std::size_t i) const;

  private:
    const unsigned char *rangeElement(std::size_t i) const;

    uint16_t type_ = 0;
    const unsigned char *data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t singles_ = 0;
    std::size_t length_ = 0;
    // Text lists: where the entry after the last one read starts.
    mutable std::size_t nextIndex_ = 0;
    mutable std::size_t nextOffset_ = 0;
};

// Writers append type word and data to `out`; false (out unchanged) when the result would pass
// kMaxEncodedSize or a text entry is longer than 65535 bytes.
bool encodeNumbers(std::span<const double> values, std::vector<uint8_t> &out);
bool encodeTimes(std::span<const TIMEDATE> values, std::vector<uint8_t> &out);
bool encodeTexts(std::span<const std::string_view> values, std::vector<uint8_t> &out);

}  // namespace vantra::itemvalue
