/*
 * Runs old-format agents through _ZKIAgentRunR3Macro over a small sample database and checks the
 * status, the two counts, and what the documents and the index hold afterwards. A test builds a
 * TestAgentSpec, prepares the index that the agent's search or select operation needs, and passes
 * both through run(). The runs inside one test share the database, so documents that one run
 * deletes, marks or creates are there for the next, and the expected counts depend on the order of
 * the runs.
 */
#include "zkagent/agent_run_old.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vantra/vfulltext.h"
#include "vantra/vidtable.h"
#include "zkagent/agent_run_test_support.h"
#include "zkindex/index_search.h"
#include "zkindex/index_test_fixture.h"

namespace zkapi_test {
namespace {

// Passed as the spec's formulaOperation, so they must equal the ZKI_AGENT_OP_ values the run
// compares with.
constexpr int32_t kModify = 1, kSelect = 2, kCreate = 3;

class OldFormatRunTest : public IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        // The expected counts rest on these samples: five orders and one memo, six documents in
        // all.
        orders_ = addSearchSamples(&memo_);
    }

    // Looked up again on each call because index_ changes when a test opens another index; a
    // pointer taken before that belongs to the old handle.
    INDEX *indexRecord() const { return ZKIIndexFind(currentSession(), index_); }

    // An empty index, which a select agent fills.
    INDEX *emptyIndex() {
        if (index_ != ZKNULLHANDLE) ZKIndexClose(index_);
        // Cleared before the open, so that a failed open does not leave the closed handle behind.
        index_ = ZKNULLHANDLE;
        EXPECT_EQ(ZKIndexOpen(handle_, &index_), ZKSUCCESS);
        return indexRecord();
    }

    struct Outcome {
        uint32_t status;
        uint32_t processed;
        uint32_t changed;
    };
    Outcome run(TestAgentSpec &agent, INDEX *index) {
        Outcome outcome{};
        outcome.status = _ZKIAgentRunR3Macro(currentSession(), database_, agent.spec(), index,
                                             &outcome.processed, &outcome.changed);
        return outcome;
    }

    // Tells a document that cannot be opened, "(gone)", from one that lacks the item, which gives
    // an empty string because the buffer starts zeroed.
    std::string text(NOTEID id, const char *item) const {
        VHANDLE note = 0;
        if (VSFNoteOpen(db_, id, 0, &note) != VNOERROR) return "(gone)";
        char buffer[256] = {};
        VSFItemGetText(note, item, buffer, sizeof buffer);
        VSFNoteClose(note);
        return buffer;
    }

    std::vector<NOTEID> indexIds() const {
        std::vector<NOTEID> ids;
        NOTEID id = 0;
        while (ZKIndexNavigate(index_, ZKNAV_NEXT, 0, &id, nullptr) == ZKSUCCESS) ids.push_back(id);
        // Sorted so that the order inside the index does not matter; the lists compared with it
        // must be ascending too.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::vector<NOTEID> orders_;
    NOTEID memo_ = 0;
};

TEST_F(OldFormatRunTest, EachSearchCollectsItsDocuments) {
    struct Case {
        int32_t search;
        // kNone passes a null index, kView an index on the orders view, and kWest an index without
        // a view that holds only the note ids a search found.
        enum { kNone, kView, kWest } index;
        uint32_t status;
        uint32_t documents;
    };
    // Search 4 prefers the note-id list (two documents with kWest) and falls back to the view
    // (five with kView). Search 3 ignores the list, so kWest fails there like a null index.
    const Case cases[] = {
        {1, Case::kNone, ZKSUCCESS, 6},      {2, Case::kNone, ZKSUCCESS, 6},
        {3, Case::kView, ZKSUCCESS, 5},      {3, Case::kNone, ZKFAIL_NO_VIEW, 0},
        {3, Case::kWest, ZKFAIL_NO_VIEW, 0}, {4, Case::kWest, ZKSUCCESS, 2},
        {4, Case::kView, ZKSUCCESS, 5},      {4, Case::kNone, ZKFAIL_NO_VIEW, 0},
        {5, Case::kView, ZKSUCCESS, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search);
        INDEX *index = nullptr;
        if (c.index == Case::kView) {
            openOrders(1);
            index = indexRecord();
        } else if (c.index == Case::kWest) {
            index = emptyIndex();
            ASSERT_EQ(ZKIndexSearch(index_, "Region = \"West\"", 0, nullptr), ZKSUCCESS);
        }
        // Cases with the same search share a field. The second run of search 4 meets two documents
        // already marked by the first and still counts five as changed, since assigning the same
        // value again counts as a modification.
        const std::string field = "Seen" + std::to_string(c.search);
        TestAgentSpec agent(c.search, kModify, ("FIELD " + field + " := \"1\"").c_str());
        const Outcome outcome = run(agent, index);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.processed, c.documents);
        EXPECT_EQ(outcome.changed, c.documents);
    }
    // The view holds no memo; the selected documents are the two of the West.
    EXPECT_EQ(text(memo_, "Seen3"), "");
    EXPECT_EQ(text(orders_[0], "Seen3"), "1");
    EXPECT_EQ(text(orders_[0], "Seen1"), "1");
    EXPECT_EQ(text(memo_, "Seen2"), "1");
}

