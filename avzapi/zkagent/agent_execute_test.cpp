// Running stored agents through ZKAgentExecute: the left-to-do runs of old-format agents, the
// platform's run of new-format agents, and deleted agents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantra/vattach.h"
#include "vantra/vfulltext.h"
#include "vantra/vidtable.h"
#include "zkagent/agent_object_item.h"
#include "zkagent/agent_run_test_support.h"
#include "zkagent/agent_test_fixture.h"
#include "zkprox/proxy.h"

namespace zkapi_test {
namespace {

class AgentExecuteTest : public AgentTest {
  protected:
    void SetUp() override {
        AgentTest::SetUp();
        for (const double amount : {1.0, 2.0, 3.0, 4.0}) documents_.push_back(addDocument(amount));
    }
    void TearDown() override {
        if (index_ != ZKNULLHANDLE) ZKIndexClose(index_);
        AgentTest::TearDown();
    }

    // A stored document whose "Amount" is `amount`, or the text "none" when it is negative.
    NOTEID addDocument(double amount) const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
        EXPECT_EQ(VSFItemSetText(note, "Form", "Order", 65535), VNOERROR);
        setAmount(note, amount);
        return store(note);
    }
    static void setAmount(VHANDLE note, double amount) {
        VSFItemDelete(note, "Amount", 6);
        if (amount < 0) {
            EXPECT_EQ(VSFItemSetText(note, "Amount", "none", 65535), VNOERROR);
        } else {
            // Items hold their values in canonical order.
            unsigned char stored[8];
            ZKIValueHostToCanon(ZKTYPE_NUMBER, &amount, sizeof stored, stored);
            EXPECT_EQ(VSFItemAppend(note, VITEM_SUMMARY, "Amount", 6, VTYPE_NUMBER, stored, 8),
                      VNOERROR);
        }
    }
    NOTEID store(VHANDLE note) const {
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }
    // Saves the note again with a new "Amount" (any note: documents and agents).
    void edit(NOTEID id, double amount = 9) const {
        VHANDLE note = 0;
        ASSERT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
        setAmount(note, amount);
        store(note);
    }

    struct Counts {
        uint32_t status;
        uint32_t processed;
        uint32_t changed;
        bool operator==(const Counts &) const = default;
    };
    Counts execute(NOTEID agent, ZKHANDLE index = ZKNULLHANDLE) const {
        Counts counts{};
        counts.status = ZKAgentExecute(handle_, agent, index, &counts.processed, &counts.changed);
        return counts;
    }

    NOTEID leftToDoAgent(const char *name, const char *formula) {
        ZKAGENT record = agentRecord(name, formula);
        record.search = ZKI_AGENT_SEARCH_LEFT_TO_DO;
        return create(record);
    }

    std::vector<NOTEID> documents_;
    ZKHANDLE index_ = ZKNULLHANDLE;
};

TEST_F(AgentExecuteTest, LeftToDoRunsTakeWhatChangedSinceTheLastRun) {
    const NOTEID agent = leftToDoAgent("Mark", R"(FIELD Seen := "1")");
    // The first run takes every document; what it saved itself is not taken again.
    EXPECT_EQ(execute(agent), (Counts{ZKSUCCESS, 4, 4}));
    EXPECT_EQ(execute(agent), (Counts{ZKSUCCESS, 0, 0}));
    edit(documents_[1]);
    EXPECT_EQ(execute(agent), (Counts{ZKSUCCESS, 1, 1}));
    // An edited agent runs over every document again.
    edit(agent);
    EXPECT_EQ(execute(agent), (Counts{ZKSUCCESS, 4, 4}));
    EXPECT_EQ(execute(agent), (Counts{ZKSUCCESS, 0, 0}));
}

TEST_F(AgentExecuteTest, FailedLeftToDoRunKeepsWhatItDidNotReach) {
    const NOTEID agent = leftToDoAgent("Double", R"(FIELD Seen := "1"; FIELD Twice := Amount * 2)");
    EXPECT_EQ(execute(agent), (Counts{ZKSUCCESS, 4, 4}));
    edit(documents_[0]);
    const NOTEID broken = addDocument(-1);  // its formula fails
    addDocument(5);                         // not reached after the failure
    const NOTEID deleted = addDocument(6);  // nor this one, deleted before the next run
    const Counts failed = execute(agent);
    EXPECT_NE(failed.status, ZKSUCCESS);
    EXPECT_EQ(failed.processed, 1u);
    EXPECT_EQ(failed.changed, 1u);
    // Once mended, the next run takes the broken document and the one it did not reach, not the
    // one it did; a document deleted meanwhile is passed over.
    edit(broken, 6);
    ASSERT_EQ(VSFNoteDelete(db_, deleted, 0), VNOERROR);
    EXPECT_EQ(execute(agent), (Counts{ZKSUCCESS, 2, 2}));
    EXPECT_EQ(execute(agent), (Counts{ZKSUCCESS, 0, 0}));
}

TEST_F(AgentExecuteTest, LeftToDoObjectTooShortForItsTableIsRefused) {
    const NOTEID agent = leftToDoAgent("Short", R"(FIELD Seen := "1")");
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, agent, 0, &note), VNOERROR);
    VOBJECTDESCRIPTOR object{};
    bool isObject = false;
    ASSERT_EQ(ZKIAgentReadObjectItem(note, ZKI_ITEM_LEFT_TO_DO, &object, &isObject), ZKSUCCESS);
    VSFNoteClose(note);
    ASSERT_TRUE(isObject);
    // The table is there, its trailer is not.
    ASSERT_EQ(VSFDbReallocObject(db_, object.objectId, VIDTABLE_HEADER_SIZE), VNOERROR);
    EXPECT_EQ(execute(agent), (Counts{ZKFAIL_BAD_FORMAT, 0, 0}));
}

