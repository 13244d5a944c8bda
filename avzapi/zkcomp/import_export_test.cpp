// Files of rich text: listing the filters over gaps in the settings, record files written and read
// back in pieces, and importing into a document's items.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testsupport/scoped_env.h"
#include "vantra/vruntime.h"
#include "zkcomp/comp_test_support.h"
#include "zkcomp/compconvert.h"
#include "zkcomp/import_export.h"
#include "zksys/files.h"
#include "zksys/filters.h"

namespace {

using namespace zkcomp_test;

// Gives the tests a path inside the settings directory, filter entries set through environment
// variables, and byte-level access to record files and composites, so results can be compared as
// plain strings and bytes.
class FilesTest : public CompositeTest {
  protected:
    std::string path(const char *name) const { return settings_.path() + "/" + name; }

    static void setting(const char *name, const char *value) {
        ASSERT_EQ(OSSetEnvironmentVariable(name, value), VNOERROR);
    }
    // The display name a listing call gives, or its status as text.
    static std::string listed(bool import, uint32_t mode, std::string *extensions = nullptr) {
        // Starts with text so that an empty name after a failure proves the call cleared it.
        char name[ZKI_FILTER_TEXT_SIZE] = "stale";
        char more[ZKI_FILTER_TEXT_SIZE] = "stale";
        const uint32_t status = import ? ZKCompositeListImport(mode, name, more)
                                       : ZKCompositeListExport(mode, name, more);
        if (extensions != nullptr) *extensions = more;
        if (status != ZKSUCCESS) {
            EXPECT_STREQ(name, "");
            char text[16];
            std::snprintf(text, sizeof text, "%08X", status);
            return text;
        }
        return name;
    }
    // Writes the composite as a record file.
    uint32_t writeFile(COMPOSITE *c, const std::string &file) {
        FILE *out = ZKIFileOpen(file.c_str(), ZKIFILE_WRITE | ZKIFILE_BINARY);
        EXPECT_NE(out, nullptr);
        // The writer takes over the open file and closes it on every path, so it must not be
        // closed again here.
        return ZKICompWriteRecordFile(c, out);
    }
    static void writeBytes(const std::string &file, const Bytes &bytes) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // when the helper returns.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // The records of a composite, segment after segment.
    static Bytes recordsOf(COMPOSITE *c) {
        Bytes all;
        for (COMPSEGMENT *s = c->segments; s != nullptr; s = s->next) {
            const unsigned char *records = ZKICompSegmentRecords(s);
            // bytesUsed counts record bytes only, and the pointer already lies past any leading
            // bytes such as a type word. The copy has to come before the unlock, after which the
            // pointer may no longer be valid.
            all.insert(all.end(), records, records + s->bytesUsed);
            ZKICompSegmentUnlock(s);
        }
        return all;
    }
};

TEST_F(FilesTest, ListingPassesOverGapsInBothDirections) {
    // Entries 3 and 7 leave the numbers around them unset. The fields are display name, number,
    // first library, second library and extensions.
    setting("EDITIMP3", "Plain Text,1,_ITEXT,,.TXT,");
    setting("EDITIMP7", "Word,3,_IWORD,_XWORD,.DOC;.RTF,");
    std::string extensions;
    EXPECT_EQ(listed(true, ZKLIST_FIRST, &extensions), "Plain Text");
    EXPECT_EQ(extensions, ".TXT");
    EXPECT_EQ(listed(true, ZKLIST_NEXT, &extensions), "Word");
    EXPECT_EQ(extensions, ".DOC;.RTF");
    // There is no entry after 7, and the failed step must not move the position off it.
    EXPECT_EQ(listed(true, ZKLIST_NEXT), "80000107");
    EXPECT_EQ(listed(true, ZKLIST_CURRENT), "Word") << "a failure leaves the position";
    EXPECT_EQ(listed(true, ZKLIST_LAST), "Word");
    EXPECT_EQ(listed(true, ZKLIST_PREVIOUS), "Plain Text");
    EXPECT_EQ(listed(true, ZKLIST_PREVIOUS), "80000107");
    EXPECT_EQ(listed(true, 9), "80000102");

    // Each list keeps its own position.
    EXPECT_EQ(listed(false, ZKLIST_CURRENT), "80000108");
    // A list never started answers CURRENT with 80000108, while FIRST on a list without entries
    // gives 80000107.
    EXPECT_EQ(listed(false, ZKLIST_FIRST), "80000107");
    // The lone entry sits at 99, so FIRST has to pass over the unset numbers below it.
    setting("EDITEXP99", "Last,2,_XLAST,,.L,");
    EXPECT_EQ(listed(false, ZKLIST_FIRST), "Last");
    EXPECT_EQ(listed(true, ZKLIST_CURRENT), "Plain Text");

    // A filter whose library name does not fit is a broken filter, not a gap.
    setting("EDITIMP2", "Broken,1,_IAVERYLONGLIBRARYNAME,,.B,");
    // Entry 2 now comes before entry 3, so FIRST meets it and must report it instead of going on
    // to Plain Text.
    EXPECT_EQ(listed(true, ZKLIST_FIRST), "80001302");
    EXPECT_EQ(ZKCompositeListImport(ZKLIST_FIRST, nullptr, nullptr), ZKFAIL_NULL_PARAMETER);
}

TEST_F(FilesTest, FindingAFilterLeavesTheListingWhereItWas) {
    setting("EDITEXP4", "Alpha,2,_XA,,.A,");
    setting("EDITEXP9", "Beta,3,_XB,_YB,.B,");
    // Puts the listing on Alpha; the last check expects Beta from NEXT, which holds only if
    // neither search below moved the position.
    ASSERT_EQ(listed(false, ZKLIST_FIRST), "Alpha");
    ZKIFILTERENTRY entry{};
    ASSERT_EQ(ZKIFindFilter(session, ZKIFilterKind::Export, "beta", &entry), ZKSUCCESS);
    EXPECT_STREQ(entry.displayName, "Beta");
    EXPECT_EQ(entry.number, 3);
    // Completed as the build names libraries: ".DLL" follows on Windows.
    const std::string extension = ZKI_FILTER_NAMING == ZKIFilterNaming::Windows ? ".DLL" : "";
    EXPECT_EQ(std::string(entry.firstLibrary), "_XB" + extension);
    EXPECT_EQ(std::string(entry.secondLibrary), "_YB" + extension);
    EXPECT_EQ(ZKIFindFilter(session, ZKIFilterKind::Export, "Gamma", &entry),
              ZKFAIL_INVALID_IMPEXP);
    EXPECT_EQ(listed(false, ZKLIST_NEXT), "Beta");
}

TEST_F(FilesTest, RecordFilesAreReadBackInPiecesOfWholeRecords) {
    // 70 records of 1000 bytes: the first piece holds the 59 that stay below 60000 bytes with the
    // type word.
    Bytes records;
    for (int i = 0; i < 70; ++i) {
        // 8 bytes of header and 992 of text make 1000, an even length that needs no pad. The
        // changing letter makes a lost, repeated or swapped neighbour show in the byte comparison.
        Bytes r = textRun(std::string(992, static_cast<char>('a' + i % 26)));
        records.insert(records.end(), r.begin(), r.end());
    }
    COMPOSITE *source = composite({records});
    const std::string file = path("records.cd");
    ASSERT_EQ(writeFile(source, file), ZKSUCCESS);

    COMPOSITE *read = composite({});
    ASSERT_EQ(CompAppendFile(read, file.c_str()), ZKSUCCESS);
    ASSERT_NE(read->segments, nullptr);
    EXPECT_EQ(read->segments->bytesUsed, 59000u);
    ASSERT_NE(read->segments->next, nullptr);
    // 59 records end at file offset 2 + 59000 = 59002, where the second piece starts and takes the
    // remaining 11 records.
    EXPECT_EQ(read->segments->next->bytesUsed, 11000u);
    EXPECT_EQ(read->segments->next->next, nullptr);
    EXPECT_EQ(recordsOf(read), records);

    // An empty composite makes a file of the type word alone, read back as no records.
    COMPOSITE *empty = composite({});
    ASSERT_EQ(writeFile(empty, path("empty.cd")), ZKSUCCESS);
    COMPOSITE *none = composite({});
    EXPECT_EQ(CompAppendFile(none, path("empty.cd").c_str()), ZKSUCCESS);
    EXPECT_EQ(none->segments, nullptr);
}

TEST_F(FilesTest, FilesThatAreNoRecordFilesAreRefused) {
    const Bytes type = {1, 0};
    // 2 + 8 + 6 = 16 bytes. Without the last three, 11 bytes remain for a record whose header says
    // 14.
    const Bytes whole = join({type, textRun("abcdef")});
    // The signature word 0x0001 is followed by a 32-bit length, 0x0000EA70 = 60016, that counts
    // the header too. The record exceeds the 59997 bytes a piece may keep.
    Bytes huge = {0x01, 0x00, 0x70, 0xEA, 0x00, 0x00};  // one record of 60016 bytes
    huge.resize(60016, 0);
    const struct {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"a record cut short", Bytes(whole.begin(), whole.end() - 3)},
        {"a record of length 0", join({type, Bytes{0x85, 0xFF, 0x00, 0x00}})},
        {"a record that fits no piece", join({type, huge})},
        // The first piece is sound; the damage is in the second.
        {"damage in a later piece",
         join({type, textRun(std::string(30000, 'x')), textRun(std::string(29980, 'y')),
               Bytes{0x85, 0xFF, 0x02, 0x00}})},
    };
    for (const auto &c : cases) {
        writeBytes(path("bad.cd"), c.bytes);
        COMPOSITE *read = composite({});
        EXPECT_EQ(CompAppendFile(read, path("bad.cd").c_str()), ZKFAIL_BAD_FORMAT) << c.what;
        // In the last case the two runs of 30008 and 29988 bytes fill a first segment of 59996
        // bytes before the record with length 2 fails, so the reader has to free what it already
        // linked.
        EXPECT_EQ(read->segments, nullptr) << c.what;
    }
    COMPOSITE *read = composite({});
    EXPECT_EQ(CompAppendFile(read, path("missing.cd").c_str()), ZKFAIL_BAD_FORMAT);
}

