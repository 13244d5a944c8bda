// Documents and their items under allocation failure: each run returns success or an
// out-of-memory status, leaves no handle or memory block behind, and the library goes on working.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "avzapi.h"
#include "oomtests/oom_calls.h"
#include "testsupport/alloc_failure.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace zkapi_test {
namespace {

using archivon_test::AllocationFailure;
using archivon_test::ArmedAllocations;
using archivon_test::forEachAllocationFailure;
using ::testing::AnyOf;

using DocumentAllocationTest = OpenDatabaseTest;

// Creating a document with items, reading them and closing it discarded: whatever allocation
// fails, no document stays open and no memory block is left.
TEST_F(DocumentAllocationTest, CreateWriteReadAndClose) {
    const uint32_t live = OSMemLiveHandles();
    for (const AllocationFailure mode :
         {AllocationFailure::Transient, AllocationFailure::Persistent}) {
        const std::size_t failed = forEachAllocationFailure(mode, [&](std::size_t n) {
            ZKHANDLE document = ZKNULLHANDLE;
            uint32_t status;
            {
                ArmedAllocations armed;
                status = ZKDocumentCreate(db_, 0, &document);
                const double number = 12.5;
                if (status == ZKSUCCESS)
                    status = ZKItemPut(document, "Amount", 0, 8, ZKTYPE_NUMBER, &number, 0);
                if (status == ZKSUCCESS)
                    status = ZKItemAppendTextList(document, "Tags", "red", 0, 1);
                char text[64];
                uint32_t wanted = ZKTYPE_TEXT;
                if (status == ZKSUCCESS)
                    status = ZKItemFetch(document, "Amount", nullptr, nullptr, &wanted, text);
                const void *pointer = nullptr;
                if (status == ZKSUCCESS)
                    status =
                        ZKItemGetPointer(document, "Tags", nullptr, nullptr, &wanted, &pointer);
                ZKITEM item{};
                if (status == ZKSUCCESS) status = ZKItemList(document, ZKLIST_FIRST, 1, &item);
                if (status == ZKSUCCESS)
                    status = ZKDocumentExecute(document, "Amount * 2", nullptr);
            }
            EXPECT_THAT(status, AnyOf(ZKSUCCESS, ZKFAIL_OUT_OF_MEMORY, uint32_t{VERR_MEMORY}))
                << "allocation " << n;
            if (document != ZKNULLHANDLE) {
                EXPECT_EQ(ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES), ZKSUCCESS);
            }
        });
        EXPECT_GT(failed, 0u);
    }
    ZKHANDLE document = ZKNULLHANDLE;
    ASSERT_EQ(ZKDocumentCreate(db_, 0, &document), ZKSUCCESS);
    EXPECT_EQ(ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES), ZKSUCCESS);
    // The formula compiled last goes with the database record.
    closeDatabase();
    EXPECT_EQ(OSMemLiveHandles(), live);
}

}  // namespace
}  // namespace zkapi_test
