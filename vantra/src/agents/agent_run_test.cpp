// Formula agents: over the documents of their search or a selection, over a document context in
// memory, with each action, and the run data they leave.
#include <gtest/gtest.h>

#include "agents/agent_test_support.h"

namespace vantra {
namespace {

// Starts each test with the same three documents, two orders and a memo, all with Status "new";
// the counts expected below build on these.
class FormulaAgentTest : public test::AgentTest {
  protected:
    // The base class comes first because it opens `db`, into which the documents are stored.
    void SetUp() override {
        AgentTest::SetUp();
        order1 = createDocument({{"Form", "Order"}, {"Status", "new"}});
        memo = createDocument({{"Form", "Memo"}, {"Status", "new"}});
        order2 = createDocument({{"Form", "Order"}, {"Status", "new"}});
    }

    // Matches the two orders and not the memo. The assignment is evaluated for the memo too; the
    // selection decides what is kept.
    static constexpr const char *kCloseOrders = R"(SELECT Form = "Order"; FIELD Status := "done")";
    NOTEID order1 = 0, memo = 0, order2 = 0;
};

TEST_F(FormulaAgentTest, ModifiesAndStoresTheSelectedDocumentsAndWritesTheRunData) {
    test::AgentRunner agent(db, createAgent({.formula = kCloseOrders}));
    ASSERT_EQ(agent.openStatus, VNOERROR);
    ASSERT_EQ(agent.run(), VNOERROR);

    EXPECT_EQ(storedText(order1, "Status"), "done");
    EXPECT_EQ(storedText(order2, "Status"), "done");
    EXPECT_EQ(storedText(memo, "Status"), "new") << "assigned in memory, not selected: not stored";

    // Header {0, 1, 0}, one zero entry, then 48 bytes of run data.
    const std::vector<uint8_t> bytes = runInfoBytes();
    // Header and entry take 16 bytes together, hence the base of 16 in the offsets used throughout
    // these tests.
    ASSERT_EQ(bytes.size(), 8u + 8u + 48u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16),
              (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Within the run data the start time fills bytes 0 to 7, so the processed count is at 8, the
    // modified count at 12 and the status at 16.
    EXPECT_EQ(u32At(bytes, 16 + 8), 3u) << "documents processed: the third word";
    EXPECT_EQ(u32At(bytes, 16 + 12), 2u) << "documents modified";
    EXPECT_EQ(u32At(bytes, 16 + 16), 0u) << "status";
    EXPECT_NE(u32At(bytes, 16) | u32At(bytes, 20), 0u) << "start time";

    // The same bytes through ODSReadMemory, as a reader of the run data takes them.
    const void *cursor = bytes.data() + 16;
    VAGENTRUNDATA data{};
    ASSERT_EQ(ODSReadMemory(&cursor, ODS_AGENTRUNDATA, &data, 1), VNOERROR);
    EXPECT_EQ(data.documentsProcessed, 3u);

    // A second run overwrites the run data in place.
    ASSERT_EQ(agent.run(), VNOERROR);
    const std::vector<uint8_t> again = runInfoBytes();
    // Data appended by the second run instead would make the object 64 + 48 = 112 bytes.
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(u32At(again, 16 + 8), 3u);
    EXPECT_EQ(u32At(again, 16 + 12), 2u) << "an assignment stores the document again";
}

// Each document fails a different test: order1 matches the formula but is not in the table, memo
// is in the table but does not match. Only order2 passes both. The processed count is 2, for
// order2 and memo, as the missing note is not counted.
TEST_F(FormulaAgentTest, ASelectionTableRestrictsTheDocuments) {
    test::AgentRunner agent(db, createAgent({.formula = kCloseOrders}));
    VHANDLE selection = VNULLHANDLE;
    ASSERT_EQ(IDCreateTable(4, &selection), VNOERROR);
    IDInsert(selection, order2, nullptr);
    IDInsert(selection, memo, nullptr);
    IDInsert(selection, 0x7FFF0000u, nullptr);  // no such note: passed over
    EXPECT_EQ(agent.run(selection), VNOERROR);
    IDDestroyTable(selection);

    EXPECT_EQ(storedText(order1, "Status"), "new");
    EXPECT_EQ(storedText(order2, "Status"), "done");
    EXPECT_EQ(u32At(runInfoBytes(), 16 + 8), 2u);
}

TEST_F(FormulaAgentTest, RunsOnAnUnsavedDocumentContextInMemoryOnly) {
    test::AgentRunner agent(db, createAgent({.formula = R"(FIELD Reply := "Re: " + Subject)"}));
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    test::appendText(note, "Subject", "Budget");
    // From here the run works on this one note in place of a search, so the processed count below
    // is 1.
    ASSERT_EQ(AgentSetDocumentContext(agent.context, note), VNOERROR);

    EXPECT_EQ(agent.run(), VNOERROR);
    EXPECT_EQ(test::textOf(note, "Reply"), "Re: Budget");
    // Starts at 1 so that the 0 expected next must have come from the call.
    NOTEID id = 1;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    EXPECT_EQ(id, 0u) << "the caller stores the note, not the agent";
    EXPECT_EQ(documentCount(), 3u);
    EXPECT_EQ(storedText(order1, "Reply"), "<none>") << "the search is not run";
    EXPECT_EQ(u32At(runInfoBytes(), 16 + 8), 1u);
    VSFNoteClose(note);

    // A context note closed before the run is refused, not read.
    EXPECT_EQ(agent.run(), VERR_INVALID_HANDLE);
}

TEST_F(FormulaAgentTest, SelectAndCreateActionsLeaveTheDocumentsAsTheyWere) {
    {
        // The scope closes this agent and its context before the second agent is created.
        test::AgentRunner agent(db, createAgent({.title = "Pick",
                                                 .formula = kCloseOrders,
                                                 .actionFlags = VAGENT_FORMULA_SELECT}));
        ASSERT_EQ(agent.run(), VNOERROR);
        VHANDLE selected = VNULLHANDLE;
        ASSERT_EQ(AgentQuerySelectedDocuments(agent.context, &selected), VNOERROR);
        std::vector<NOTEID> ids;
        NOTEID id = 0;
        for (VBOOL more = IDScan(selected, VTRUE, &id); more; more = IDScan(selected, VFALSE, &id))
            ids.push_back(id);
        // The query returned a copy of the context's table, so the test has to destroy it.
        IDDestroyTable(selected);
        EXPECT_EQ(ids, (std::vector<NOTEID>{order1, order2}));
        EXPECT_EQ(storedText(order1, "Status"), "new");
    }
    {
        test::AgentRunner agent(db, createAgent({.title = "Copy",
                                                 .formula = kCloseOrders,
                                                 .actionFlags = VAGENT_FORMULA_CREATE}));
        ASSERT_EQ(agent.run(), VNOERROR);
        // The 3 documents of the fixture plus one for each of the 2 matching orders; the memo
        // yields none.
        EXPECT_EQ(documentCount(), 5u) << "one new document per changed one";
        EXPECT_EQ(storedText(order1, "Status"), "new");
        EXPECT_EQ(storedText(order2, "Status"), "new");
    }
}

TEST_F(FormulaAgentTest, DeleteDocumentDeletesTheSelectedDocuments) {
    test::AgentRunner agent(db,
                            createAgent({.formula = R"(SELECT Form = "Memo"; @DeleteDocument)"}));
    ASSERT_EQ(agent.run(), VNOERROR);
    EXPECT_EQ(storedText(memo, "Form"), "<gone>");
    // The 3 documents of the fixture less the memo.
    EXPECT_EQ(documentCount(), 2u);
}

// Follows the starting time from run to run. Run 1 has none, takes all 3 documents and stores them
// as "seen". Run 2 finds those 3 stores, but "seen" no longer matches, so it stores nothing. Run 3
// therefore finds 0, and run 4 finds just the document added before it.
TEST_F(FormulaAgentTest, AModifiedSinceSearchTakesOnlyWhatWasStoredSinceThePreviousRun) {
    test::AgentRunner agent(
        db, createAgent({.formula = R"(SELECT Status = "new"; FIELD Status := "seen")",
                         .search = VAGENT_SEARCH_MODIFIED}));
    const auto processed = [&] { return u32At(runInfoBytes(), 16 + 8); };
    ASSERT_EQ(agent.run(), VNOERROR);
    EXPECT_EQ(processed(), 3u) << "the first run takes every document";
    ASSERT_EQ(agent.run(), VNOERROR);
    EXPECT_EQ(processed(), 3u) << "the documents the first run stored";
    ASSERT_EQ(agent.run(), VNOERROR);
    EXPECT_EQ(processed(), 0u);
    const NOTEID added = createDocument({{"Status", "new"}});
    ASSERT_EQ(agent.run(), VNOERROR);
    EXPECT_EQ(processed(), 1u);
    EXPECT_EQ(storedText(added, "Status"), "seen");
}

TEST_F(FormulaAgentTest, FailuresEndTheRunAndAreRecorded) {
    // A formula error value on the first document: the run stops there.
    test::AgentRunner failing(db, createAgent({.formula = R"(FIELD Total := Status * 2)"}));
    // Status holds the text "new", which cannot be multiplied, so evaluation fails on the first
    // document.
    EXPECT_EQ(failing.run(), VERR_FORMULA_EVALUATION);
    // Has to be read before the next `createAgent`, which points `runInfoObject` at the new
    // agent's object.
    const std::vector<uint8_t> bytes = runInfoBytes();
    EXPECT_EQ(u32At(bytes, 16 + 16), VERR_FORMULA_EVALUATION);
    EXPECT_EQ(storedText(order1, "Total"), "<none>");

    // Searches of selected documents need a selection.
    test::AgentRunner selected(
        db, createAgent({.formula = kCloseOrders, .search = VAGENT_SEARCH_SELECTED}));
    // `run()` without an argument passes a null selection.
    EXPECT_EQ(selected.run(), VERR_AGENT_NO_SELECTION);
    EXPECT_EQ(storedText(order1, "Status"), "new");

    // A selection that is no ID table (a block shorter than a table's header) is refused.
    VHANDLE block = VNULLHANDLE;
    ASSERT_EQ(OSMemAlloc(0, 4, &block), VNOERROR);
    // The same context accepts another run after the failed one because `runAgent` reaches
    // `endRun` on failure too; otherwise this would report a busy agent.
    EXPECT_EQ(selected.run(block), VERR_IDTABLE_BAD);
    OSMemFree(block);
}

// With no run-information item `runAgent` neither reads nor writes run data, so only the stored
// documents are checked here.
TEST_F(FormulaAgentTest, TheOlderLayoutRunsItsFormulaAndKeepsNoRunData) {
    test::AgentRunner agent(
        db, createAgent({.formula = kCloseOrders, .runInfo = false, .olderLayout = true}));
    ASSERT_EQ(agent.openStatus, VNOERROR);
    ASSERT_EQ(agent.run(), VNOERROR);
    EXPECT_EQ(storedText(order1, "Status"), "done");
    EXPECT_EQ(storedText(memo, "Status"), "new");
}

// The `Agent` constructor passes the formula through `selectingEveryDocument`, so all 3 documents
// count as modified although the statement yields 0.
TEST_F(FormulaAgentTest, WithoutSelectAFormulaActsOnEveryDocumentWhateverItsResult) {
    // The result of the last statement is the number 0, which would not select in a search.
    test::AgentRunner agent(db, createAgent({.formula = R"(FIELD Count := 0)"}));
    ASSERT_EQ(agent.run(), VNOERROR);
    EXPECT_EQ(storedText(memo, "Count").size(), 8u) << "a stored number";
    EXPECT_EQ(u32At(runInfoBytes(), 16 + 12), 3u);
}

}  // namespace
}  // namespace vantra
