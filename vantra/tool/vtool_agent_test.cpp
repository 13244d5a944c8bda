// vtool formula and agent, run as a user runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agents/agent_test_support.h"
#include "kmbcs/kmbcs.h"
#include "runtime/runtime_test_support.h"

namespace vantra::test {
namespace {

// Runs the tool's formula and agent commands and checks the exit code, the printed text and what
// the database holds afterwards. Documents and agents are put in with the base fixture's helpers
// and items are read back with storedText, so a change counts here when the stored note shows it,
// not when the tool says so. Each run gets the same ini, and later steps build on what earlier
// ones stored. Exit code 1 stands for work that failed, 2 for a command line with an argument too
// few.
class VtoolAgent : public AgentTest {
  protected:
    ProcessResult run(const std::vector<std::string> &args) { return runVtool(ini, args); }
};

TEST_F(VtoolAgent, FormulasEvaluateOnADocumentOrOnNone) {
    // The helper is given KMBCS, while the output below is compared with plain literals, so a
    // missing conversion on the way out would show at the Ö.
    const NOTEID id = createDocument({{"Subject", toKmbcs("Öl")}});
    const std::string note = std::to_string(id);
    EXPECT_EQ(run({"formula", "@Text(6 * 7) + \" Öl\""}).out, "\"42 Öl\"\n");
    EXPECT_EQ(run({"formula", "agents.vsf", note, "Subject + \"kanne\""}).out, "\"Ölkanne\"\n");
    // Subject holds one value, so @Elements gives 1; the JSON carries that number as a string.
    EXPECT_EQ(run({"formula", "agents.vsf", note, "@Elements(Subject)", "--json"}).out,
              "{\"result\":\"1\",\"type\":768,\"matches\":true,\"modified\":false,"
              "\"deleted\":false}\n");

    // Field changes are stored only when asked.
    EXPECT_EQ(run({"formula", "agents.vsf", note, "FIELD Subject := \"Wasser\"; 1"}).exitCode, 0);
    EXPECT_EQ(storedText(id, "Subject"), toKmbcs("Öl"));
    EXPECT_EQ(
        run({"formula", "agents.vsf", note, "FIELD Subject := \"Wasser\"; 1", "--save"}).exitCode,
        0);
    EXPECT_EQ(storedText(id, "Subject"), "Wasser");

    // The formula ends where an operand must follow, so the message has to give a position in it.
    const ProcessResult bad = run({"formula", "1 +"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("line 1, column"), std::string::npos) << bad.err;
    // A database and one more argument leave either the note or the formula out.
    EXPECT_EQ(run({"formula", "agents.vsf", "1"}).exitCode, 2);
}

TEST_F(VtoolAgent, AgentsAreListedRunAndShowTheirLastRun) {
    const NOTEID first = createDocument({{"Subject", "a"}});
    createDocument({{"Subject", "b"}});
    AgentDesign mark;
    mark.title = "Markieren|Mark";
    mark.formula = "FIELD Status := \"done\"";
    createAgent(mark);
    EXPECT_NE(run({"agent", "list", "agents.vsf"}).out.find("formula  all       Markieren | Mark"),
              std::string::npos);
    EXPECT_NE(run({"agent", "show", "agents.vsf", "mark"}).out.find("last run   (none yet)\n"),
              std::string::npos);

    // Two documents exist and the agent would take both; --only narrows the run to the first,
    // hence 1 processed.
    const ProcessResult ran =
        run({"agent", "run", "agents.vsf", "MARK", "--only", std::to_string(first)});
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.out, "ran MARK: 1 processed, 1 modified\n");
    EXPECT_EQ(storedText(first, "Status"), "done");
    // Another process reads these counts, so they come from the database. It asks by the other
    // half of the title.
    const ProcessResult shown = run({"agent", "show", "agents.vsf", "Markieren", "--json"});
    EXPECT_NE(shown.out.find("\"documentsProcessed\":1,\"documentsModified\":1,\"status\":0"),
              std::string::npos)
        << shown.out;
    EXPECT_EQ(run({"agent", "run", "agents.vsf", "Nobody"}).exitCode, 1);
}

// A run that fails part-way names the document it failed on and says what it had changed.
TEST_F(VtoolAgent, AFailedRunNamesItsDocumentAndWhatItChanged) {
    const NOTEID first = createDocument({{"Subject", "a"}});
    const NOTEID second = createDocument({{"Subject", "b"}});
    // Four assignments join ten copies of t, so 10 characters grow to 100, 1000, 10000 and then
    // 100000. The document with Subject "a" gets an empty Big and can be saved.
    AgentDesign grow;
    grow.title = "Grow";
    // The second document gets an item larger than a note may hold: its save fails.
    grow.formula =
        "t := \"xxxxxxxxxx\"; t := t + t + t + t + t + t + t + t + t + t; "
        "t := t + t + t + t + t + t + t + t + t + t; t := t + t + t + t + t + t + t + t + t + t; "
        "t := t + t + t + t + t + t + t + t + t + t; "
        "FIELD Status := \"done\"; FIELD Big := @If(Subject = \"b\"; t; \"\")";
    createAgent(grow);
    const ProcessResult ran = run({"agent", "run", "agents.vsf", "Grow"});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.err.find("the run on document " + std::to_string(second)), std::string::npos)
        << ran.err;
    // The first document was saved before the second failed, and its change is not taken back.
    EXPECT_NE(ran.err.find("processed 1 document(s) and changed 1"), std::string::npos) << ran.err;
    EXPECT_EQ(storedText(first, "Status"), "done");
}

}  // namespace
}  // namespace vantra::test
