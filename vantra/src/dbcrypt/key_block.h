// The clear head of an encrypted database file: what SQLite never sees. The encrypting file layer
// shifts every offset of the main file by kHeadBytes, so the head travels with the file when it
// is copied or moved and needs no companion file.
//
// Layout (little-endian):
//   [0, 4096)        fixed part, written once when the file is made:
//                    "VSF ENCRYPTED DB" (16 bytes), u16 format 1, u16 strength (1-3),
//                    u32 page size, u32 reserved bytes per page, u32 head size,
//                    32-byte BLAKE2b-256 of the bytes before it; the rest zero.
//   [4096, 34816)    key slot 0, and [34816, 65536) key slot 1, each:
//                    u32 generation, u32 length n, n bytes of sealed data (identity/sealing.h)
//                    whose document key is the database key, 32-byte BLAKE2b-256 of the
//                    generation, the length and the data; the rest zero.
// The slot with the higher generation whose checksum holds is in force. A new list of IDs is
// written into the other slot with the next generation and synced before anyone relies on it,
// so a crash while it is written leaves the old list in force.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::dbcrypt {

inline constexpr uint32_t kHeadBytes = 65536;
inline constexpr uint32_t kFixedBytes = 4096;
inline constexpr uint32_t kSlotBytes = (kHeadBytes - kFixedBytes) / 2;
inline constexpr uint32_t kPageBytes = 4096;
inline constexpr uint16_t kStrongest = 3;

// The first bytes of every encrypted database file.
inline constexpr char kMagic[17] = "VSF ENCRYPTED DB";

struct FixedHead {
    uint16_t strength = kStrongest;
    uint32_t pageBytes = kPageBytes;
    uint32_t reserveBytes = 0;
};

struct KeySlot {
    uint32_t generation = 0;
    std::vector<unsigned char> sealed;
};

// True when the bytes start with the encrypted file's magic.
bool hasMagic(std::span<const unsigned char> bytes);

// The kFixedBytes of the fixed part.
std::vector<unsigned char> encodeFixedHead(const FixedHead &head);

// VERR_DB_NOT_DATABASE without the magic or for a format or layout this platform does not
// write, VERR_DB_DAMAGED when the fixed part's checksum does not hold.
VSTATUS decodeFixedHead(std::span<const unsigned char> bytes, FixedHead &out);

// The kSlotBytes of a slot. VERR_BAD_PARAM when the sealed data does not fit.
VSTATUS encodeSlot(const KeySlot &slot, std::vector<unsigned char> &out);

// The slot's content, or nothing when it is empty or damaged.
std::optional<KeySlot> decodeSlot(std::span<const unsigned char> bytes);

// Which of the two slots is in force (0 or 1), or nothing when neither holds.
std::optional<int> slotInForce(const std::optional<KeySlot> &first,
                               const std::optional<KeySlot> &second);

// The file offset of slot 0 or 1.
constexpr uint32_t slotOffset(int slot) {
    return kFixedBytes + static_cast<uint32_t>(slot) * kSlotBytes;
}

}  // namespace vantra::dbcrypt
