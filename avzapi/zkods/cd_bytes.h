// Canonical (least significant byte first) reading and writing of record fields, and a record
// being built in growing heap memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zkcomp {

inline uint16_t get16(const unsigned char *at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8u));
}

inline uint32_t get32(const unsigned char *at) {
    return get16(at) | (uint32_t{get16(at + 2)} << 16u);
}

inline void set16(unsigned char *at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

inline void set32(unsigned char *at, uint32_t value) {
    set16(at, value);
    set16(at + 2, value >> 16);
}

// A record being encoded. Allocation failures are remembered and reported once at the end.
class RecordBytes {
  public:
    RecordBytes() = default;
    ~RecordBytes() { std::free(bytes_); }
    RecordBytes(const RecordBytes &) = delete;
    RecordBytes &operator=(const RecordBytes &) = delete;

    // Zero bytes at the end; gives their place (null after an allocation failure).
    unsigned char *grow(uint32_t count) {
        if (!reserve(size_ + count)) return nullptr;
        unsigned char *at = bytes_ + size_;
        std::memset(at, 0, count);
        size_ += count;
        return at;
    }
    void put16(uint32_t value) {
        if (unsigned char *at = grow(2)) set16(at, value);
    }
    void put32(uint32_t value) {
        if (unsigned char *at = grow(4)) set32(at, value);
    }
    void put(const void *data, uint32_t count) {
        if (count == 0) return;
        if (unsigned char *at = grow(count)) std::memcpy(at, data, count);
    }
    unsigned char *data() { return bytes_; }
    uint32_t size() const { return size_; }
    bool failed() const { return failed_; }

  private:
    bool reserve(uint32_t wanted) {
        if (failed_) return false;
        if (wanted <= capacity_) return true;
        const uint32_t capacity = wanted < 64 ? 64 : wanted + wanted / 2;
        auto *bytes = static_cast<unsigned char *>(std::realloc(bytes_, capacity));
        if (bytes == nullptr) {
            failed_ = true;
            return false;
        }
        bytes_ = bytes;
        capacity_ = capacity;
        return true;
    }
    unsigned char *bytes_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    bool failed_ = false;
};

}  // namespace zkcomp
