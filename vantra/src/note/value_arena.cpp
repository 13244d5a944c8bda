/*
 * Hands out addresses for values by moving a fill mark through memory blocks. The place calls and
 * keep go through placeRoom, which uses the room left in last_ or has newChunk make another block;
 * reserve and copy call newChunk directly. A replaced last_ moves to earlier_, where it is filled
 * no further but stays allocated. Blocks taken over by adopt are listed apart and get no new
 * values. The destructor frees both kinds.
 */
#include "note/value_arena.h"

#include <algorithm>
#include <cstring>

#include "mem/mem_internal.h"
#include "mem/owned_memory.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra::note {

namespace {

constexpr uint16_t kMemTypeNoteValues = 0x0B01;
// Blocks for appended values start small and double up to the largest, so a new note of a few
// short items does not take (and zero) a large block; a larger value gets a block of its own size.
constexpr uint32_t kFirstChunkSize = 1024;
constexpr uint32_t kChunkSize = 16384;
constexpr uint32_t kLastOffset = ValueArena::kMaxBlockOffset;

}  // namespace

ValueArena::ValueArena() : nextChunkSize_(kFirstChunkSize) {}

template <class Visit>
void ValueArena::eachChunk(Visit &&visit) const {
    for (const Chunk &chunk : earlier_) visit(chunk);
    if (last_.handle != VNULLHANDLE) visit(last_);
}

ValueArena::~ValueArena() {
    eachChunk([](const Chunk &chunk) { OSMemFree(chunk.handle); });
    for (VHANDLE handle : adopted_) OSMemFree(handle);
}

VSTATUS ValueArena::newChunk(uint32_t capacity) {
    // Room in the list is made before the block is allocated, because growing a vector can throw.
    // Once the allocation has worked, the old last_ can be moved over without a failure that would
    // lose either block.
    if (last_.handle != VNULLHANDLE) earlier_.reserve(earlier_.size() + 1);
    mem::OwnedMemory handle;
    unsigned char *base = nullptr;
    // Blocks never move while they exist, so the address given now stays good without a lock.
    VSTATUS st = memAllocAt(kMemTypeNoteValues, capacity, *handle.out(), base);
    if (st != VNOERROR) return st;
    if (last_.handle != VNULLHANDLE) earlier_.push_back(last_);  // cannot fail: room reserved
    last_ = {handle.release(), base, capacity, 0};
    return VNOERROR;
}

VSTATUS ValueArena::reserve(uint32_t bytes) {
    if (bytes == 0) return VNOERROR;
    return newChunk(bytes);
}

VSTATUS ValueArena::copy(std::span<const unsigned char> bytes, VHANDLE &handle,
                         unsigned char *&address) {
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return VERR_BAD_PARAM;
    const auto size = static_cast<uint32_t>(bytes.size());
    VSTATUS st = newChunk(size);
    if (st != VNOERROR) return st;
    Chunk &chunk = last_;
    chunk.used = size;  // full: the values after it go to a block of their own
    std::memcpy(chunk.base, bytes.data(), size);
    handle = chunk.handle;
    address = chunk.base;
    return VNOERROR;
}

VSTATUS ValueArena::placeRoom(uint32_t length, VBLOCKID &id, unsigned char *&address) {
    if (last_.handle != VNULLHANDLE) {
        Chunk &last = last_;
        // The next start is the used size rounded up to 8: after 13 used bytes a 10-byte value
        // starts at 16 and leaves 26 used. The offset is compared with the capacity first, since
        // rounding can pass the block's end and the subtraction would then wrap. The kLastOffset
        // test keeps the cast to 16 bits exact even when a large block has room further on.
        uint32_t offset = footprint(last.used);
        if (offset <= kLastOffset && offset <= last.capacity && length <= last.capacity - offset) {
            last.used = offset + length;
            id = {last.handle, static_cast<uint16_t>(offset)};
            address = last.base + offset;
            return VNOERROR;
        }
    }
    // A value of 5000 bytes that comes while the next size is 1024 gets a block of 5000, and the
    // next size still becomes 2048. The size grows only after an allocation has worked, and stops
    // at 16384.
    VSTATUS st = newChunk(std::max(length, nextChunkSize_));
    if (st != VNOERROR) return st;
    nextChunkSize_ = std::min(2 * nextChunkSize_, kChunkSize);
    Chunk &chunk = last_;
    chunk.used = length;
    id = {chunk.handle, 0};
    address = chunk.base;
    return VNOERROR;
}