TEST_F(FilesTest, ImportWritesTheItemsOnlyAfterTheWholeFileIsRead) {
    COMPOSITE *source = composite({join({textRun("imported"), paragraph()})});
    const std::string file = path("in.cd");
    ASSERT_EQ(writeFile(source, file), ZKSUCCESS);
    ASSERT_EQ(VSFItemSetText(note, "Body", "old", 3), VNOERROR);

    // A failed read leaves the items and the open composite of the name alone.
    const ZKHANDLE open = composite({textRun("open")}, "Body")->link.handle;
    writeBytes(path("bad.cd"), {1, 0, 0x85, 0xFF});
    ZKHANDLE h = 7;
    EXPECT_EQ(
        ZKICompositeImportCore(session, &doc, "Body", path("bad.cd").c_str(), nullptr, nullptr, &h),
        ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(items("Body").size(), 1u);
    EXPECT_NE(_GetComposite(session, open), nullptr);

    // Without an out-handle the records are in the items and no composite stays open.
    session->lastError = 0;
    ASSERT_EQ(
        ZKICompositeImportCore(session, &doc, "Body", file.c_str(), nullptr, nullptr, nullptr),
        ZKSUCCESS);
    // Writing the items closes the composite that was open under the same name.
    EXPECT_EQ(_GetComposite(session, open), nullptr);
    EXPECT_EQ(doc.composites, source) << "no other composite stays open";
    EXPECT_EQ(source->nextInDocument, nullptr);
    const auto stored = items("Body");
    // The old text item is replaced, not added to, and the stored value starts at the first
    // record, without the file's type word.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, VTYPE_COMPOSITE);
    EXPECT_EQ(stored[0].second, join({textRun("imported"), paragraph()}));

    // With an out-handle the composite stays open and unmodified.
    ASSERT_EQ(ZKICompositeImportCore(session, &doc, nullptr, file.c_str(), "", nullptr, &h),
              ZKSUCCESS);
    // texts gives a text run as its text and the paragraph record as #4.
    EXPECT_EQ(texts(h), "imported,#4");
}

TEST_F(FilesTest, ExportWritesARecordFileThatImportsToTheSameRecords) {
    // Two segments, to show that the file runs on from one to the next with the type word written
    // once.
    COMPOSITE *source = composite({join({textRun("one"), paragraph()}), textRun("two")});
    const std::string file = path("out.cd");
    ASSERT_EQ(ZKICompositeExportCore(session, source, file.c_str(), nullptr), ZKSUCCESS);
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, join({Bytes{1, 0}, textRun("one"), paragraph(), textRun("two")}));
    ZKHANDLE h = ZKNULLHANDLE;
    ASSERT_EQ(ZKICompositeImportCore(session, &doc, nullptr, file.c_str(), nullptr, nullptr, &h),
              ZKSUCCESS);
    EXPECT_EQ(texts(h), "one,#4,two");

    // An export filter without the export bit in its number is refused.
    setting("EDITEXP1", "NoExport,1,_XNONE,,.N,");
    session->lastError = 0;
    // The name is found, but number 1 lacks bit 2, which the usable export entries with 2 and 3
    // both have.
    EXPECT_EQ(ZKICompositeExportCore(session, source, file.c_str(), "NoExport"),
              ZKFAIL_INVALID_IMPEXP);
    session->lastError = 0;
    EXPECT_EQ(ZKICompositeExportCore(session, source, file.c_str(), "Nothing"),
              ZKFAIL_INVALID_IMPEXP);
}

