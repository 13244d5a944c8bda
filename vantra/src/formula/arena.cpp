/*
 * Hands out memory by moving an offset through a list of chunks, adding one when none has room;
 * blocks are not freed singly but stay valid until reset().
 */
#include "formula/arena.h"

#include <algorithm>

namespace vantra::formula {

void *Arena::allocate(std::size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    // An empty request still takes space, so it gets an address of its own.
    if (size == 0) size = kAlign;
    // Testing `size` first keeps `limit_ - size` from wrapping below zero.
    if (size > limit_ || used_ > limit_ - size) throw ArenaExhausted{};
    while (current_ < chunks_.size()) {
        Chunk &chunk = chunks_[current_];
        if (chunk.size - offset_ >= size) {
            void *p = chunk.bytes.get() + offset_;
            offset_ += size;
            used_ += size;
            return p;
        }
        // The rest of a chunk that is too short stays unused until the reset.
        ++current_;
        offset_ = 0;
    }
    const std::size_t chunkSize = std::max(kChunkSize, size);
    chunks_.push_back(Chunk{std::make_unique<std::byte[]>(chunkSize), chunkSize});
    current_ = chunks_.size() - 1;
    offset_ = size;
    used_ += size;
    return chunks_.back().bytes.get();
}

void Arena::reset() {
    // Keep only the first regular chunk: big one-off chunks would otherwise pin memory.
    if (chunks_.size() > 1) chunks_.resize(1);
    if (!chunks_.empty() && chunks_[0].size != kChunkSize) chunks_.clear();
    current_ = 0;
    offset_ = 0;
    used_ = 0;
}

}  // namespace vantra::formula
