#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "avzapi.h"

namespace {

// Callers bind the default format by its plain name (the whole-library export test checks that
// every public name is exported); what they find there is the default.
TEST(ValueExports, LibraryExportsTheDefaultFormatWithItsValues) {
    void *library = dlopen(AVZAPI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto *format = static_cast<const ZKFORMAT *>(dlsym(library, "ZKFORMAT_DEFAULT"));
    ASSERT_NE(format, nullptr);
    const ZKFORMAT expected = ZKFORMATDEFAULT;
    EXPECT_EQ(std::memcmp(format, &expected, sizeof expected), 0);
    dlclose(library);
}

}  // namespace
