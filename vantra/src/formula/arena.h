// A bump allocator for the values of one evaluation. Everything an evaluation builds (texts,
// element arrays) lives here and is dropped at once by reset(), so evaluating a formula over many
// notes allocates nothing once the first chunk is warm. The total is capped: a formula that
// builds ever larger values is stopped instead of exhausting the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantra::formula {

// Thrown when the cap is reached; the evaluator turns it into a status.
struct ArenaExhausted {};

class Arena {
  public:
    explicit Arena(std::size_t limit = kDefaultLimit) : limit_(limit) {}
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    // `size` bytes aligned for any value type; throws ArenaExhausted past the limit.
    void *allocate(std::size_t size);

    template <typename T>
    T *allocateArray(std::size_t count) {
        return static_cast<T *>(allocate(count * sizeof(T)));
    }

    // Drops every allocation; keeps the first chunk for the next evaluation.
    void reset();

    std::size_t used() const { return used_; }
    std::size_t limit() const { return limit_; }
    void setLimit(std::size_t limit) { limit_ = limit; }

    static constexpr std::size_t kDefaultLimit = 32u << 20;  // 32 MiB per evaluation

  private:
    struct Chunk {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size;
    };
    static constexpr std::size_t kChunkSize = 16u << 10;
    static constexpr std::size_t kAlign = alignof(std::max_align_t);

    std::vector<Chunk> chunks_;
    std::size_t current_ = 0;  // index of the chunk being filled
    std::size_t offset_ = 0;   // next free byte in that chunk
    std::size_t used_ = 0;     // bytes handed out since the last reset
    std::size_t limit_;
};

}  // namespace vantra::formula
