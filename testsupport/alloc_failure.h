// Failing the n-th allocation, for the allocation-failure test binaries. Every C++ allocation
// (operator new) and every malloc, calloc and realloc of the code linked into such a binary is
// counted while a trial is armed; the chosen one fails, once (transient) or together with every
// later one (persistent). Linked only into the *_oom_tests binaries, whose link wraps the C
// allocation calls; the ordinary tests keep the sanitizer's own allocator checks.
#pragma once

#include <cstddef>
#include <functional>

namespace archivon_test {

enum class AllocationFailure { Transient, Persistent };

// Runs `trial` for n = 1, 2, ... with the n-th allocation inside it failing, until a run in which
// no allocation failed (the trial needed fewer than n). `trial` receives n and runs the calls
// under test with failures armed only around them (see ArmedAllocations). Returns the number of
// runs in which an allocation failed.
std::size_t forEachAllocationFailure(AllocationFailure mode,
                                     const std::function<void(std::size_t n)> &trial);

// Arms the failure chosen by forEachAllocationFailure for the lifetime of the object, so that
// the test's own work around the calls under test is never failed.
class ArmedAllocations {
  public:
    ArmedAllocations();
    ~ArmedAllocations();
    ArmedAllocations(const ArmedAllocations &) = delete;
    ArmedAllocations &operator=(const ArmedAllocations &) = delete;
};

// True when the current run has failed an allocation so far.
bool allocationFailed();

}  // namespace archivon_test
