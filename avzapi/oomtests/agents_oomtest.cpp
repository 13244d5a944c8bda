// The agent calls under allocation failure: each run returns success or an out-of-memory status,
// leaves no half-made agent, handle or memory block behind, and the library goes on working.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "avzapi.h"
#include "oomtests/oom_calls.h"
#include "testsupport/alloc_failure.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "zksess/library_fixture.h"

namespace zkapi_test {
namespace {

using archivon_test::AllocationFailure;
using archivon_test::ArmedAllocations;
using archivon_test::forEachAllocationFailure;
using ::testing::AnyOf;

class AgentAllocationTest : public OpenDatabaseTest {
  protected:
    void SetUp() override {
        OpenDatabaseTest::SetUp();
        if (HasFatalFailure()) return;
        uint32_t on = 1;
        ASSERT_EQ(ZKDatabaseSetProperty(db_, ZKDATABASE_FETCH_DESIGN_FORMULA, &on), ZKSUCCESS);
    }
    // Deletes the agent of that name when there is one.
    void remove(const char *name) {
        if (const uint32_t id = ZKAgentLocateByName(db_, name); id != 0) {
            EXPECT_EQ(ZKAgentDelete(db_, id), ZKSUCCESS) << name;
        }
    }
};

// Creating, listing, describing, copying, running and deleting an agent: whatever allocation
// fails, no agent is left half made and no memory block is left.
TEST_F(AgentAllocationTest, CreateListFetchCopyRunAndDelete) {
    const uint32_t live = OSMemLiveHandles();
    for (const AllocationFailure mode :
         {AllocationFailure::Transient, AllocationFailure::Persistent}) {
        const std::size_t failed = forEachAllocationFailure(mode, [&](std::size_t n) {
            uint32_t status;
            const char *step = "create";
            {
                ArmedAllocations armed;
                ZKAGENT agent = ZKAGENT_DEFAULT;
                std::strcpy(agent.name, "Oom");
                agent.codeText = const_cast<char *>("FIELD Seen := 1");
                agent.query = const_cast<char *>("budget");
                agent.search = 6;  // with a left-to-do object
                uint32_t id = 0;
                status = ZKAgentCreate(db_, &agent, &id);
                ZKAGENTSUMMARY entry{};
                if (status == ZKSUCCESS)
                    step = "list", status = ZKAgentList(db_, ZKLIST_FIRST, &entry);
                ZKAGENT read{};
                if (status == ZKSUCCESS) step = "fetch", status = ZKAgentFetch(db_, id, &read);
                uint32_t copy = 0;
                if (status == ZKSUCCESS)
                    step = "copy", status = ZKAgentCopy(db_, id, db_, "Oom Copy", &copy);
                if (status == ZKSUCCESS) {
                    step = "run";
                    // Running answers as far as the run is built; only memory may fail it here.
                    const uint32_t ran = ZKAgentExecute(db_, id, 0, nullptr, nullptr);
                    if (ran == ZKFAIL_OUT_OF_MEMORY || ran == VERR_MEMORY) status = ran;
                }
                if (status == ZKSUCCESS && ZKAgentLocateByName(db_, "Oom Copy") == 0) {
                    ZKErrorFetch(&status, nullptr, nullptr);
                }
            }
            EXPECT_THAT(status, AnyOf(ZKSUCCESS, ZKFAIL_OUT_OF_MEMORY, uint32_t{VERR_MEMORY}))
                << step << " at allocation " << n;
            remove("Oom");
            remove("Oom Copy");
        });
        EXPECT_GT(failed, 0u);
    }
    ZKAGENTSUMMARY entry{};
    EXPECT_EQ(ZKAgentList(db_, ZKLIST_FIRST, &entry), ZKFAIL_END_OF_DATA);
    ASSERT_EQ(ZKDatabaseClose(db_, 0), ZKSUCCESS);
    db_ = ZKNULLHANDLE;
    EXPECT_EQ(OSMemLiveHandles(), live);
}

}  // namespace
}  // namespace zkapi_test
