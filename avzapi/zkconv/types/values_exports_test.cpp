#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "avzapi.h"

namespace {

// Callers bind the value calls and the default format by their plain names.
const char *const kValueExports[] = {
    "ZKTextListGetCount",
    "ZKTextListGetLength",
    "ZKTextListFetch",
    "ZKTextListGetPointer",
    "ZKNumberListGetCount",
    "ZKNumberListGetLength",
    "ZKNumberListFetch",
    "ZKNumberListGetPointer",
    "ZKDatetimeListGetCount",
    "ZKDatetimeListGetLength",
    "ZKDatetimeListFetch",
    "ZKDatetimeListGetPointer",
    "ZKDatetimeGetCurrent",
    "ZKDatetimeCreate",
    "ZKDatetimeConstant",
    "ZKDatetimeGetProperty",
    "ZKDatetimeFetch",
    "ZKDatetimeCompare",
    "ZKDatetimeGetDiff",
    "ZKDatetimeAdjust",
    "ZKGetFormat",
    "ZKSetFormat",
    "ZKFORMAT_DEFAULT",
};

TEST(ValueExports, LibraryExportsTheValueCallsAndTheDefaultFormat) {
    void *library = dlopen(AVZAPI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : kValueExports) EXPECT_NE(dlsym(library, name), nullptr) << name;

    const auto *format = static_cast<const ZKFORMAT *>(dlsym(library, "ZKFORMAT_DEFAULT"));
    ASSERT_NE(format, nullptr);
    const ZKFORMAT expected = ZKFORMATDEFAULT;
    EXPECT_EQ(std::memcmp(format, &expected, sizeof expected), 0);
    dlclose(library);
}

}  // namespace
