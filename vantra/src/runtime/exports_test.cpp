// libvantra exports exactly the calls and data its public headers declare, and every one of its
// calls runs inside the exception boundary.
#include <gtest/gtest.h>

#include "testsupport/exported_names.h"

namespace {

TEST(Exports, LibraryExportsExactlyThePublicNames) {
    const auto exported = archivon_test::exportedSymbols(VANTRA_LIBRARY_PATH);
    const auto declared = archivon_test::declaredPublicNames(VANTRA_INCLUDE_DIR, "VANTRA_API");
    ASSERT_FALSE(declared.empty());
    for (const std::string &name : declared)
        EXPECT_TRUE(exported.count(name)) << name << " is declared but not exported";
    for (const std::string &name : exported)
        EXPECT_TRUE(declared.count(name)) << name << " is exported but in no public header";
}

TEST(Exports, EveryPublicCallRunsInsideTheExceptionBoundary) {
    const auto calls = archivon_test::declaredPublicCalls(VANTRA_INCLUDE_DIR, "VANTRA_API");
    ASSERT_FALSE(calls.empty());
    for (const std::string &call : archivon_test::callsOutsideTheBoundary(VANTRA_SOURCE_DIR, calls))
        ADD_FAILURE() << call << " does not run its body inside vantra::callBoundary or "
                      << "vantra::valueBoundary (runtime/call_boundary.h)";
}

}  // namespace
