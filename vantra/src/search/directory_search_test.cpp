// The file search of VSFSearch: which files each class lists, with and without recursion, and
// the summary each entry carries.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "netpath/server_test_support.h"

namespace vantra {
namespace {

// What the callback saw of one entry, as plain strings, so that whole result lists can be compared
// in order.
struct Entry {
    std::string path, type, info;
    bool operator==(const Entry &o) const {
        return path == o.path && type == o.type && info == o.info;
    }
};

// Lets gtest print readable entries when two lists differ.
std::ostream &operator<<(std::ostream &out, const Entry &e) {
    return out << "{" << e.path << ", " << e.type << ", \"" << e.info << "\"}";
}

// Gives a marker in angle brackets for a missing or non-text item, so a missing item can be told
// from an empty text.
std::string textItem(const void *summary, const char *name) {
    uint16_t type = 0;
    const void *value = nullptr;
    uint32_t length = 0;
    if (!VSFSummaryFind(summary, name, static_cast<uint16_t>(std::strlen(name)), &type, &value,
                        &length))
        return "<none>";
    if (type != VTYPE_TEXT) return "<not text>";
    // The value starts with its two-byte type word, which the length includes: 7 bytes for "a.vsf"
    // leave 5 characters.
    return std::string(static_cast<const char *>(value) + 2, length - 2);
}

// Appends to the vector passed as context and returns VNOERROR, which keeps the search going. A
// vector used for a second search has to be cleared first.
VSTATUS collect(void *context, const VSEARCHMATCH *match, const void *summary) {
    EXPECT_EQ(match->matchFlags, VSEARCH_MATCH_MATCHES);
    auto *entries = static_cast<std::vector<Entry> *>(context);
    Entry e{textItem(summary, "$Path"), textItem(summary, "$Type"), textItem(summary, "$Info")};
    // Info belongs to databases, so a directory entry must lack the item altogether.
    if (e.type == "$DIR") {
        EXPECT_EQ(e.info, "<none>");
    }
    entries->push_back(e);
    return VNOERROR;
}

class DirectorySearchTest : public test::ServersTest {
  protected:
    // Beside the plain databases there is a file for each way of being left out: ".hidden.vsf" is
    // a real database dropped for its name, "fake.vsf" has the right name but the wrong content,
    // and "notes.txt" passes the name test of the wider classes but is no database. The empty
    // directory shows that directories are listed whatever they hold.
    void SetUp() override {
        ServersTest::SetUp();
        makeDatabase("a.vsf", "Alpha\nCategory");
        makeDatabase("t.vtf", "Template");
        makeDatabase("mail.box", "Mail");
        makeDatabase("sub/b.vsf", "Beta");
        makeDatabase("sub/deeper/c.vsf", "Gamma");
        makeDatabase(".hidden.vsf", "Hidden");
        test::writeFile(data + "/fake.vsf", "not a database");
        test::writeFile(data + "/notes.txt", "text");
        std::filesystem::create_directories(data + "/empty");
    }

    void makeDatabase(const std::string &path, const char *info) {
        VHANDLE db = createOpen(path);
        EXPECT_EQ(VSFDbInfoSet(db, info), VNOERROR);
        VSFDbClose(db);
    }

