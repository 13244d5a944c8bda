// vtool view, run as a user runs it, over the "Orders" view of the view-index fixture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/runtime_test_support.h"
#include "vantra/vfulltext.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

// Takes the database, the settings file and the note ids from the fixture; each test then starts
// the tool itself and checks its exit status and output.
class VtoolView : public OrdersViewTest {
  protected:
    ProcessResult run(const std::vector<std::string> &args) { return runVtool(ini, args); }
    // The start of an entry line after its position: level, note id and kind.
    std::string line(unsigned level, const char *document, const char *kind) {
        // Uses the same format as the tool's entry line, so a change of the layout there has to be
        // made here too.
        char text[64];
        std::snprintf(text, sizeof text, "level %u  0x%08X  %-8s", level,
                      static_cast<unsigned>(ids[document]), kind);
        return text;
    }
};

TEST_F(VtoolView, ListsEveryEntryWithItsPositionKindAndValues) {
    const ProcessResult listed = run({"view", "orders.vsf", "orders"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::string &out = listed.out;
    // The position is padded to 12 characters and followed by a space, so "3.2.1" has eight spaces
    // behind it. The newline at the end proves that no further value follows the 10.
    EXPECT_NE(
        out.find("3.2.1        " + line(2, "Alpha", "document") + "  North | Oslo | Alpha | 10\n"),
        std::string::npos)
        << out;
    // Each reply lies one level below its parent and so has one more number in its position.
    EXPECT_NE(out.find("3.2.1.1      " + line(3, "reply", "response")), std::string::npos);
    EXPECT_NE(out.find("3.2.1.1.1    " + line(4, "reply2", "response")), std::string::npos);
    EXPECT_NE(out.find("3            level 0  0x"), std::string::npos);
    EXPECT_NE(out.find("category  North"), std::string::npos);
    EXPECT_NE(out.find("total"), std::string::npos);
    // The 62 ends the last entry, directly before the count line; the 24 includes categories,
    // responses and the total, not just documents.
    EXPECT_NE(out.find("62\n24 entries\n"), std::string::npos) << out;
    char memo[16];
    std::snprintf(memo, sizeof memo, "0x%08X", static_cast<unsigned>(ids["memo"]));
    EXPECT_EQ(out.find(memo), std::string::npos);  // not selected
}

// A view that keeps summary items of its own ("$Conflict", "$REF"), as the library's views do,
// shows its declared columns only, under a head that names them.
TEST_F(VtoolView, ShowsTheDeclaredColumnsUnderTheirTitles) {
    TestView own;
    own.title = "Plain";
    own.viewFlags = VVIEW_SHOW_CONFLICTS | VVIEW_NO_HIERARCHY;
    // The first column has a title of its own, "Thema"; the second has none, so the head falls
    // back to its formula, "Amount".
    own.columns = {{"Subject", kColSorted, 0, kDataText, "Thema"}, {"Amount", 0, 0, kDataNumber}};
    createViewNote(db, own);
    const ProcessResult listed = run({"view", "orders.vsf", "Plain"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')),
              "POSITION     LEVEL    NOTE        KIND      Thema | Amount");
    EXPECT_NE(listed.out.find("document  Alpha | 10\n"), std::string::npos) << listed.out;
    // A value shown after the Amount column would put a separator behind the 10.
    EXPECT_EQ(listed.out.find("10 | "), std::string::npos) << listed.out;
    const ProcessResult json = run({"view", "orders.vsf", "Plain", "--json"});
    // The number stays a JSON number, without quotes, and the view's own items are absent here as
    // well.
    EXPECT_NE(json.out.find("\"values\":[\"Alpha\",10]"), std::string::npos) << json.out;
}

TEST_F(VtoolView, FindsByKey) {
    ProcessResult found = run({"view", "orders.vsf", "Orders", "--key", "North", "Oslo", "beta"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    // The count line comes straight before the first entry, so one string checks both the count
    // and the place the search found.
    EXPECT_NE(found.out.find("1 matching entry\n3.2.2        " + line(2, "beta", "document")),
              std::string::npos)
        << found.out;
    // Without --case-blind a key must match in case, so the same document is not found until the
    // option is added.
    EXPECT_EQ(run({"view", "orders.vsf", "Orders", "--key", "north", "oslo", "BETA"}).exitCode, 1);
    found = run({"view", "orders.vsf", "Orders", "--key", "north", "oslo", "BETA", "--case-blind"});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    const ProcessResult none = run({"view", "orders.vsf", "Orders", "--key", "Nowhere"});
    EXPECT_EQ(none.exitCode, 1);
    // The message is expected on standard output, although the exit status is 1.
    EXPECT_EQ(none.out, "no entry matches\n");
}

TEST_F(VtoolView, WalksFullTextHits) {
    // The index is built first because the search is expected to find hits in it.
    ASSERT_EQ(FTIndex(db, 0, nullptr, nullptr), VNOERROR);
    const ProcessResult hits = run({"view", "orders.vsf", "Orders", "--ft", "gamma OR epsilon"});
    ASSERT_EQ(hits.exitCode, 0) << hits.err;
    EXPECT_NE(hits.out.find("2 hits\n"), std::string::npos) << hits.out;
    // Only the part after the position is compared, so the test does not depend on where the
    // documents stand in the view. Both are expected at level 0.
    EXPECT_NE(hits.out.find(line(0, "gamma", "document")), std::string::npos) << hits.out;
    EXPECT_NE(hits.out.find(line(0, "epsilon", "document")), std::string::npos);
    EXPECT_EQ(run({"view", "orders.vsf", "Orders", "--ft", "nothingatall"}).exitCode, 1);
}

// Status 2 marks arguments the tool refuses before it opens anything; status 1 marks a view or
// database that cannot be opened. For the view, the status code has to appear in the message too.
TEST_F(VtoolView, AnswersHelpAndRefusesBadUse) {
    EXPECT_EQ(run({"view", "--help"}).exitCode, 0);
    EXPECT_NE(run({"view", "--help"}).out.find("usage: vtool view"), std::string::npos);
    EXPECT_EQ(run({"view", "orders.vsf"}).exitCode, 2);
    EXPECT_EQ(run({"view", "orders.vsf", "Orders", "--key"}).exitCode, 2);
    EXPECT_EQ(run({"view", "orders.vsf", "Orders", "--bogus"}).exitCode, 2);
    const ProcessResult missing = run({"view", "orders.vsf", "No Such View"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("(0x404)"), std::string::npos) << missing.err;
    EXPECT_EQ(run({"view", "nope.vsf", "Orders"}).exitCode, 1);
}

}  // namespace
}  // namespace vantra::test
