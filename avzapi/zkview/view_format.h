// The stored records of a view note, canonical (least significant byte first, no alignment):
//
// "$ViewFormat":
//   table record (10 bytes): u8 version 1, u8 0, u16 column count, u16 0, u16 view flags, u16 0
//   per column a column record (32 bytes): u16 0x4356, u16 column flags, u16 item-name length,
//     u16 title length, u16 formula length, u16 constant length, u16 width, font (4), u16 second
//     flag word (bits 0-1 column alignment, 2-5 totals kind, 6-7 heading alignment), number
//     format (4), time format (4), u16 data type (0 number, 1 date-time, 2 text), u16 list
//     separator
//   per column its item name, title, compiled formula and constant value
//   extended table record (38 bytes): u16 length, u16 background colour, u16 0, three fonts,
//     u16 extended setting; in format version 2 also u16 alternate-row colour, u16 0x2BAD,
//     u8 row lines, u8 spacing - 1, u16 background colour, u8 heading lines, nine zero bytes
//   format version 2: per column an extended column record (36 bytes): u16 0x4357, u16 0,
//     heading font (4), target view universal id (16), u16 secondary sort column (0-based),
//     ten zero bytes
// "$Collation": u16 total length, u16 entry count, u8 0, 'D'; per sorted column an entry
//   (8 bytes): u8 1 when descending, 'f', u8 7 when categorised, u8 0, u16 name offset, u16 name
//   length; then the item names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zkview {

inline constexpr std::size_t kTableRecord = 10;
inline constexpr std::size_t kColumnRecord = 32;
inline constexpr std::size_t kExtendedTableRecord = 38;
inline constexpr std::size_t kExtendedColumnRecord = 36;
inline constexpr std::size_t kCollationHeader = 6;
inline constexpr std::size_t kCollationEntry = 8;

inline constexpr uint16_t kColumnSignature = 0x4356;
inline constexpr uint16_t kExtendedColumnSignature = 0x4357;
inline constexpr uint16_t kExtendedTableSignature = 0x2BAD;

// Offsets inside a column record.
inline constexpr std::size_t kColFlags = 2, kColNameLength = 4, kColTitleLength = 6,
                             kColFormulaLength = 8, kColConstantLength = 10, kColWidth = 12,
                             kColFont = 14, kColFlags2 = 18, kColNumberFormat = 20,
                             kColTimeFormat = 24, kColDataType = 28, kColListSeparator = 30;
// Offsets inside the extended table record.
inline constexpr std::size_t kExtBackground = 2, kExtFonts = 6, kExtSetting = 18,
                             kExtAlternate = 20, kExtSignature = 22, kExtRowLines = 24,
                             kExtSpacing = 25, kExtBackground2 = 26, kExtHeadingLines = 28;
// Offsets inside an extended column record.
inline constexpr std::size_t kXcolHeadingFont = 4, kXcolTargetView = 8, kXcolSecondSort = 24;

// Data types of a column record.
inline constexpr uint16_t kDataNumber = 0, kDataTime = 1, kDataText = 2;

inline uint16_t getWord(const unsigned char *at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
inline uint32_t getLong(const unsigned char *at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
inline void putWord(unsigned char *at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}
inline void putLong(unsigned char *at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace zkview
