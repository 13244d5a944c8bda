#include <gtest/gtest.h>

#if defined(_WIN32)
#include "vantra/src/os/windows_api.h"
#else
#include <dlfcn.h>
#endif

#include <cstring>

#include "avzapi.h"

namespace {

// Callers bind the default format by its plain name (the whole-library export test checks that
// every public name is exported); what they find there is the default.
TEST(ValueExports, LibraryExportsTheDefaultFormatWithItsValues) {
#if defined(_WIN32)
    HMODULE library = ::LoadLibraryA(AVZAPI_LIBRARY_PATH);
    ASSERT_NE(library, nullptr) << ::GetLastError();
    const auto *format =
        reinterpret_cast<const ZKFORMAT *>(::GetProcAddress(library, "ZKFORMAT_DEFAULT"));
#else
    void *library = dlopen(AVZAPI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto *format = static_cast<const ZKFORMAT *>(dlsym(library, "ZKFORMAT_DEFAULT"));
#endif
    ASSERT_NE(format, nullptr);
    const ZKFORMAT expected = ZKFORMATDEFAULT;
    EXPECT_EQ(std::memcmp(format, &expected, sizeof expected), 0);
#if defined(_WIN32)
    ::FreeLibrary(library);
#else
    dlclose(library);
#endif
}

}  // namespace