// The work of the Windows build, through a filter library built for the tests.
class FilterTest : public FilesTest {
  protected:
    void SetUp() override {
        // The base class goes first, because the directory change below uses its settings path.
        FilesTest::SetUp();
        setting("FilterDirectory", AVZAPI_TEST_FILTER_DIR);
        setting("EDITIMP4", "Records Text,1,_IRECORDS,IMPORT,.txt,");
        setting("EDITEXP6", "Records Text,2,_XRECORDS,EXPORT,.txt,");
        // Temporary files go to the current directory; a directory of this test's own keeps the
        // count free of other tests running beside it.
        inDirectory_.emplace(settings_.path());
        // Counted after the directory change, so that this and the count in TearDown look at the
        // same place.
        temporaryBefore_ = temporaryFiles();
    }
    void TearDown() override {
        // Counts while the test's directory is still current; the order here reverses SetUp.
        EXPECT_EQ(temporaryFiles(), temporaryBefore_) << "a temporary file was left behind";
        inDirectory_.reset();
        FilesTest::TearDown();
    }
    // The temporary files of the current directory.
    static int temporaryFiles() {
        int count = 0;
        // rfind from position 0 can match only at the start, so this counts names beginning with
        // ZKI.
        for (const auto &entry : std::filesystem::directory_iterator("."))
            if (entry.path().filename().string().rfind("ZKI", 0) == 0) ++count;
        return count;
    }
    static std::string lastErrorText() {
        char text[ZKMAXLEN_ERROR] = {};
        ZKSTATUS code = 0;
        ZKErrorFetch(&code, nullptr, text);
        return text;
    }
    int temporaryBefore_ = 0;
    std::optional<archivon_test::ScopedCwd> inDirectory_;
};