    // Opens the directory, collects the entries with their summaries and closes it again. The
    // search must succeed even when nothing is found.
    std::vector<Entry> search(const std::string &directory, uint16_t fileClass) {
        std::vector<Entry> entries;
        VHANDLE dir = open(directory);
        TIMEDATE until{};
        EXPECT_EQ(VSFSearch(dir, nullptr, nullptr, VSEARCH_FILES | VSEARCH_SUMMARY, fileClass,
                            nullptr, collect, &entries, &until),
                  VNOERROR);
        // The time started as zero, so a non-zero word shows that the search filled it in.
        EXPECT_NE(until.w[1], 0u);
        VSFDbClose(dir);
        return entries;
    }
};

// The expected entries, named so the table below stays readable. Top-level names sort as "a.vsf",
// "empty", "mail.box", "sub", "t.vtf", and the lists have to follow that order.
const Entry a{"a.vsf", "$NOTEFILE", "Alpha\nCategory"};
const Entry t{"t.vtf", "$NOTEFILE", "Template"};
const Entry box{"mail.box", "$NOTEFILE", "Mail"};
const Entry b{"sub/b.vsf", "$NOTEFILE", "Beta"};
const Entry c{"sub/deeper/c.vsf", "$NOTEFILE", "Gamma"};
const Entry empty{"empty", "$DIR", "<none>"};
const Entry sub{"sub", "$DIR", "<none>"};
const Entry deeper{"sub/deeper", "$DIR", "<none>"};
// The parent is given as a path with ".." left in it, not resolved to the top directory.
const Entry parent{"sub/..", "$DIR", "<none>"};

TEST_F(DirectorySearchTest, FileClassesAndListFlags) {
    struct Case {
        const char *directory;
        uint16_t fileClass;
        std::vector<Entry> expected;
    };
    // Order is part of the check. With both recursion and subdirectories, "sub" is followed at
    // once by its own content: b, then "sub/deeper", then c inside it. Class 6 is within the
    // accepted range but matches no file, so it gives an empty list, or the directories alone when
    // they are asked for.
    const Case cases[] = {
        {"", VSEARCH_CLASS_DATABASES, {a}},
        {"", VSEARCH_CLASS_TEMPLATES, {t}},
        {"", VSEARCH_CLASS_DATABASES_TEMPLATES, {a, t}},
        {"", VSEARCH_CLASS_ANY_DATABASE, {a, box, t}},
        {"", VSEARCH_CLASS_OTHER_DATABASE, {box}},
        {"", 6, {}},
        {"", 6 | VSEARCH_LIST_SUBDIRS, {empty, sub}},
        {"", VSEARCH_CLASS_DATABASES | VSEARCH_LIST_RECURSIVE, {a, b, c}},
        {"", VSEARCH_CLASS_DATABASES | VSEARCH_LIST_SUBDIRS, {a, empty, sub}},
        {"",
         VSEARCH_CLASS_DATABASES | VSEARCH_LIST_RECURSIVE | VSEARCH_LIST_SUBDIRS,
         {a, empty, sub, b, deeper, c}},
        // Below the top, the parent directory comes first unless it is asked away.
        {"sub", VSEARCH_CLASS_DATABASES | VSEARCH_LIST_SUBDIRS, {parent, b, deeper}},
        {"sub",
         VSEARCH_CLASS_DATABASES | VSEARCH_LIST_SUBDIRS | VSEARCH_LIST_NO_PARENT,
         {b, deeper}},
        {"sub", VSEARCH_CLASS_DATABASES | VSEARCH_LIST_RECURSIVE, {b, c}},
        {"sub/deeper", VSEARCH_CLASS_DATABASES, {c}},
    };
    for (const Case &k : cases) {
        // Shows the directory and the combined class word, flags included, as a decimal number on
        // failure.
        SCOPED_TRACE(std::string(k.directory) + " class " + std::to_string(k.fileClass));
        EXPECT_EQ(search(k.directory, k.fileClass), k.expected);
    }
}

TEST_F(DirectorySearchTest, AnotherServersDirectoryGivesPathsRelativeToIt) {
    std::filesystem::create_directories(two + "/mail");
    VHANDLE db = createOpen(onTwo("mail/jo.vsf"));
    VSFDbInfoSet(db, "Jo's mail");
    VSFDbClose(db);
    // The paths come back without the server's prefix, so a caller has to put it in front again
    // before opening one.
    EXPECT_EQ(search(onTwo(""), VSEARCH_CLASS_DATABASES | VSEARCH_LIST_RECURSIVE),
              (std::vector<Entry>{{"mail/jo.vsf", "$NOTEFILE", "Jo's mail"}}));
    // A path found there opens behind the server's prefix.
    VHANDLE again = VNULLHANDLE;
    EXPECT_EQ(VSFDbOpen(onTwo("mail/jo.vsf").c_str(), &again), VNOERROR);
    VSFDbClose(again);
}

// Uses a clock set through the environment: the first search runs at the start of 2098, one
// database is changed in 2099, and the second search takes the first one's end time as its limit.
// The databases made in SetUp carry earlier times, so just the changed one is left.
TEST_F(DirectorySearchTest, SinceListsOnlyDatabasesChangedAfterIt) {
    VHANDLE dir = open("");
    std::vector<Entry> entries;
    TIMEDATE until{};
    {
        // The inner braces limit how long the clock setting holds, so the two steps run at
        // different times.
        test::ScopedEnv clock("VANTRA_CLOCK", "2098-01-01T00:00:00Z");
        ASSERT_EQ(VSFSearch(dir, nullptr, nullptr, VSEARCH_FILES, VSEARCH_CLASS_DATABASES, nullptr,
                            collect, &entries, &until),
                  VNOERROR);
    }
    {
        test::ScopedEnv clock("VANTRA_CLOCK", "2099-01-01T00:00:00Z");
        VHANDLE db = open("sub/b.vsf");
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        // Storing a note moves the data time of "sub/b.vsf" to 2099, past the limit.
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteClose(note);
        VSFDbClose(db);
    }
    // The first search added its entries to the same vector, and they would otherwise spoil the
    // comparison.
    entries.clear();
    // Recursion is needed because the changed database lies in "sub". The end time is optional and
    // left out here.
    ASSERT_EQ(VSFSearch(dir, nullptr, nullptr, VSEARCH_FILES | VSEARCH_SUMMARY,
                        VSEARCH_CLASS_DATABASES | VSEARCH_LIST_RECURSIVE, &until, collect, &entries,
                        nullptr),
              VNOERROR);
    EXPECT_EQ(entries, std::vector<Entry>{b});
    VSFDbClose(dir);
}

TEST_F(DirectorySearchTest, CallbackResultEndsTheSearchAndBadRequestsAreRefused) {
    VHANDLE dir = open("");
    int calls = 0;
    // A lambda without captures converts to the plain function pointer the call takes, so the
    // counter travels through the context.
    auto stop = [](void *context, const VSEARCHMATCH *, const void *summary) -> VSTATUS {
        EXPECT_EQ(summary, nullptr);  // no summary was asked for
        ++*static_cast<int *>(context);
        return VERR_MEMORY;
    };
    EXPECT_EQ(VSFSearch(dir, nullptr, nullptr, VSEARCH_FILES, VSEARCH_CLASS_ANY_DATABASE, nullptr,
                        stop, &calls, nullptr),
              VERR_MEMORY);
    // Several files fit the class, so a count of one shows that the first non-zero result ended
    // the walk.
    EXPECT_EQ(calls, 1);

    std::vector<Entry> entries;
    // 10 lies above the last class number and is refused, unlike 6, which is accepted and matches
    // nothing.
    EXPECT_EQ(VSFSearch(dir, nullptr, nullptr, VSEARCH_FILES | VSEARCH_SUMMARY, 10, nullptr,
                        collect, &entries, nullptr),
              VERR_SEARCH_FILE_CLASS);
    // The size word reads 4, not 2, so this counts as a real formula, which a file search does not
    // take.
    const unsigned char formula[4] = {4, 0, 1, 2};  // anything but the empty formula
    EXPECT_EQ(VSFSearch(dir, formula, nullptr, VSEARCH_FILES | VSEARCH_SUMMARY,
                        VSEARCH_CLASS_DATABASES, nullptr, collect, &entries, nullptr),
              VERR_SEARCH_FILE_CLASS);
    const unsigned char none[2] = {2, 0};  // the empty formula selects every file
    EXPECT_EQ(VSFSearch(dir, none, nullptr, VSEARCH_FILES | VSEARCH_SUMMARY,
                        VSEARCH_CLASS_DATABASES, nullptr, collect, &entries, nullptr),
              VNOERROR);
    // The vector was not cleared after the two refused searches, so this also shows that they
    // never reached the callback.
    EXPECT_EQ(entries, std::vector<Entry>{a});
    VSFDbClose(dir);

    // A database handle has no files to search.
    VHANDLE db = open("a.vsf");
    // Which error comes back is left open; the search just must not succeed.
    EXPECT_NE(VSFSearch(db, nullptr, nullptr, VSEARCH_FILES | VSEARCH_SUMMARY,
                        VSEARCH_CLASS_DATABASES, nullptr, collect, &entries, nullptr),
              VNOERROR);
    VSFDbClose(db);
}

}  // namespace
}  // namespace vantra
