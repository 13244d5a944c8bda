// Running library calls under allocation failure, and an open database to run them on: shared by
// the library's allocation-failure tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>

#include "avzapi.h"
#include "testsupport/alloc_failure.h"
#include "vantra/vdb.h"
#include "vantra/vstatus.h"
#include "zksess/library_fixture.h"

namespace zkapi_test {

inline constexpr archivon_test::AllocationFailure kFailureModes[] = {
    archivon_test::AllocationFailure::Transient, archivon_test::AllocationFailure::Persistent};

// A status a call may give when an allocation inside it fails: success (the failure was
// recovered from) or running out of memory, the library's or the platform's passed through.
inline ::testing::Matcher<uint32_t> acceptedUnderFailure() {
    return ::testing::AnyOf(uint32_t{ZKSUCCESS}, uint32_t{ZKFAIL_OUT_OF_MEMORY},
                            uint32_t{VERR_MEMORY});
}

inline ZKSTATUS recordedError() {
    ZKSTATUS recorded = 0;
    ZKErrorFetch(&recorded, nullptr, nullptr);
    return recorded;
}

// Runs `call` under every allocation failure of `mode`, with failures armed around it alone, and
// hands `check` its result, the status ZKErrorFetch reports and the run's number n. Gives the
// number of runs in which an allocation failed.
template <class Call, class Check>
std::size_t runUnderEveryFailure(archivon_test::AllocationFailure mode, Call call, Check check) {
    return archivon_test::forEachAllocationFailure(mode, [&](std::size_t n) {
        uint32_t result;
        {
            archivon_test::ArmedAllocations armed;
            result = call();
        }
        const ZKSTATUS recorded = recordedError();
        EXPECT_THAT(recorded, acceptedUnderFailure()) << "allocation " << n;
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        check(result, recorded);
    });
}

// For a call that gives a status: it must be one acceptedUnderFailure() and what ZKErrorFetch
// reports. `after` gets the status with failures disarmed, to check what the run left and to undo
// what it did.
template <class Call, class After>
std::size_t underEveryFailure(archivon_test::AllocationFailure mode, Call call, After after) {
    return runUnderEveryFailure(mode, call, [&](uint32_t status, ZKSTATUS recorded) {
        EXPECT_EQ(status, recorded);
        after(status);
    });
}

template <class Call>
std::size_t underEveryFailure(archivon_test::AllocationFailure mode, Call call) {
    return underEveryFailure(mode, call, [](uint32_t) {});
}

// For a call that gives a value: 0 after a failure, which it reports. `after` gets the value and
// the recorded status.
template <class Call, class After>
std::size_t valueUnderEveryFailure(archivon_test::AllocationFailure mode, Call call, After after) {
    return runUnderEveryFailure(mode, call, [&](uint32_t value, ZKSTATUS recorded) {
        if (recorded != ZKSUCCESS) {
            EXPECT_EQ(value, 0u);
        }
        after(value, recorded);
    });
}

// The library started, with a new database "docs.vsf" open (documents bound loosely, so that a
// test needs no forms).
class OpenDatabaseTest : public LibraryTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
        ASSERT_EQ(VSFDbCreate("docs.vsf", 0, VFALSE), VNOERROR);
        ASSERT_EQ(ZKDatabaseOpen(nullptr, "docs.vsf", 0, &db_), ZKSUCCESS);
        uint32_t off = 0;
        ASSERT_EQ(ZKDatabaseSetProperty(db_, ZKDATABASE_STRICT_BIND, &off), ZKSUCCESS);
    }
    void TearDown() override {
        if (db_ != ZKNULLHANDLE) ZKDatabaseClose(db_, 0);
        ZKTerm(0);
        LibraryTest::TearDown();
    }
    // Closes the database: what it held is freed.
    void closeDatabase() {
        ASSERT_EQ(ZKDatabaseClose(db_, 0), ZKSUCCESS);
        db_ = ZKNULLHANDLE;
    }
    ZKHANDLE db_ = ZKNULLHANDLE;
};

}  // namespace zkapi_test
