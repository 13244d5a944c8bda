// The ACL block: the whole ACL in one self-contained, position-independent run of bytes, every
// field little-endian and read byte by byte, so a block works at any address, on any host, and
// can be stored in a database and read back as it is.
//
//   offset  size  field
//   0       4     tag "VACL"
//   4       2     layout version (1)
//   6       2     header size (32)
//   8       4     block size in bytes, header included (the memory block may be larger)
//   12      4     CRC-32 of the block's bytes, this field counted as zero
//   16      4     ACL flag word
//   20      2     entry count
//   22      2     history record count (at most ACL_HISTORY_MAX)
//   24      2     length of the administration server's name (0-255)
//   26      6     zero
//   32            the administration server's name
//                 80 role names: u8 length (0-17), the bytes
//                 entries, in enumeration order: u16 name length (1-255), u16 level (0-6),
//                   u16 flags (within 0x81FF), 10 role bytes, the name's bytes
//                 history records, oldest first: u32 time w[0], u32 time w[1], u16 length of
//                   who (0-255), u16 length of what (0-1023), who's bytes, what's bytes
// Texts carry no NUL and no terminator. The sections end exactly at the block size.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "acl/acl_model.h"

namespace vantra::acl {

inline constexpr uint32_t kBlockHeaderSize = 32;
inline constexpr uint16_t kBlockVersion = 1;

// The block of a valid ACL.
std::vector<unsigned char> encodeAcl(const Acl &acl);

// Reads the block at the start of `bytes` (the bytes available to it). VERR_ACL_DAMAGED for
// anything that is not a whole, intact block of a valid ACL; nothing is read past `bytes`.
VSTATUS decodeAcl(std::span<const unsigned char> bytes, Acl &acl);

}  // namespace vantra::acl