TEST_F(FilterTest, ImportAndExportGoThroughTheFilterLibrary) {
    const std::string text = path("note.txt");
    std::ofstream(text) << "filtered";
    ZKHANDLE h = ZKNULLHANDLE;
    // 0x0440000A without 0x00400000 is 0x0400000A. The filter library copies the font as it gets
    // it, so the bit is cleared outside the library.
    const uint32_t font = 0x0440000A;
    // The filter name matches although its case differs from the setting. The library writes a
    // record file of one text run, which is then read into the new composite.
    ASSERT_EQ(
        ZKICompositeImportCore(session, &doc, nullptr, text.c_str(), "records TEXT", &font, &h),
        ZKSUCCESS);
    EXPECT_EQ(texts(h), "filtered");
    ZKCDTEXT run{};
    uint32_t type = 5;
    ASSERT_EQ(ZKCDRecordGetPointer(h, 1, &type, &run), ZKSUCCESS);
    EXPECT_EQ(run.font, 0x0400000Au) << "the font's attribute bit 0x40 is cleared";

    const std::string out = path("out.txt");
    ASSERT_EQ(
        ZKICompositeExportCore(session, _GetComposite(session, h), out.c_str(), "Records Text"),
        ZKSUCCESS);
    std::ifstream in(out);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "filtered");
}

