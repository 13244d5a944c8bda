// The nine value types (ZKTYPE_) and what the library knows of each: the platform's data-type
// word, whether its size is fixed, the smallest buffer that holds one, and which types a stored
// value may be read as without an explicit conversion.
#pragma once

#include <cstdint>

inline constexpr uint16_t ZKI_TYPE_COUNT = 9;

extern "C" {

// The platform data-type word of each value type, indexed by the type.
extern const uint16_t vantra_type[ZKI_TYPE_COUNT];
// 1 where a value of the type always has the size min_length gives.
extern const uint16_t fixed_length[ZKI_TYPE_COUNT];
// The smallest buffer that can hold a value of the type.
extern const uint16_t min_length[ZKI_TYPE_COUNT];
// [stored][wanted]: 1 where a stored value may be read as the wanted type without an explicit
// conversion. Symmetric; row and column 0 are all 0.
extern const uint8_t implicit_convert[ZKI_TYPE_COUNT][ZKI_TYPE_COUNT];

// The value type of a platform data-type word; 0 for a word the library does not use. The
// platform's user-data words (high byte 0x07) are read as text.
uint16_t GetZKType(uint16_t vantraType);

// The platform data-type word of a value type 0 to 8.
uint16_t GetVantraType(uint16_t zkType);

// The data-type word at the head of an item value at any alignment: in canonical (least
// significant byte first) order when `canonical` is non-zero, else in host order.
uint16_t ZKI_KVDataTypeRead(const void *value, uint32_t canonical);

// Clears the font id's attribute bit 0x40 (bit 22 of the 32-bit host-order value) in place, at
// any alignment; returns 1.
uint32_t CheckFont(void *fontId);

}  // extern "C"
