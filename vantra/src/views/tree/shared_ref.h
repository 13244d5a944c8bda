// Objects shared by immutable reference between index snapshots: a count in the object itself
// (one word, no separate control block) and a pointer that holds one count.
//
// An object is changed only while one reference alone holds it (Ref::unique) by the thread that
// holds that reference; once shared it is read-only, so a reader holding an older snapshot sees
// it unchanged. Counts are atomic: snapshots are released on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace vantra::views::tree {

class Shared {
  public:
    Shared() = default;
    // A copy is a new object: nobody holds it yet.
    Shared(const Shared &) {}
    Shared &operator=(const Shared &) { return *this; }

  protected:
    ~Shared() = default;

  private:
    template <class T>
    friend class Ref;
    mutable std::atomic<uint32_t> refs_{0};
};

// The default way a shared object goes when its last reference lets go; a family of objects
// with a kind field of its own overloads it (found by argument-dependent lookup).
template <class T>
void destroyShared(const T *object) {
    delete object;
}

template <class T>
class Ref {
  public:
    Ref() = default;
    explicit Ref(T *object) : p_(object) { retain(); }
    Ref(const Ref &other) : p_(other.p_) { retain(); }
    Ref(Ref &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U>
    Ref(const Ref<U> &other) : p_(other.get()) {  // NOLINT(google-explicit-constructor)
        retain();
    }
    ~Ref() { reset(); }
    Ref &operator=(const Ref &other) {
        Ref copy(other);
        std::swap(p_, copy.p_);
        return *this;
    }
    Ref &operator=(Ref &&other) noexcept {
        Ref taken(std::move(other));
        std::swap(p_, taken.p_);
        return *this;
    }

    void reset() {
        if (p_ == nullptr) return;
        T *object = std::exchange(p_, nullptr);
        if (object->refs_.fetch_sub(1, std::memory_order_release) == 1) {
            // Every other holder's reads come before the object goes.
            std::atomic_thread_fence(std::memory_order_acquire);
            destroyShared(object);
        }
    }

    T *get() const { return p_; }
    T &operator*() const { return *p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // True when this reference alone holds the object: the holder may change it in place.
    bool unique() const { return p_ != nullptr && p_->refs_.load(std::memory_order_acquire) == 1; }

  private:
    void retain() {
        if (p_ != nullptr) p_->refs_.fetch_add(1, std::memory_order_relaxed);
    }
    T *p_ = nullptr;
};

template <class T, class... Args>
Ref<T> makeRef(Args &&...args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace vantra::views::tree
