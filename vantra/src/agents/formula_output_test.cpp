// What formula agents print with @Print: kept in the run's output when it is redirected to
// memory, one line per entry, afresh for every run.
#include <gtest/gtest.h>

#include <string>

#include "agents/agent_test_support.h"

namespace vantra {
namespace {

using FormulaOutputTest = test::AgentTest;

// Runs each formula twice on the same unsaved note, so output carried over from the first run
// would show up as doubled text in the second comparison.
TEST_F(FormulaOutputTest, AFormulaAgentsPrintedTextIsTheRunsOutput) {
    struct Case {
        const char *formula;
        const char *subject;
        const char *output;
    };
    // In the third case the list of "0" and Report prints two lines and the second @Print adds a
    // third. The last case changes a field without printing, so its output is empty rather than an
    // error.
    const Case cases[] = {
        {R"(@Print(@If(Subject = ""; "1 no subject"; "0")))", "Report", "0\n"},
        {R"(@Print(@If(Subject = ""; "1 no subject"; "0")))", "", "1 no subject\n"},
        {R"(@Print("0" : Subject); @Print("done"))", "Report", "0\nReport\ndone\n"},
        {R"(FIELD Checked := "yes")", "Report", ""},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        // The running number gives each case's agent its own title, since all of them are created
        // in the same database.
        test::AgentRunner agent(db, createAgent({.title = "Printer " + std::to_string(++number),
                                                 .formula = c.formula,
                                                 .search = VAGENT_SEARCH_NONE}));
        ASSERT_EQ(agent.openStatus, VNOERROR);
        ASSERT_EQ(AgentRedirectStdout(agent.context, VAGENT_REDIRECT_MEMORY), VNOERROR);
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        test::appendText(note, "Subject", c.subject);
        // The agent works on this open note instead of searching, so the handle has to stay open
        // until both runs are over.
        ASSERT_EQ(AgentSetDocumentContext(agent.context, note), VNOERROR);
        ASSERT_EQ(agent.run(), VNOERROR);
        EXPECT_EQ(agent.output(), c.output);
        ASSERT_EQ(agent.run(), VNOERROR);
        EXPECT_EQ(agent.output(), c.output) << "each run starts its output afresh";
        VSFNoteClose(note);
    }
}

TEST_F(FormulaOutputTest, AnAgentOverItsSearchPrintsForEachDocument) {
    createDocument({{"Subject", "first"}});
    createDocument({{"Subject", "second"}});
    test::AgentRunner agent(db, createAgent({.formula = "@Print(Subject)"}));
    ASSERT_EQ(AgentRedirectStdout(agent.context, VAGENT_REDIRECT_MEMORY), VNOERROR);
    ASSERT_EQ(agent.run(), VNOERROR);
    const std::string output = agent.output();
    EXPECT_NE(output.find("first\n"), std::string::npos) << output;
    EXPECT_NE(output.find("second\n"), std::string::npos) << output;
    // The order of the documents is left open. The two finds and the total of 6 + 7 = 13
    // characters together prove that each line was printed once and nothing else was.
    EXPECT_EQ(output.size(), std::string("first\nsecond\n").size());
}

TEST_F(FormulaOutputTest, PrintingWithoutARedirectedOutputOrOutsideARunGoesNowhere) {
    createDocument({{"Subject", "first"}});
    test::AgentRunner agent(db, createAgent({.formula = R"(@Print("0"); FIELD Seen := "yes")"}));
    EXPECT_EQ(agent.run(), VNOERROR);
    // Without redirection there is no text to fetch, so the helper's answer is the error status in
    // angle brackets, while the run itself still succeeded.
    EXPECT_EQ(agent.output(), "<" + std::to_string(VERR_AGENT_NOT_REDIRECTED) + ">");

    // A caller's own formula has no run output: @Print is true and the formula goes on.
    const std::vector<uint8_t> formula = compile(R"(@If(@Print("x"); "printed"; "refused"))");
    VHANDLE compute = VNULLHANDLE;
    // Started directly, this compute handle never gets the output procedure that runFormulaAgent
    // attaches.
    ASSERT_EQ(VSFComputeStart(0, formula.data(), &compute), VNOERROR);
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    VHANDLE result = VNULLHANDLE;
    uint16_t length = 0;
    ASSERT_EQ(VSFComputeEvaluate(compute, note, &result, &length, nullptr, nullptr, nullptr),
              VNOERROR);
    const auto *value = static_cast<const char *>(OSLockObject(result));
    // Two bytes precede the text in the result and are counted in its length, so "printed" comes
    // back with length 9.
    EXPECT_EQ(std::string(value + 2, length - 2), "printed");
    OSUnlockObject(result);
    // The result block belongs to the caller, who unlocks it before freeing it.
    OSMemFree(result);
    VSFNoteClose(note);
    VSFComputeStop(compute);
}

}  // namespace
}  // namespace vantra