TEST_F(FilterTest, AFiltersOwnFailureCarriesTheLibrarysText) {
    // The library fails on any path that contains "broken", whatever the file holds.
    std::ofstream(path("broken.txt")) << "x";
    ZKHANDLE h = 7;
    ASSERT_EQ(VSFItemSetText(note, "Body", "old", 3), VNOERROR);
    // The library's own status comes back unchanged, not mapped to one of the ZKFAIL values.
    EXPECT_EQ(ZKICompositeImportCore(session, &doc, "Body", path("broken.txt").c_str(),
                                     "Records Text", nullptr, &h),
              0x1D05u);
    EXPECT_EQ(lastErrorText(), "records filter: the text cannot be read");
    EXPECT_EQ(items("Body").size(), 1u) << "the items are kept";
    EXPECT_EQ(session->messageModule, 0) << "the platform's texts are back";

    session->lastError = 0;
    COMPOSITE *c = composite({textRun("x")});
    // The library refuses on the path before it reads or writes, so the text comes from its second
    // string.
    EXPECT_EQ(ZKICompositeExportCore(session, c, path("broken.txt").c_str(), "Records Text"),
              0x1E06u);
    EXPECT_EQ(lastErrorText(), "records filter: the text cannot be written");

    // A filter whose library cannot be loaded is no filter.
    setting("EDITIMP5", "Missing,1,_IMISSING,IMPORT,.m,");
    session->lastError = 0;
    EXPECT_EQ(ZKICompositeImportCore(session, &doc, nullptr, path("note.txt").c_str(), "Missing",
                                     nullptr, &h),
              ZKFAIL_INVALID_IMPEXP);
}

#if !defined(_WIN32)
// (The Windows build imports and exports through its filter libraries: FilterTest.)
TEST_F(FilesTest, TheUnixBuildAnswersThatImportAndExportAreNotSupported) {
    // A real open composite, so the refusals below cannot come from a bad handle.
    const ZKHANDLE h = composite({textRun("x")})->link.handle;
    EXPECT_EQ(ZKCompositeExport(h, path("x.cd").c_str(), nullptr), ZKFAIL_NOT_SUPPORTED);
    EXPECT_EQ(ZKCompositeImport(h, "Body", path("x.cd").c_str(), nullptr, nullptr, nullptr),
              ZKFAIL_NOT_SUPPORTED);
    ZKSTATUS code = 0;
    // The refusal is also recorded for a later fetch, not only returned; the parts not wanted are
    // passed as null.
    ZKErrorFetch(&code, nullptr, nullptr);
    EXPECT_EQ(code, ZKFAIL_NOT_SUPPORTED);
    std::ifstream none(path("x.cd"));
    EXPECT_FALSE(none.good()) << "nothing is written";
}
#endif

}  // namespace
