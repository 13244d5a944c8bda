/*
 * Converts the fixed part and the key slots of the head between structs and zero-padded byte
 * blocks, and picks the slot to use. Both encoders append a BLAKE2b checksum of the fields written
 * so far, then pad to a set size. The decoders read in the same order and fail unless the sum
 * matches, so a change to the fields has to be made on both sides. slotInForce takes two decoded
 * slots, an empty optional standing for one that did not decode.
 */
#include "dbcrypt/key_block.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "identity/byte_io.h"
#include "vantra/vstatus.h"

namespace vantra::dbcrypt {

namespace {

using identity::ByteReader;
using identity::ByteWriter;

constexpr uint16_t kFormat = 1;
constexpr size_t kSumBytes = crypto_generichash_BYTES;
static_assert(kSumBytes == 32);

std::array<unsigned char, kSumBytes> checksum(std::span<const unsigned char> bytes) {
    std::array<unsigned char, kSumBytes> sum{};
    crypto_generichash(sum.data(), sum.size(), bytes.data(), bytes.size(), nullptr, 0);
    return sum;
}

}  // namespace

bool hasMagic(std::span<const unsigned char> bytes) {
    return bytes.size() >= 16 && std::memcmp(bytes.data(), kMagic, 16) == 0;
}

std::vector<unsigned char> encodeFixedHead(const FixedHead &head) {
    ByteWriter w;
    w.bytes({reinterpret_cast<const unsigned char *>(kMagic), 16});
    w.u16(kFormat);
    w.u16(head.strength);
    w.u32(head.pageBytes);
    w.u32(head.reserveBytes);
    w.u32(kHeadBytes);
    // The sum covers the 32 bytes written so far (16 + 2 + 2 + 4 + 4 + 4) and lands at offset 32;
    // the zeros after it are not covered.
    w.bytes(checksum(w.data()));
    std::vector<unsigned char> out = std::move(w.data());
    out.resize(kFixedBytes, 0);
    return out;
}

VSTATUS decodeFixedHead(std::span<const unsigned char> bytes, FixedHead &out) {
    if (!hasMagic(bytes)) return VERR_DB_NOT_DATABASE;
    ByteReader r(bytes);
    r.bytes(16);
    const uint16_t format = r.u16();
    FixedHead head;
    head.strength = r.u16();
    head.pageBytes = r.u32();
    head.reserveBytes = r.u32();
    const uint32_t headBytes = r.u32();
    const size_t summed = r.position();
    auto sum = r.bytes(kSumBytes);
    if (!r.ok()) return VERR_DB_DAMAGED;
    const auto expected = checksum(bytes.first(summed));
    if (!std::equal(sum.begin(), sum.end(), expected.begin())) return VERR_DB_DAMAGED;
    // Tested after the sum, so an intact head with another format or layout is reported as not a
    // database, while changed bytes count as damage.
    if (format != kFormat || headBytes != kHeadBytes || head.pageBytes != kPageBytes ||
        head.strength < 1 || head.strength > kStrongest || head.reserveBytes >= head.pageBytes)
        return VERR_DB_NOT_DATABASE;
    out = head;
    return VNOERROR;
}

VSTATUS encodeSlot(const KeySlot &slot, std::vector<unsigned char> &out) {
    // The 8 bytes are the generation and the length, so at most 30720 - 8 - 32 = 30680 bytes fit.
    // Empty data is refused because decodeSlot takes it for no slot.
    if (slot.sealed.empty() || slot.sealed.size() > kSlotBytes - 8 - kSumBytes)
        return VERR_BAD_PARAM;
    ByteWriter w;
    w.u32(slot.generation);
    w.block(slot.sealed);
    w.bytes(checksum(w.data()));
    out = std::move(w.data());
    out.resize(kSlotBytes, 0);
    return VNOERROR;
}

std::optional<KeySlot> decodeSlot(std::span<const unsigned char> bytes) {
    ByteReader r(bytes);
    KeySlot slot;
    slot.generation = r.u32();
    auto sealed = r.block(kSlotBytes);
    const size_t summed = r.position();
    auto sum = r.bytes(kSumBytes);
    if (!r.ok() || sealed.empty()) return std::nullopt;
    const auto expected = checksum(bytes.first(summed));
    if (!std::equal(sum.begin(), sum.end(), expected.begin())) return std::nullopt;
    slot.sealed.assign(sealed.begin(), sealed.end());
    return slot;
}

std::optional<int> slotInForce(const std::optional<KeySlot> &first,
                               const std::optional<KeySlot> &second) {
    // On a tie slot 0 wins: generations 5 and 6 give 1, 6 and 6 give 0.
    if (first && second) return second->generation > first->generation ? 1 : 0;
    if (first) return 0;
    if (second) return 1;
    return std::nullopt;
}

}  // namespace vantra::dbcrypt
