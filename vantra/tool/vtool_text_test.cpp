// vtool keeps non-ASCII text intact on its way into the platform and back: documents, view
// sorting and keys, attachment names, database titles and access control names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kmbcs/kmbcs.h"
#include "runtime/runtime_test_support.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

// Writes text with umlauts, ß and the euro sign through vtool commands, then reads it back through
// others, as plain listings and as JSON. Each test makes its own t.vsf, either through the
// database API or with a vtool command, and fills it before looking at any output. The note id
// printed by a put is what ties the steps together, since later commands use it to address the
// same document.
class VtoolText : public DatabaseTest {
  protected:
    ProcessResult run(const std::vector<std::string> &args) { return runVtool(ini, args); }
    // Saves one document and returns the first word of the output, the note id that doc show and
    // the attach commands take. A failed put is recorded but doesn't stop the test, because an
    // ASSERT can't be used in a function that returns a value.
    std::string put(const std::string &subject) {
        const ProcessResult r = run({"doc", "put", "t.vsf", "Subject=text:" + subject});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out.substr(0, r.out.find(' '));
    }
};

TEST_F(VtoolText, DocumentsKeepTheirTextAndViewsSortAndFindIt) {
    VHANDLE db = createOpen("t.vsf");
    // The view is made through the API, so its name is converted with toKmbcs first; the vtool
    // calls below pass the same name unconverted.
    createViewNote(db, {toKmbcs("Wörter"), "SELECT @All", {{"Subject", kColSorted}}, 0, ""});
    VSFDbClose(db);
    for (const char *subject : {"Zucker", "Öl", "Apfel", "Äpfel", "Grüße"}) put(subject);
    const std::string id = put("€ 5");

    const ProcessResult shown = run({"doc", "show", "t.vsf", id});
    EXPECT_NE(shown.out.find("\"€ 5\""), std::string::npos) << shown.out;
    const ProcessResult listed = run({"view", "t.vsf", "Wörter"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::size_t> at;
    // The subjects stand here in the expected sort order, not the order they were saved in.
    // Sorting by UTF-8 bytes would fail: Äpfel and Öl begin with byte C3 and would land after
    // Zucker. The leading spaces and the newline keep a match from starting or ending inside a
    // longer value.
    for (const char *subject : {"€ 5", "Apfel", "Äpfel", "Grüße", "Öl", "Zucker"})
        at.push_back(listed.out.find(std::string("  ") + subject + "\n"));
    // This has to come before the order check: npos is the largest size_t, so a missing Zucker
    // would otherwise pass as coming last.
    for (std::size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i;
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << listed.out;
    EXPECT_EQ(run({"view", "t.vsf", "Wörter", "--key", "Öl"}).exitCode, 0);

    const ProcessResult json = run({"view", "t.vsf", "Wörter", "--json"});
    EXPECT_NE(json.out.find("\"values\":[\"Grüße\"]"), std::string::npos) << json.out;
    // Five subjects from the loop and the euro one make six.
    EXPECT_NE(json.out.find("\"count\":6}"), std::string::npos) << json.out;
}

// With --json values keep their types: numbers as numbers, lists as arrays, date-times in ISO
// 8601 with their zone (GMT), in documents, views and listings alike.
TEST_F(VtoolText, JsonGivesTypedValues) {
    VHANDLE db = createOpen("t.vsf");
    createViewNote(db, {"Amounts", "SELECT @All", {{"Amount", kColSorted}}, 0, ""});
    VSFDbClose(db);
    const ProcessResult r = run({"doc", "put", "t.vsf", "Amount=number:12.5", "Tags=textlist:a,b",
                                 "When=time:2026-03-15T10:00:00Z"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string id = r.out.substr(0, r.out.find(' '));
    const std::string shown = run({"doc", "show", "t.vsf", id, "--json"}).out;
    // The closing brace right after 12.5 shows that the number is unquoted. Only the first two
    // digits of the modified time are compared, as the rest depends on when the test runs.
    for (const char *part : {"\"name\":\"Amount\"", "\"value\":12.5}", "\"value\":[\"a\",\"b\"]}",
                             "\"value\":\"2026-03-15T10:00:00.00Z\"}", "\"modified\":\"20"})
        EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
    EXPECT_NE(run({"view", "t.vsf", "Amounts", "--json"}).out.find("\"values\":[12.5]"),
              std::string::npos);
    EXPECT_NE(run({"doc", "list", "t.vsf", "--json"}).out.find("Z\"}"), std::string::npos);
}

TEST_F(VtoolText, AttachmentNamesMatchInAnyCaseAndStayUnique) {
    ASSERT_EQ(VSFDbCreate("t.vsf", 0, VFALSE), VNOERROR);
    const std::string id = put("files");
    writeFile(dir.file("Ärger.txt"), "trouble\n");
    ASSERT_EQ(run({"attach", "add", "t.vsf", id, dir.file("Ärger.txt")}).exitCode, 0);
    EXPECT_EQ(run({"attach", "list", "t.vsf", id}).out,
              "NAME\tSIZE\tCOMPRESSION\nÄrger.txt\t8\tzlib\n");

    // The same file under a name differing only in case, Ä against ä included, must count as a
    // duplicate.
    const ProcessResult twice =
        run({"attach", "add", "t.vsf", id, dir.file("Ärger.txt"), "--name", "ÄRGER.TXT"});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.err.find("already has an attachment \"ÄRGER.TXT\""), std::string::npos)
        << twice.err;
    ASSERT_EQ(run({"attach", "extract", "t.vsf", id, "äRGER.txt", dir.file("out")}).exitCode, 0);
    EXPECT_EQ(readFile(dir.file("out")), "trouble\n");
    // Still a single entry, spelled as first added, so the refused attach changed nothing.
    EXPECT_EQ(run({"attach", "list", "t.vsf", id, "--json"}).out,
              "[{\"name\":\"Ärger.txt\",\"size\":8,\"compression\":\"zlib\"}]\n");
}

TEST_F(VtoolText, TitlesAndAccessNamesRoundTrip) {
    ASSERT_EQ(run({"db", "create", "t.vsf", "--title", "Bücher"}).exitCode, 0);
    EXPECT_NE(run({"db", "info", "t.vsf"}).out.find("title       Bücher\n"), std::string::npos);
    EXPECT_NE(run({"db", "info", "t.vsf", "--json"}).out.find("{\"title\":\"Bücher\""),
              std::string::npos);
    // The name is given in its short form and listed with CN= and O= filled in; the delete below
    // must find that entry from the short form again.
    ASSERT_EQ(run({"acl", "add", "t.vsf", "Jürgen Groß/Org", "editor"}).exitCode, 0);
    const ProcessResult shown = run({"acl", "show", "t.vsf"});
    EXPECT_NE(shown.out.find("  CN=Jürgen Groß/O=Org  Editor\n"), std::string::npos) << shown.out;
    EXPECT_NE(run({"acl", "show", "t.vsf", "--json"})
                  .out.find("{\"name\":\"CN=Jürgen Groß/O=Org\",\"level\":\"editor\""),
              std::string::npos);
    EXPECT_EQ(run({"acl", "delete", "t.vsf", "Jürgen Groß/Org"}).exitCode, 0);
}

}  // namespace
}  // namespace vantra::test
