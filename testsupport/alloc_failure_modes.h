// The two modes a parameterised allocation-failure test runs in, named in its tests' names:
//   INSTANTIATE_TEST_SUITE_P(Modes, SomeTest, allocationFailureModes(), allocationFailureName);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testsupport/alloc_failure.h"

namespace archivon_test {

inline auto allocationFailureModes() {
    return ::testing::Values(AllocationFailure::Transient, AllocationFailure::Persistent);
}

inline std::string allocationFailureName(const ::testing::TestParamInfo<AllocationFailure> &mode) {
    return mode.param == AllocationFailure::Transient ? "Transient" : "Persistent";
}

}  // namespace archivon_test