TEST_F(OldFormatRunTest, OperationsDeleteSaveOrSelect) {
    // Delete: only the document the formula asks to delete.
    TestAgentSpec remove(1, kModify, R"(@If(Region = "North"; @DeleteDocument; ""))");
    Outcome outcome = run(remove, nullptr);
    EXPECT_EQ(outcome.status, ZKSUCCESS);
    EXPECT_EQ(outcome.processed, 6u);
    EXPECT_EQ(outcome.changed, 1u);
    EXPECT_EQ(text(orders_[4], "Region"), "(gone)");

    // Select: the matching documents become the index's content, and need an index.
    TestAgentSpec select(1, kSelect, R"(SELECT Region = "East")");
    outcome = run(select, nullptr);
    EXPECT_EQ(outcome.status, ZKFAIL_INVALID_INDEX);
    // The missing index is found before anything is collected, so no document is counted.
    EXPECT_EQ(outcome.processed, 0u);
    openOrders(1);
    outcome = run(select, indexRecord());
    EXPECT_EQ(outcome.status, ZKSUCCESS);
    // Five, not six: the run above deleted orders_[4].
    EXPECT_EQ(outcome.processed, 5u);
    EXPECT_EQ(outcome.changed, 3u);
    // The run clears the index before it selects, so the three matches replace the view's content
    // instead of adding to it.
    EXPECT_EQ(ZKIndexGetCount(index_), 3u);
    EXPECT_EQ(indexIds(), (std::vector<NOTEID>{orders_[0], orders_[1], memo_}));

    // Create: a new document for each one changed, the documents read stay as they were.
    const std::vector<NOTEID> before = documentIds(db_);
    TestAgentSpec create(3, kCreate, R"(FIELD Copy := "yes")");
    openOrders(1);
    outcome = run(create, indexRecord());
    EXPECT_EQ(outcome.status, ZKSUCCESS);
    // The view had five orders and lost the deleted one, which leaves four to copy.
    EXPECT_EQ(outcome.processed, 4u);
    EXPECT_EQ(outcome.changed, 4u);
    const std::vector<NOTEID> after = documentIds(db_);
    ASSERT_EQ(after.size(), before.size() + 4);
    // The run gives the opened note a new OID and a zero id before the update, so the changed
    // field goes to a new note and the one read keeps its content.
    for (const NOTEID id : before) EXPECT_EQ(text(id, "Copy"), "");
    for (const NOTEID id : after) {
        if (std::find(before.begin(), before.end(), id) == before.end()) {
            EXPECT_EQ(text(id, "Copy"), "yes");
        }
    }
}

TEST_F(OldFormatRunTest, QueryNarrowsTheDocuments) {
    VFTINDEXSTATS stats{};
    // The query runs go through FTSearch, so the full-text index is built before the first of
    // them.
    ASSERT_EQ(FTIndex(db_, 0, nullptr, &stats), VNOERROR);
    // A query without a formula selects what it finds.
    TestAgentSpec query(1, kSelect, nullptr, "apples");
    Outcome outcome = run(query, emptyIndex());
    EXPECT_EQ(outcome.status, ZKSUCCESS);
    // Without a formula the run opens no document and takes each hit as a match, so both counts
    // equal the hits.
    EXPECT_EQ(outcome.processed, 3u);
    EXPECT_EQ(outcome.changed, 3u);
    EXPECT_EQ(indexIds(), (std::vector<NOTEID>{orders_[0], orders_[3], memo_}));

    // With a formula, only the documents found are evaluated; a query that finds nothing leaves
    // nothing to do.
    TestAgentSpec both(3, kModify, R"(FIELD Fruit := "1")", "pears");
    openOrders(1);
    outcome = run(both, indexRecord());
    EXPECT_EQ(outcome.status, ZKSUCCESS);
    EXPECT_EQ(outcome.processed, 1u);
    EXPECT_EQ(text(orders_[0], "Fruit"), "1");
    TestAgentSpec nothing(1, kModify, R"(FIELD Fruit := "1")", "bananas");
    outcome = run(nothing, nullptr);
    EXPECT_EQ(outcome.status, ZKSUCCESS);
    EXPECT_EQ(outcome.processed, 0u);
}

TEST_F(OldFormatRunTest, ConflictsAreCountedButNeverSaved) {
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, orders_[1], 0, &note), VNOERROR);
    // The run tests only whether the item exists, so its value plays no part.
    ASSERT_EQ(VSFItemSetText(note, "$Conflict", "", 65535), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    TestAgentSpec mark(1, kModify, R"(FIELD Marked := "1")");
    const Outcome outcome = run(mark, nullptr);
    EXPECT_EQ(outcome.status, ZKSUCCESS);
    EXPECT_EQ(outcome.processed, 6u);
    // The conflict is evaluated and counted as processed, but save() returns success before it
    // raises the changed count: 6 processed, 5 changed.
    EXPECT_EQ(outcome.changed, 5u);
    EXPECT_EQ(text(orders_[1], "Marked"), "");
    EXPECT_EQ(text(orders_[2], "Marked"), "1");

    // An agent with neither formula nor query does nothing.
    TestAgentSpec empty(1, kModify, nullptr);
    const Outcome none = run(empty, nullptr);
    EXPECT_EQ(none.status, ZKSUCCESS);
    EXPECT_EQ(none.processed, 0u);
}

}  // namespace
}  // namespace zkapi_test
