// vtool design, ft and doc copy/delete, run as a user runs them: a view and a folder made from
// the command line, a full-text index built, searched and deleted, documents copied and deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"

namespace vantra::test {
namespace {

// Takes views, folders, the full-text index and document copies through their life by command
// line: made, looked at, changed, deleted, and then asked for again to see that they are gone.
// SetUp stores three documents and keeps their note ids as text in ids, in the order Zucker, Öl,
// Apfel, so that tests can pass them straight back as arguments. The expected sums, hit counts and
// note ids follow from these three rows, so changing a row means changing the expectations too.
class VtoolDesign : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("data"));
        writeFile(ini, "Directory=data\n");
        ASSERT_EQ(run({"db", "create", "d.vsf"}).exitCode, 0);
        for (const char *row : {"Zucker:Süd:3", "Öl:Nord:5", "Apfel:Nord:2"}) {
            const std::string text = row;
            // The first and the last colon cut a row into three parts. In "Apfel:Nord:2" they are
            // at 5 and 10, so the region is the 4 characters from 6 on.
            const std::size_t a = text.find(':'), b = text.rfind(':');
            const ProcessResult r = run({"doc", "put", "d.vsf", "Subject=text:" + text.substr(0, a),
                                         "Region=text:" + text.substr(a + 1, b - a - 1),
                                         "Amount=number:" + text.substr(b + 1)});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // doc put prints the note id first, so the text up to the first space is the id.
            ids.push_back(r.out.substr(0, r.out.find(' ')));
        }
    }
    ProcessResult run(const std::vector<std::string> &args) { return runVtool(ini, args); }
    TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    std::vector<std::string> ids;
};

