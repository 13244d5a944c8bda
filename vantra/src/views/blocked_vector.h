// A vector kept in blocks of 1024 elements shared between copies: copying it copies one pointer
// per block, and changing an element copies only that element's block when another copy still
// holds it. An index update thereby makes a new snapshot that shares every block it did not touch
// with the snapshot readers may still hold, which stays as it was.
//
// Only the copy being changed is written to, by one thread (the caller's lock): other copies are
// read-only. A block whose count shows no other holder is changed in place.
#pragma once

#include <atomic>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace vantra::views {

template <class T>
class BlockedVector {
  public:
    static constexpr std::size_t kShift = 10;
    static constexpr std::size_t kBlock = std::size_t{1} << kShift;

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;
        const_iterator(const BlockedVector *owner, std::size_t at) : owner_(owner), at_(at) {}
        reference operator*() const { return (*owner_)[at_]; }
        pointer operator->() const { return &(*owner_)[at_]; }
        const_iterator &operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const const_iterator &other) const { return at_ == other.at_; }
        bool operator!=(const const_iterator &other) const { return at_ != other.at_; }

      private:
        const BlockedVector *owner_ = nullptr;
        std::size_t at_ = 0;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const T &operator[](std::size_t i) const { return (*blocks_[i >> kShift])[i & (kBlock - 1)]; }
    T &operator[](std::size_t i) { return own(i >> kShift)[i & (kBlock - 1)]; }
    const T &back() const { return (*this)[size_ - 1]; }
    T &back() { return (*this)[size_ - 1]; }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    void push_back(T value) {
        if ((size_ & (kBlock - 1)) == 0) {
            blocks_.push_back(std::make_shared<std::vector<T>>());
            blocks_.back()->reserve(kBlock);
        }
        own(blocks_.size() - 1).push_back(std::move(value));
        ++size_;
    }
    template <class... Args>
    T &emplace_back(Args &&...args) {
        push_back(T(std::forward<Args>(args)...));
        return back();
    }
    void reserve(std::size_t count) { blocks_.reserve((count + kBlock - 1) >> kShift); }
    void clear() {
        blocks_.clear();
        size_ = 0;
    }
    void assign(std::size_t count, const T &value) {
        clear();
        reserve(count);
        for (std::size_t i = 0; i < count; ++i) push_back(value);
    }

  private:
    // The block, copied first when another copy of the vector still holds it.
    std::vector<T> &own(std::size_t block) {
        std::shared_ptr<std::vector<T>> &held = blocks_[block];
        if (held.use_count() != 1) {
            held = std::make_shared<std::vector<T>>(*held);
        } else {
            // The last other holder let go (its release orders its reads before our writes).
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *held;
    }

    std::vector<std::shared_ptr<std::vector<T>>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace vantra::views
