#include "testsupport/alloc_failure.h"

#if defined(_WIN32)
#include <malloc.h>
#endif

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local bool g_armed = false;     // only the thread that runs the trial is failed
std::atomic<std::size_t> g_failAt{0};  // 0: nothing fails
std::atomic<std::size_t> g_count{0};
std::atomic<bool> g_failed{false};
std::atomic<bool> g_persistent{false};

// Counts one allocation; true when it must fail.
bool failNow() {
    if (!g_armed) return false;
    const std::size_t failAt = g_failAt.load(std::memory_order_relaxed);
    if (failAt == 0) return false;
    const std::size_t n = ++g_count;
    if (n == failAt || (n > failAt && g_persistent.load(std::memory_order_relaxed))) {
        g_failed = true;
        return true;
    }
    return false;
}

void *allocateOrThrow(std::size_t size) {
    if (void *block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}

void *allocateAligned(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    if (failNow()) return nullptr;
    const std::size_t rounded = (size + align - 1) / align * align;
#if defined(_WIN32)
    // The C library of Windows has no aligned_alloc; its aligned blocks are freed apart.
    return ::_aligned_malloc(rounded != 0 ? rounded : align, align);
#else
    return std::aligned_alloc(align, rounded != 0 ? rounded : align);
#endif
}

void freeAligned(void *block) {
#if defined(_WIN32)
    ::_aligned_free(block);
#else
    std::free(block);
#endif
}

}  // namespace

// The C allocation calls of the code linked into the binary come here (-Wl,--wrap=...).
extern "C" {
void *__real_malloc(std::size_t size);
void *__real_calloc(std::size_t count, std::size_t size);
void *__real_realloc(void *block, std::size_t size);

void *__wrap_malloc(std::size_t size) {
    return failNow() ? nullptr : __real_malloc(size);
}
void *__wrap_calloc(std::size_t count, std::size_t size) {
    return failNow() ? nullptr : __real_calloc(count, size);
}
void *__wrap_realloc(void *block, std::size_t size) {
    return failNow() ? nullptr : __real_realloc(block, size);
}
}

// Every form of operator new goes through malloc above, so it is counted once; operator delete
// frees what malloc gave.
void *operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void *operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void *operator new(std::size_t size, std::align_val_t alignment) {
    if (void *block = allocateAligned(size, alignment)) return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
    if (void *block = allocateAligned(size, alignment)) return block;
    throw std::bad_alloc();
}
void operator delete(void *block) noexcept {
    std::free(block);
}
void operator delete[](void *block) noexcept {
    std::free(block);
}
void operator delete(void *block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void *block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void *block, const std::nothrow_t &) noexcept {
    std::free(block);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept {
    std::free(block);
}
void operator delete(void *block, std::align_val_t) noexcept {
    freeAligned(block);
}
void operator delete[](void *block, std::align_val_t) noexcept {
    freeAligned(block);
}
void operator delete(void *block, std::size_t, std::align_val_t) noexcept {
    freeAligned(block);
}
void operator delete[](void *block, std::size_t, std::align_val_t) noexcept {
    freeAligned(block);
}

namespace archivon_test {

ArmedAllocations::ArmedAllocations() {
    g_armed = true;
}
ArmedAllocations::~ArmedAllocations() {
    g_armed = false;
}

bool allocationFailed() {
    return g_failed;
}

std::size_t forEachAllocationFailure(AllocationFailure mode,
                                     const std::function<void(std::size_t n)> &trial) {
    g_persistent = mode == AllocationFailure::Persistent;
    std::size_t failedRuns = 0;
    for (std::size_t n = 1;; ++n) {
        g_count = 0;
        g_failed = false;
        g_failAt = n;
        trial(n);
        g_failAt = 0;
        if (!g_failed) break;
        ++failedRuns;
    }
    return failedRuns;
}

}  // namespace archivon_test
