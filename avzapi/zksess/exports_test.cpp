// libavzapi exports exactly the calls and data its public headers declare (callers bind _ZKInit,
// the ZK calls, the default records and pgSessPool by name), and every one of its calls runs
// inside the exception boundary.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include "vantra/src/os/windows_api.h"
#else
#include <dlfcn.h>
#endif

#include "testsupport/exported_names.h"

namespace {

TEST(Exports, LibraryExportsExactlyThePublicNames) {
    const auto exported = archivon_test::exportedSymbols(AVZAPI_LIBRARY_PATH);
    const auto declared = archivon_test::declaredPublicNames(AVZAPI_INCLUDE_DIR, "ZKAPI_EXPORT");
    for (const char *name : {"_ZKInit", "ZKTerm", "ZKError", "pgSessPool"})
        EXPECT_TRUE(declared.count(name)) << name;
    for (const std::string &name : declared)
        EXPECT_TRUE(exported.count(name)) << name << " is declared but not exported";
    for (const std::string &name : exported)
        EXPECT_TRUE(declared.count(name)) << name << " is exported but in no public header";
}

TEST(Exports, EveryPublicCallRunsInsideTheExceptionBoundary) {
    const auto calls = archivon_test::declaredPublicCalls(AVZAPI_INCLUDE_DIR, "ZKAPI_EXPORT");
    ASSERT_FALSE(calls.empty());
    for (const std::string &call : archivon_test::callsOutsideTheBoundary(AVZAPI_SOURCE_DIR, calls))
        ADD_FAILURE() << call << " does not run its body inside ZKICallBoundary or its value and "
                      << "quiet forms (zksess/call_boundary.h)";
}

#if defined(_WIN32)
// A caller that loads the DLL finds each call and datum by its name there.
TEST(Exports, CallsAreFoundInTheLibraryItself) {
    HMODULE library = ::LoadLibraryA(AVZAPI_LIBRARY_PATH);
    ASSERT_NE(library, nullptr) << ::GetLastError();
    for (const char *name : {"_ZKInit", "ZKTerm", "ZKErrorFetch", "pgSessPool"}) {
        EXPECT_NE(reinterpret_cast<void *>(::GetProcAddress(library, name)), nullptr) << name;
    }
    ::FreeLibrary(library);
}
#else
TEST(Exports, CallsAreFoundInTheLibraryItself) {
    void *library = dlopen(AVZAPI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : {"_ZKInit", "ZKTerm", "ZKErrorFetch", "pgSessPool"}) {
        Dl_info info{};
        void *address = dlsym(library, name);
        ASSERT_NE(address, nullptr) << name;
        ASSERT_NE(dladdr(address, &info), 0) << name;
        EXPECT_STREQ(info.dli_sname, name);
    }
    dlclose(library);
}
#endif

}  // namespace
