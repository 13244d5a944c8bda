// The compiled form of a formula: one self-delimiting byte block, every multi-byte field least
// significant byte first, so it can be stored in items and read back on any host.
//
//   u16 total size (this word included)
//   u8  0x46 ('F'), u8 version 1
//   u16 flags (kFlag* of ast.h)
//   u8  name length, name bytes          the result's item name given at compile time
//   u16 code length, code                the main program
//   u16 summary count, then per entry:   u8 name length, name bytes,
//                                        u16 code length (0: read the item), code
//   4-byte trailer "VFED"
//
// A program's code is u16 statement count, then per statement a u8 StatementKind, for FIELD and
// DEFAULT the u8 name length and name, then its expression in prefix order: a NodeKind byte
// (Unary: 0x20 + op, Binary: 0x30 + op) followed by Number 8-byte double, Text u16 length and
// bytes, Name and Keyword u8 length and bytes, Assign u8 name length, name and value, Call u8
// function code, u8 argument count and the arguments.
//
// The formula with nothing in it is the 2-byte block holding 2. The byte 4 before the end of any
// other block is the trailer's 'V' (never 0x92).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formula/ast.h"
#include "vantra/vtypes.h"

namespace vantra::formula {

inline constexpr uint8_t kFormMagic = 0x46;
inline constexpr uint8_t kFormVersion = 1;
inline constexpr uint8_t kTrailer[4] = {'V', 'F', 'E', 'D'};
inline constexpr std::size_t kEmptyFormSize = 2;
inline constexpr std::size_t kMaxFormSize = 65535;

// The compiled bytes of `formula`; false when they would pass kMaxFormSize.
bool encodeFormula(const Formula &formula, std::vector<uint8_t> &out);

// Reads a compiled block of at most `available` bytes (its own size word says how many it has).
// VERR_FORMULA_INVALID for anything that is not a whole, well-formed compiled formula.
VSTATUS decodeFormula(const void *data, std::size_t available, Formula &out);

// The size word of a compiled block, 0 when `data` is null.
uint16_t formSize(const void *data);

}  // namespace vantra::formula
