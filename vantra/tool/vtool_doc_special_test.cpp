// vtool doc put --about and --using: the database's about and using notes, made once and changed
// afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"

namespace vantra::test {
namespace {

// Makes the about note and the using note of a fresh database with doc put and checks that asking
// for one again changes the note already there. The note id printed by each put links the steps:
// the two kinds must have different ids, and a repeated put must give the same id back. The notes
// must also stay out of the list of documents, and options that pick two notes at once must be
// refused.
class VtoolSpecialNotes : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("data"));
        writeFile(ini, "Directory=data\nServerName=CN=Admin/O=Org\n");
        ASSERT_EQ(run({"db", "create", "d.vsf"}).exitCode, 0);
    }
    ProcessResult run(const std::vector<std::string> &args) { return runVtool(ini, args); }
    // The note id that doc put printed.
    static std::string noteOf(const ProcessResult &put) {
        // The id ends at the first space. Without a space find gives npos, and the whole output is
        // returned.
        return put.out.substr(0, put.out.find(' '));
    }

    TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
};

TEST_F(VtoolSpecialNotes, AboutAndUsingNotesAreMadeOnceAndChanged) {
    const ProcessResult about = run({"doc", "put", "d.vsf", "--about", "Subject=text:About"});
    ASSERT_EQ(about.exitCode, 0) << about.err;
    const ProcessResult using_ = run({"doc", "put", "d.vsf", "--using", "Subject=text:Using"});
    ASSERT_EQ(using_.exitCode, 0) << using_.err;
    EXPECT_NE(noteOf(about), noteOf(using_));

    // Asked for again, each is the same note, changed.
    const ProcessResult again = run({"doc", "put", "d.vsf", "--about", "Subject=text:About 2"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // An equal id proves that the second put found the existing note; a new note would have an id
    // of its own.
    EXPECT_EQ(noteOf(again), noteOf(about));
    const std::string shown = run({"doc", "show", "d.vsf", noteOf(about)}).out;
    EXPECT_NE(shown.find("About 2"), std::string::npos) << shown;
    // Changing the text must leave the note's kind as it was, so this is checked after the second
    // put.
    EXPECT_NE(shown.find("0x8002"), std::string::npos) << shown;
    EXPECT_NE(run({"doc", "show", "d.vsf", noteOf(using_)}).out.find("0x8100"), std::string::npos);
    // Neither is a document.
    EXPECT_EQ(run({"doc", "list", "d.vsf", "--class", "1", "--json"}).out, "[]\n");

    // Both command lines choose the note twice, once by --about and once by --using or --note, so
    // neither choice can win.
    for (const std::vector<std::string> &wrong :
         {std::vector<std::string>{"doc", "put", "d.vsf", "--about", "--using", "A=text:x"},
          std::vector<std::string>{"doc", "put", "d.vsf", "--note", noteOf(about), "--about"}}) {
        const ProcessResult refused = run(wrong);
        EXPECT_EQ(refused.exitCode, 2) << wrong[3] << " " << wrong[4];
        EXPECT_NE(refused.err.find("name different notes"), std::string::npos) << refused.err;
    }
}

}  // namespace
}  // namespace vantra::test