TEST_F(AgentExecuteTest, NewFormatRunCountsWhatThePlatformProcessed) {
    ZKAGENT record = agentRecord("Stamp", R"(FIELD Seen := "1")");
    record.flags = ZKAGENTF_SEARCH_BAR;  // only the new format keeps it
    record.search = ZKI_AGENT_SEARCH_ALL;
    const NOTEID everything = create(record);
    EXPECT_EQ(execute(everything), (Counts{ZKSUCCESS, 4, 0}));

    // Selected documents come from an index, which it needs.
    std::strcpy(record.name, "Stamp selected");
    record.search = ZKI_AGENT_SEARCH_SELECTED;
    const NOTEID selected = create(record);
    EXPECT_EQ(execute(selected).status, ZKFAIL_INVALID_INDEX);
    ASSERT_EQ(ZKIndexOpen(handle_, &index_), ZKSUCCESS);
    EXPECT_EQ(execute(selected, index_).status, ZKFAIL_NO_VIEW);
    ASSERT_EQ(ZKIndexSearch(index_, "Amount > 2", 0, nullptr), ZKSUCCESS);
    EXPECT_EQ(execute(selected, index_), (Counts{ZKSUCCESS, 2, 0}));
}

// An old-format agent of a full-text query alone, made through the library, runs: the documents
// the query finds are selected into the index.
TEST_F(AgentExecuteTest, AQueryOnlyAgentRuns) {
    VFTINDEXSTATS stats{};
    ASSERT_EQ(FTIndex(db_, 0, nullptr, &stats), VNOERROR);
    ZKAGENT record = agentRecord("Orders", nullptr);
    record.query = const_cast<char *>("Order");
    record.search = ZKI_AGENT_SEARCH_ALL;
    record.formulaOperation = ZKI_AGENT_OP_SELECT;
    const NOTEID agent = create(record);
    ASSERT_NE(agent, 0u);
    ASSERT_EQ(ZKIndexOpen(handle_, &index_), ZKSUCCESS);
    EXPECT_EQ(execute(agent, index_), (Counts{ZKSUCCESS, 4, 4}));
}

TEST_F(AgentExecuteTest, DeletedAgentNoLongerRuns) {
    // The first run keeps the agent's spec; once the agent is deleted, the kept spec no longer
    // serves.
    ZKAGENT record = agentRecord("Erase", "@DeleteDocument");
    record.search = ZKI_AGENT_SEARCH_ALL;
    const NOTEID agent = create(record);
    ASSERT_EQ(execute(agent), (Counts{ZKSUCCESS, 4, 4}));
    addDocument(7);
    ASSERT_EQ(ZKAgentDelete(handle_, agent), ZKSUCCESS);
    EXPECT_EQ(execute(agent), (Counts{ZKFAIL_INVALID_AGENT, 0, 0}));
    EXPECT_EQ(documentIds(db_).size(), 1u);
}

}  // namespace
}  // namespace zkapi_test
