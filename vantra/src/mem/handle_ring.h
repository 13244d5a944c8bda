// The order in which memory handle numbers are handed out. A freed number goes to the back of
// the queue, so it is reused only after every other free number has been used: a stale handle
// kept by mistake finds its block gone instead of someone else's block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantra {

class HandleRing {
  public:
    static constexpr std::size_t kCapacity = 0xFFFF;  // handles 1..65535; 0 means none

    HandleRing() {
        for (std::size_t i = 0; i < kCapacity; ++i) slots_[i] = static_cast<uint16_t>(i + 1);
        count_ = kCapacity;
    }

    bool empty() const { return count_ == 0; }

    // Takes the number that has been free the longest. The ring must not be empty.
    uint16_t take() {
        uint16_t number = slots_[head_];
        head_ = (head_ + 1) % kCapacity;
        --count_;
        return number;
    }

    // The number take() gives next (0 when the ring is empty). A table prefetches its slot:
    // numbers come round again only after every other, so that slot is never in the cache.
    uint16_t next() const { return count_ == 0 ? 0 : slots_[head_]; }

    // Puts a freed number at the back. At most kCapacity numbers are ever free.
    void give(uint16_t number) {
        slots_[(head_ + count_) % kCapacity] = number;
        ++count_;
    }

  private:
    std::array<uint16_t, kCapacity> slots_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace vantra
