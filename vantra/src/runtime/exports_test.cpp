// libvantra exports exactly the calls and data its public headers declare.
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

}  // namespace
