// The one exception boundary of libvantra. The platform is written in C++ and its containers throw
// std::bad_alloc when memory runs out; its callers are C programs, which an exception would end.
// So the whole body of every exported call runs inside one of these:
//
//     extern "C" VSTATUS VSFDbOpen(const char *path, VHANDLE *db) {
//         return vantra::callBoundary([&]() -> VSTATUS { ... });
//     }
//
//     extern "C" uint16_t ListGetNumEntries(const void *list, VBOOL prefixed) {
//         return vantra::valueBoundary([&]() -> uint16_t { ... });
//     }
//
// A call that returns a status gives VERR_MEMORY when memory ran out and VERR_PROGRAM for any
// other exception; a call that returns a count, flag, handle or pointer gives 0 (or nothing).
// Whatever the body changes must be undone by the unwinding: a handle is registered only as the
// work's last step, a write transaction rolls back in its destructor, locks are scoped.
// Callbacks of the caller run inside the boundary; the headers say they must not throw.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "vantra/vstatus.h"

namespace vantra {

namespace detail {

// Runs `work`; after an exception runs `failed` with true for an allocation failure.
template <class Work, class Failed>
auto runGuarded(Work &&work, Failed &&failed) noexcept -> decltype(work()) {
    try {
        return std::forward<Work>(work)();
    } catch (const std::bad_alloc &) {
        return failed(true);
    } catch (...) {
        return failed(false);
    }
}

}  // namespace detail

// The boundary of a call that returns a platform status.
template <class Work>
VSTATUS callBoundary(Work &&work) noexcept {
    return detail::runGuarded(std::forward<Work>(work), [](bool outOfMemory) -> VSTATUS {
        return outOfMemory ? VERR_MEMORY : VERR_PROGRAM;
    });
}

// The boundary of a call that returns a value (0, false or null after a failure) or nothing.
template <class Work>
auto valueBoundary(Work &&work) noexcept -> decltype(work()) {
    using Result = decltype(work());
    return detail::runGuarded(std::forward<Work>(work), [](bool) -> Result {
        if constexpr (!std::is_void_v<Result>) return Result{};
    });
}

}  // namespace vantra
