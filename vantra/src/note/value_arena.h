// Memory for the item values of one open note. Values are packed into memory handles that are
// never reallocated and freed only when the note closes, so a value's address and BLOCKID stay
// valid while the note is open, also after its item is deleted or replaced.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::note {

class ValueArena {
  public:
    ValueArena();
    ~ValueArena();
    ValueArena(const ValueArena &) = delete;
    ValueArena &operator=(const ValueArena &) = delete;

    // Makes room for `bytes` of values in one block (the values of a note being read).
    VSTATUS reserve(uint32_t bytes);

    // Copies bytes that hold values (a stored item table) into a block of their own, which no
    // later value shares, and gives its handle and address: a value in it is named by the handle
    // and its offset, at most kMaxBlockOffset.
    VSTATUS copy(std::span<const unsigned char> bytes, VHANDLE &handle, unsigned char *&address);

    // Copies a value (type word first) and gives where it now lives.
    VSTATUS place(std::span<const unsigned char> value, VBLOCKID &id, unsigned char *&address);

    // The same with `room` bytes (at least the value's size) kept for it, so that a longer value
    // can later be written over it where it lies.
    VSTATUS place(std::span<const unsigned char> value, uint32_t room, VBLOCKID &id,
                  unsigned char *&address);

    // The same for a value given as its type word and the data after it.
    VSTATUS place(uint16_t type, std::span<const unsigned char> data, VBLOCKID &id,
                  unsigned char *&address);

    // Copies other bytes the note keeps while it is open (an item's name) and gives where they
    // now lie; they are not a value and have no BLOCKID. `kept` may be `bytes` itself.
    VSTATUS keep(std::string_view bytes, std::string_view &kept);

    // Takes over a caller's memory block holding a value of `length` bytes at `block`. It stays
    // where it is and is freed with the arena.
    VSTATUS adopt(VBLOCKID block, uint32_t length, unsigned char *&address);

    // Bytes of the blocks the arena made (blocks taken over not counted).
    std::size_t bytes() const;

    // True when the memory handle belongs to this arena.
    bool owns(VHANDLE handle) const;

    // The furthest into its block a value may start: a BLOCKID's offset is 16 bits.
    static constexpr uint32_t kMaxBlockOffset = 0xFFFF;

    // Room a value takes in a packed block (values start on 8-byte boundaries).
    static uint32_t footprint(uint32_t length) { return (length + 7u) & ~7u; }

  private:
    struct Chunk {
        VHANDLE handle;
        unsigned char *base;
        uint32_t capacity;
        uint32_t used;
    };
    VSTATUS newChunk(uint32_t capacity);
    VSTATUS placeRoom(uint32_t length, VBLOCKID &id, unsigned char *&address);
    template <class Visit>
    void eachChunk(Visit &&visit) const;

    // The block values are placed in now, held in the arena itself (the one block of a note that
    // was read and not changed, so its open makes no list), and the blocks filled before it.
    Chunk last_{};  // handle 0: none yet
    std::vector<Chunk> earlier_;
    uint32_t nextChunkSize_;  // of the next block made for appended values
    std::vector<VHANDLE> adopted_;
};

}  // namespace vantra::note
