// Step 6 of the call frame: no exception leaves the call. The library is written in C++ and its
// containers throw std::bad_alloc when memory runs out; its callers are C programs, which an
// exception would end. So the whole body of every exported call runs inside one of these:
//
//     ZKSTATUS ZKServerList(uint32_t mode, char *serverName) {
//         return ZKICallBoundary([&]() -> uint32_t {
//             SESSION *session = nullptr;
//             if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS)
//                 return status;
//             ...
//         });
//     }
//
// Running out of memory is reported through ZKError as ZKFAIL_OUT_OF_MEMORY, any other exception
// as ZKFAIL_PROGRAM, so the failure reaches the session like any other. A call that returns a
// count, length or pointer uses ZKIValueBoundary and returns 0 (null) after the report.
// _ZKInit, ZKTerm and the error calls record nothing of their own and use the Quiet forms.
// The unwinding must leave nothing half-done: an object is added to the session as the work's
// last step, and caller callbacks run inside the boundary (the header says they must not throw).
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "avzapi.h"

namespace zkboundary {

// Runs `work`; after an exception runs `failed` with the library status that stands for it.
template <class Work, class Failed>
auto run(Work &&work, Failed &&failed) noexcept -> decltype(work()) {
    try {
        return std::forward<Work>(work)();
    } catch (const std::bad_alloc &) {
        return failed(ZKFAIL_OUT_OF_MEMORY);
    } catch (...) {
        return failed(ZKFAIL_PROGRAM);
    }
}

template <class Result>
Result none() {
    if constexpr (!std::is_void_v<Result>) return Result{};
}

}  // namespace zkboundary

// A call that returns a status: the failure is reported through ZKError, which returns it.
template <class Work>
uint32_t ZKICallBoundary(Work &&work) noexcept {
    return zkboundary::run(std::forward<Work>(work),
                           [](uint32_t status) { return ZKError(status); });
}

// A call that returns a count, length or pointer (0 or null after a reported failure), or nothing.
template <class Work>
auto ZKIValueBoundary(Work &&work) noexcept -> decltype(work()) {
    return zkboundary::run(std::forward<Work>(work), [](uint32_t status) {
        ZKError(status);
        return zkboundary::none<decltype(work())>();
    });
}

// The calls that record no error of their own: the failure is only returned.
template <class Work>
uint32_t ZKIQuietBoundary(Work &&work) noexcept {
    return zkboundary::run(std::forward<Work>(work), [](uint32_t status) { return status; });
}

template <class Work>
auto ZKIQuietValueBoundary(Work &&work) noexcept -> decltype(work()) {
    return zkboundary::run(std::forward<Work>(work),
                           [](uint32_t) { return zkboundary::none<decltype(work())>(); });
}