TEST_F(VtoolDesign, ViewsAreCreatedShownListedAndDeleted) {
    // Options after a --column belong to that column: --category to Region, --sorted and --title
    // to Subject, --sum to Amount. Moving one in the list gives it to another column.
    const ProcessResult created =
        run({"design", "create", "d.vsf", "Nach Gebiet|byRegion", "--selection",
             "SELECT Amount > 2", "--column", "Region", "--category", "--column", "Subject",
             "--sorted", "--title", "Thema", "--column", "Amount", "--sum"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    // The view is found by the second half of its name, in other case than it was created with.
    const ProcessResult shown = run({"design", "show", "d.vsf", "byregion"});
    // The lines before the selection are left out of the comparison. If "selection" were missing,
    // find would give npos and substr would throw, which fails the test.
    EXPECT_EQ(shown.out.substr(shown.out.find("selection")),
              "selection  SELECT Amount > 2\n"
              "column 1   Region  (category)\n"
              "column 2   Subject  title \"Thema\"  (sorted)\n"
              "column 3   Amount  (number sum)\n")
        << shown.out;
    const ProcessResult entries = run({"view", "d.vsf", "Nach Gebiet"});
    ASSERT_EQ(entries.exitCode, 0) << entries.err;
    // Nord has amounts 5 and 2, but the selection drops the 2, so the category's sum is 5 and not
    // 7.
    const std::size_t nord = entries.out.find("category  Nord |  | 5");
    const std::size_t oil = entries.out.find("document  Nord | Öl | 5");
    const std::size_t sued = entries.out.find("category  Süd |  | 3");
    // npos is the largest value of its type, so the chain together with the last check proves that
    // all three lines were found, in this order.
    EXPECT_TRUE(nord < oil && oil < sued && sued != std::string::npos) << entries.out;
    EXPECT_EQ(entries.out.find("Apfel"), std::string::npos);  // not selected

    const ProcessResult bad = run({"design", "create", "d.vsf", "Broken", "--column", "Subject +"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("column 1 formula (line 1, column"), std::string::npos) << bad.err;
    // The name clashes with the second half of the first view's name, not with its title.
    EXPECT_EQ(run({"design", "create", "d.vsf", "byRegion"}).exitCode, 1);  // name taken
    // No --column comes before --sorted, so there is nothing for it to apply to, and the command
    // line itself is refused.
    EXPECT_EQ(run({"design", "create", "d.vsf", "X", "--sorted"}).exitCode, 2);

    // The three documents come before the view, which is note 4. Neither of the refused designs is
    // in the list.
    EXPECT_EQ(run({"design", "list", "d.vsf", "--json"}).out,
              "[{\"noteId\":4,\"kind\":\"view\",\"name\":\"Nach Gebiet|byRegion\"}]\n");
    ASSERT_EQ(run({"design", "delete", "d.vsf", "byRegion"}).exitCode, 0);
    EXPECT_EQ(run({"design", "list", "d.vsf"}).out, "      NOTE  KIND    NAME\n");
    EXPECT_EQ(run({"view", "d.vsf", "byRegion"}).exitCode, 1);
}

TEST_F(VtoolDesign, FoldersHoldTheDocumentsPutIntoThem) {
    ASSERT_EQ(run({"design", "create", "d.vsf", "Körbchen", "--folder", "--column", "Subject",
                   "--sorted"})
                  .exitCode,
              0);
    EXPECT_EQ(run({"design", "add", "d.vsf", "Körbchen", ids[0], ids[1]}).out,
              "Körbchen holds 2 documents\n");
    EXPECT_EQ(run({"design", "remove", "d.vsf", "Körbchen", ids[0]}).out,
              "Körbchen holds 1 document\n");
    // Zucker was removed again, so Öl is the one entry left; the count closes the same piece of
    // text.
    const ProcessResult entries = run({"view", "d.vsf", "Körbchen", "--json"});
    EXPECT_NE(entries.out.find("\"values\":[\"Öl\"]}],\"count\":1}"), std::string::npos)
        << entries.out;
    // The document must exist: a folder does not take an id that no note has.
    EXPECT_EQ(run({"design", "add", "d.vsf", "Körbchen", "999"}).exitCode, 1);
    ASSERT_EQ(run({"design", "delete", "d.vsf", "Körbchen"}).exitCode, 0);
}

TEST_F(VtoolDesign, FullTextIndexIsBuiltSearchedAndDeleted) {
    EXPECT_EQ(run({"ft", "status", "d.vsf"}).out, "not indexed\n");
    // Searching without an index is an error, not a search with no hits, though both exit with 1.
    EXPECT_EQ(run({"ft", "search", "d.vsf", "öl"}).exitCode, 1);
    ASSERT_EQ(run({"ft", "index", "d.vsf"}).out, "indexed d.vsf: 3 added, 0 updated, 0 deleted\n");
    EXPECT_NE(run({"ft", "status", "d.vsf", "--json"}).out.find("{\"indexed\":true,"),
              std::string::npos);
    // The case of both words differs from the stored text, so the two hits also show that the
    // search ignores case, for Ö as well.
    const ProcessResult hits = run({"ft", "search", "d.vsf", "ÖL OR zucker"});
    EXPECT_EQ(hits.exitCode, 0) << hits.err;
    EXPECT_NE(hits.out.find("  Öl\n"), std::string::npos) << hits.out;
    EXPECT_NE(hits.out.find("2 hits\n"), std::string::npos) << hits.out;
    EXPECT_EQ(run({"ft", "search", "d.vsf", "nirgends"}).exitCode, 1);
    EXPECT_EQ(run({"ft", "search", "d.vsf", "(("}).exitCode, 1);
    ASSERT_EQ(run({"ft", "delete", "d.vsf"}).exitCode, 0);
    EXPECT_EQ(run({"ft", "status", "d.vsf"}).out, "not indexed\n");
}

TEST_F(VtoolDesign, DocumentsAreCopiedAsNewDocumentsAndDeleted) {
    ASSERT_EQ(run({"db", "create", "other.vsf"}).exitCode, 0);
    writeFile(dir.file("note.txt"), "attached\n");
    ASSERT_EQ(run({"attach", "add", "d.vsf", ids[1], dir.file("note.txt")}).exitCode, 0);
    // A copy into the database it came from must also become a document of its own, so both
    // destinations go through the same checks.
    for (const char *destination : {"other.vsf", "d.vsf"}) {
        const ProcessResult copied = run({"doc", "copy", "d.vsf", ids[1], destination});
        ASSERT_EQ(copied.exitCode, 0) << copied.err;
        const std::string copy = copied.out.substr(0, copied.out.find(' '));
        EXPECT_NE(run({"doc", "show", destination, copy}).out.find("\"Öl\""), std::string::npos);
        // The attachment must come along with the copy. The second pass writes to the out.txt the
        // first one left.
        ASSERT_EQ(
            run({"attach", "extract", destination, copy, "note.txt", dir.file("out.txt")}).exitCode,
            0);
        EXPECT_EQ(readFile(dir.file("out.txt")), "attached\n");
    }
    ASSERT_EQ(run({"doc", "delete", "d.vsf", ids[1]}).exitCode, 0);
    EXPECT_EQ(run({"doc", "show", "d.vsf", ids[1]}).exitCode, 1);
    // A deleted document cannot be deleted again, though the next check finds a mark of it in the
    // list.
    EXPECT_EQ(run({"doc", "delete", "d.vsf", ids[1]}).exitCode, 1);
    EXPECT_NE(run({"doc", "list", "d.vsf", "--deleted"}).out.find("(deleted)"), std::string::npos);
}

}  // namespace
}  // namespace vantra::test
