// A lock for state held for the length of one short call (an open note's). Taking and releasing
// it when nobody else wants it is one atomic instruction each, inline, where a std::mutex is a
// library call each way; a thread that finds it held sleeps on the lock word (the system's futex)
// until the holder lets go, so waiting costs no processor time. It meets the standard Lockable
// requirements: std::lock_guard, std::unique_lock and std::scoped_lock take it.
//
// On Windows the sleep is the system's own wait on an address: the C++ library's wait there falls
// back to a shared table of condition variables that can miss a wake-up between a waiter's check
// and its sleep, and a waiter then sleeps for good.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantra {

#if defined(_WIN32)
// Sleeps while `word` holds `value` (or until woken); wakes one sleeper on `word`.
void waitOnWord(std::atomic<uint32_t> &word, uint32_t value);
void wakeOneOnWord(std::atomic<uint32_t> &word);
#else
inline void waitOnWord(std::atomic<uint32_t> &word, uint32_t value) {
    word.wait(value, std::memory_order_relaxed);
}
inline void wakeOneOnWord(std::atomic<uint32_t> &word) {
    word.notify_one();
}
#endif

class ShortLock {
  public:
    ShortLock() = default;
    ShortLock(const ShortLock &) = delete;
    ShortLock &operator=(const ShortLock &) = delete;

    void lock() {
        uint32_t expected = kFree;
        if (!word_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire))
            lockContended();
    }

    bool try_lock() {
        uint32_t expected = kFree;
        return word_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire);
    }

    void unlock() {
        if (word_.exchange(kFree, std::memory_order_release) == kWaitedFor) wakeOneOnWord(word_);
    }

  private:
    // The word says the lock is waited for, so the holder wakes a sleeper when it lets go; a
    // thread that takes it this way keeps that mark (at worst one needless wake-up).
    void lockContended() {
        while (word_.exchange(kWaitedFor, std::memory_order_acquire) != kFree)
            waitOnWord(word_, kWaitedFor);
    }

    static constexpr uint32_t kFree = 0, kHeld = 1, kWaitedFor = 2;
    std::atomic<uint32_t> word_{kFree};
};

}  // namespace vantra