VSTATUS ValueArena::place(std::span<const unsigned char> value, VBLOCKID &id,
                          unsigned char *&address) {
    if (value.size() < 2 || value.size() > 0xFFFFFFFFu) return VERR_BAD_PARAM;
    VSTATUS st = placeRoom(static_cast<uint32_t>(value.size()), id, address);
    if (st == VNOERROR) std::memcpy(address, value.data(), value.size());
    return st;
}

VSTATUS ValueArena::place(std::span<const unsigned char> value, uint32_t room, VBLOCKID &id,
                          unsigned char *&address) {
    if (value.size() < 2 || value.size() > room) return VERR_BAD_PARAM;
    // All of `room` is marked as used, not just the value's size, so later values start beyond the
    // spare bytes.
    VSTATUS st = placeRoom(room, id, address);
    if (st == VNOERROR) std::memcpy(address, value.data(), value.size());
    return st;
}

VSTATUS ValueArena::place(uint16_t type, std::span<const unsigned char> data, VBLOCKID &id,
                          unsigned char *&address) {
    // The 2 is taken from the limit, not added to the size, so that the sum with the type word
    // still fits 32 bits.
    if (data.size() > 0xFFFFFFFFu - 2) return VERR_BAD_PARAM;
    VSTATUS st = placeRoom(static_cast<uint32_t>(data.size() + 2), id, address);
    if (st != VNOERROR) return st;
    address[0] = static_cast<unsigned char>(type);
    address[1] = static_cast<unsigned char>(type >> 8);
    if (!data.empty()) std::memcpy(address + 2, data.data(), data.size());
    return VNOERROR;
}

VSTATUS ValueArena::keep(std::string_view bytes, std::string_view &kept) {
    if (bytes.empty()) {
        kept = {};
        return VNOERROR;
    }
    if (bytes.size() > 0xFFFFFFFFu) return VERR_BAD_PARAM;
    VBLOCKID where{};
    unsigned char *address = nullptr;
    VSTATUS st = placeRoom(static_cast<uint32_t>(bytes.size()), where, address);
    if (st != VNOERROR) return st;
    std::memcpy(address, bytes.data(), bytes.size());
    kept = {reinterpret_cast<const char *>(address), bytes.size()};
    return VNOERROR;
}

VSTATUS ValueArena::adopt(VBLOCKID block, uint32_t length, unsigned char *&address) {
    if (block.pool == VNULLHANDLE || length < 2) return VERR_BAD_PARAM;
    // A handle listed twice would be freed twice by the destructor. So only one value of a
    // caller's block can be adopted.
    if (owns(block.pool)) return VERR_BAD_PARAM;
    uint32_t size = OSMemGetSize(block.pool);
    auto *base = static_cast<unsigned char *>(OSLockObject(block.pool));
    if (base == nullptr) return VERR_INVALID_HANDLE;
    OSUnlockObject(block.pool);
    // The offset is tested first so that the subtraction cannot wrap: in a block of 100 bytes at
    // offset 90, a length of 10 passes and 11 does not.
    if (block.offset > size || length > size - block.offset) return VERR_BAD_PARAM;
    // Ownership passes here; after any refusal above, the block is still the caller's to free.
    adopted_.push_back(block.pool);
    address = base + block.offset;
    return VNOERROR;
}

std::size_t ValueArena::bytes() const {
    std::size_t total = 0;
    eachChunk([&](const Chunk &chunk) { total += chunk.capacity; });
    return total;
}

bool ValueArena::owns(VHANDLE handle) const {
    bool found = false;
    eachChunk([&](const Chunk &chunk) { found = found || chunk.handle == handle; });
    return found || std::find(adopted_.begin(), adopted_.end(), handle) != adopted_.end();
}

}  // namespace vantra::note
