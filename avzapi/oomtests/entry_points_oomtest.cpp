// The library's calls under allocation failure: for every n, the n-th allocation inside the call
// fails (once, or from then on). Each run must return success, ZKFAIL_OUT_OF_MEMORY or the
// platform's VERR_MEMORY passed through (recorded as the session's last error, like any failure),
// leave nothing behind (the sanitizer build checks the heap at exit) and leave the library usable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "avzapi.h"
#include "oomtests/oom_calls.h"
#include "testsupport/alloc_failure.h"
#include "testsupport/alloc_failure_modes.h"
#include "testsupport/temp_dir.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "zksess/library_fixture.h"

namespace zkapi_test {
namespace {

using archivon_test::AllocationFailure;
using archivon_test::ArmedAllocations;
using archivon_test::forEachAllocationFailure;
using ::testing::AnyOf;

class AllocationFailureTest : public LibraryTest,
                              public ::testing::WithParamInterface<AllocationFailure> {};

TEST_P(AllocationFailureTest, InitialisingAndEndingTheLibrary) {
    const std::size_t failed = forEachAllocationFailure(GetParam(), [&](std::size_t n) {
        uint32_t status;
        {
            ArmedAllocations armed;
            status = _ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr);
        }
        // The platform's own out-of-memory status passes through unchanged.
        EXPECT_THAT(status, AnyOf(ZKSUCCESS, ZKFAIL_OUT_OF_MEMORY, uint32_t{VERR_MEMORY}))
            << "allocation " << n;
        if (status == ZKSUCCESS) {
            EXPECT_EQ(ZKTerm(0), ZKSUCCESS);
        } else {
            EXPECT_EQ(pgSessPool, nullptr) << "allocation " << n;  // nothing half made
        }
    });
    EXPECT_GT(failed, 0u);
    ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
    EXPECT_EQ(ZKTerm(0), ZKSUCCESS);
}

TEST_P(AllocationFailureTest, SettingsAndServers) {
    std::filesystem::create_directories(settings_.path() + "/two");
    archivon_test::writeFile(settings_.path() + "/VANTRA.INI",
                             "Directory=" + settings_.path() + "\nServer.Server Two/Org=two\n");
    ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
    const uint32_t live = OSMemLiveHandles();
    EXPECT_GT(underEveryFailure(
                  GetParam(),
                  [] { return ZKSetEnvironmentString("OomProbe", "value", ZKSETENVF_CREATE); }),
              0u);
    char server[ZKMAXLEN_SERVER_NAME];
    EXPECT_GT(underEveryFailure(GetParam(), [&] { return ZKServerList(ZKLIST_FIRST, server); }),
              0u);
    char value[64] = "";
    EXPECT_EQ(ZKGetEnvironmentString("OomProbe", sizeof value, value), ZKSUCCESS);
    EXPECT_STREQ(value, "value");
    EXPECT_EQ(ZKTerm(0), ZKSUCCESS);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_P(AllocationFailureTest, ConvertingValues) {
    ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
    const uint32_t live = OSMemLiveHandles();
    const double number = 1234.5;
    const char list[] = "alpha, beta; gamma";
    char out[256];
    uint32_t length = 0;
    underEveryFailure(GetParam(), [&] {
        uint32_t status = ZKConvert(ZKTYPE_NUMBER, 8, &number, ZKTYPE_TEXT, 0, out, &length);
        if (status == ZKSUCCESS)
            status = ZKConvert(ZKTYPE_TEXT, static_cast<uint32_t>(std::strlen(list)), list,
                               ZKTYPE_TEXT_LIST, sizeof out, out, &length);
        return status;
    });
    EXPECT_EQ(ZKTerm(0), ZKSUCCESS);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationFailureTest, archivon_test::allocationFailureModes(),
                         archivon_test::allocationFailureName);

}  // namespace
}  // namespace zkapi_test
