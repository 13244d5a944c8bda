#include "testsupport/alloc_failure.h"

#if defined(_WIN32)
#include <malloc.h>

#include <cstring>
#include <iterator>

#include "vantra/src/os/windows_api.h"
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

#if defined(_WIN32)
// On Windows a DLL takes malloc from the C library and operator new from the C++ runtime DLL,
// which the replacements above never see. The platform DLL's import slots of those calls are
// pointed at the counting forms here, so a call made inside the DLL is counted and failed like one
// made in the program.
namespace {

using PlainNew = void *(*)(std::size_t);
using NothrowNew = void *(*)(std::size_t, const std::nothrow_t &) noexcept;

struct CountedImport {
    const char *name;  // as the DLL imports it (C, or C++ mangled for either size_t)
    const void *replacement;
};

// Points every import of a listed name in `module` at its replacement; how many were pointed.
int redirectAllocationImports(HMODULE module, const CountedImport *imports, std::size_t count) {
    auto *base = reinterpret_cast<unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return 0;
    int redirected = 0;
    for (auto *entry =
             reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
        const DWORD namesAt =
            entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + namesAt);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto *byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            for (std::size_t i = 0; i < count; ++i) {
                if (std::strcmp(reinterpret_cast<const char *>(byName->Name), imports[i].name) != 0)
                    continue;
                DWORD old = 0;
                ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                 &old);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(imports[i].replacement);
                ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
                ++redirected;
            }
        }
    }
    return redirected;
}

// Makes the platform's DLL count its allocations here, once, when the program uses the DLL rather
// than linking the platform's objects.
void countAllocationsOfLoadedLibraries() {
    static const bool done = [] {
        const auto plainNew = static_cast<PlainNew>(&::operator new);
        const auto plainNewArray = static_cast<PlainNew>(&::operator new[]);
        const auto nothrowNew = static_cast<NothrowNew>(&::operator new);
        const auto nothrowNewArray = static_cast<NothrowNew>(&::operator new[]);
        const CountedImport imports[] = {
            {"malloc", reinterpret_cast<const void *>(&__wrap_malloc)},
            {"calloc", reinterpret_cast<const void *>(&__wrap_calloc)},
            {"realloc", reinterpret_cast<const void *>(&__wrap_realloc)},
            // operator new and new[], plain and nothrow, with a 64-bit and a 32-bit size_t
            {"_Znwy", reinterpret_cast<const void *>(plainNew)},
            {"_Znay", reinterpret_cast<const void *>(plainNewArray)},
            {"_ZnwyRKSt9nothrow_t", reinterpret_cast<const void *>(nothrowNew)},
            {"_ZnayRKSt9nothrow_t", reinterpret_cast<const void *>(nothrowNewArray)},
            {"_Znwj", reinterpret_cast<const void *>(plainNew)},
            {"_Znaj", reinterpret_cast<const void *>(plainNewArray)},
            {"_ZnwjRKSt9nothrow_t", reinterpret_cast<const void *>(nothrowNew)},
            {"_ZnajRKSt9nothrow_t", reinterpret_cast<const void *>(nothrowNewArray)},
        };
        for (const char *library : {"libvantra.dll", "libavzapi.dll"}) {
            if (HMODULE module = ::GetModuleHandleA(library))
                redirectAllocationImports(module, imports, std::size(imports));
        }
        return true;
    }();
    (void)done;
}

}  // namespace
#endif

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
#if defined(_WIN32)
    countAllocationsOfLoadedLibraries();
#endif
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
