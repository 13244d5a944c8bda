// File attachments of documents: attach, list, extract, delete and copy, and an extraction whose
// stored name tries to leave the working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zkdoc/document_test_fixture.h"

namespace zkapi_test {
namespace {

namespace fs = std::filesystem;

// Gives each test an unsaved document and a folder for source files. The helpers turn listings and
// file contents into plain values, so that a whole sequence of steps can be compared in one
// expectation.
class AttachmentTest : public DocumentTest {
  protected:
    void SetUp() override {
        // The base fixture comes first because the folder path and the new document both depend on
        // what it sets up; TearDown runs in the opposite order.
        DocumentTest::SetUp();
        setOption(ZKDATABASE_STRICT_BIND, 0);
        files_ = settings_.path() + "/files";
        fs::create_directories(files_);
        doc_ = createDoc(0);
    }
    void TearDown() override {
        // Changes are discarded, so a test may leave attachments unsaved in the document.
        ZKDocumentClose(doc_, ZKDOCWRITEF_DISCARD_CHANGES);
        DocumentTest::TearDown();
    }
    std::string file(const std::string &name, const std::string &content) const {
        const std::string path = files_ + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to an attach call. Binary mode keeps the byte count
        // exact on Windows.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string contentOf(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string, so a missing file shows up as a
        // content mismatch.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Runs the modes in order on one handle, each step starting from the position the last
    // successful one left. A failure becomes a "status N" entry in the list and does not stop the
    // sequence.
    std::vector<std::string> listed(ZKHANDLE handle, std::vector<uint32_t> modes) const {
        std::vector<std::string> names;
        for (const uint32_t mode : modes) {
            ZKATTACHMENT a{};
            const ZKSTATUS status = ZKAttachmentList(handle, mode, &a);
            names.push_back(status == ZKSUCCESS ? a.file_name : "status " + std::to_string(status));
        }
        return names;
    }

    std::string files_;
    ZKHANDLE doc_ = ZKNULLHANDLE;
};

TEST_F(AttachmentTest, AttachListAndExtractRoundTrip) {
    // The listed size is expected to be 5000 although this attachment is stored with compression,
    // so it must be the size of the original file.
    const std::string text(5000, 'x');
    ASSERT_EQ(ZKAttachmentAttach(doc_, file("report.txt", text).c_str(), nullptr, 0, 0), ZKSUCCESS);
    // Covers the other branch of each choice: an explicit name that differs from the file's, a
    // host kind other than local, and no compression.
    ASSERT_EQ(ZKAttachmentAttach(doc_, file("plain.bin", "abc").c_str(), "Stored.bin", 2,
                                 ZKATTACHF_NO_COMPRESS),
              ZKSUCCESS);
    // Without a name, the part of the path after its last '/', '\' or ':'. (Windows makes no file
    // whose name holds '\' or ':'; there they stand between the folders and after the drive.)
#if defined(_WIN32)
    std::filesystem::create_directories(files_ + "\\dir");
    const std::string lastPath = file("dir\\last.txt", "z");
    ASSERT_NE(lastPath.find(':'), std::string::npos);
#else
    // Elsewhere '\' and ':' are ordinary characters, so this is a single file in the folder. The
    // ':' comes last, which makes "last.txt" the derived name.
    const std::string lastPath = file("dir\\sub:last.txt", "z");
#endif
    // An empty name has to behave like a null one and fall back to the path.
    ASSERT_EQ(ZKAttachmentAttach(doc_, lastPath.c_str(), "", 0, 0), ZKSUCCESS);
    // 8 is the first host kind above the accepted range. The count of 3 checked below also shows
    // that the refused call attached nothing.
    EXPECT_EQ(ZKAttachmentAttach(doc_, file("bad.txt", "z").c_str(), nullptr, 8, 0),
              ZKFAIL_ILLEGAL_ENUM);
    ASSERT_EQ(ZKDocumentSave(doc_, 0), ZKSUCCESS);
    uint32_t count = 0;
    ASSERT_EQ(ZKDocumentGetProperty(doc_, ZKDOCUMENT_ATTACHMENTS, &count), ZKSUCCESS);
    EXPECT_EQ(count, 3u);

    // Opened again by note id after the save, so the listing below reads what was stored and not
    // the state of the handle that attached the files.
    const ZKHANDLE reopened = openDoc(doc(doc_)->noteId);
    ZKATTACHMENT a{};
    ASSERT_EQ(ZKAttachmentList(reopened, ZKLIST_FIRST, &a), ZKSUCCESS);
    EXPECT_STREQ(a.file_name, "report.txt");
    EXPECT_EQ(a.size, 5000u);
    EXPECT_EQ(a.flags, 0u);
    EXPECT_EQ(a.host_kind, 16u);  // the local host
    ASSERT_EQ(ZKAttachmentList(reopened, ZKLIST_NEXT, &a), ZKSUCCESS);
    EXPECT_STREQ(a.file_name, "Stored.bin");
    EXPECT_EQ(a.flags, uint32_t{ZKATTACHF_NO_COMPRESS});
    // Kind 2 went in as 0x0100 and comes back as 1 + 1.
    EXPECT_EQ(a.host_kind, 2u);
    ASSERT_EQ(ZKAttachmentList(reopened, ZKLIST_NEXT, &a), ZKSUCCESS);
    EXPECT_STREQ(a.file_name, "last.txt");

    const std::string out = settings_.path() + "/out.txt";
    // Stored as "report.txt": the search ignores letter case.
    ASSERT_EQ(ZKAttachmentExtract(reopened, "REPORT.TXT", out.c_str()), ZKSUCCESS);
    EXPECT_EQ(contentOf(out), text);
    EXPECT_EQ(ZKAttachmentExtract(reopened, "nothing.txt", out.c_str()), ZKFAIL_INVALID_ATTACHMENT);
    EXPECT_EQ(ZKAttachmentExtract(reopened, nullptr, out.c_str()), ZKFAIL_NULL_PARAMETER);
    ZKDocumentClose(reopened, 0);
}

TEST_F(AttachmentTest, ListingModes) {
    // On a document without attachments CURRENT has its own status, because it needs a position;
    // the moving modes report the end of the data.
    EXPECT_EQ(listed(doc_, {ZKLIST_CURRENT, ZKLIST_FIRST, ZKLIST_NEXT}),
              (std::vector<std::string>{"status " + std::to_string(ZKFAIL_DATA_UNAVAIL),
                                        "status " + std::to_string(ZKFAIL_END_OF_DATA),
                                        "status " + std::to_string(ZKFAIL_END_OF_DATA)}));
    for (const char *name : {"a", "b", "c"})
        ASSERT_EQ(ZKAttachmentAttach(doc_, file(name, name).c_str(), nullptr, 0, 0), ZKSUCCESS);
    // FIRST and NEXT reach b, CURRENT repeats it and PREVIOUS goes back to a. The second PREVIOUS
    // fails and leaves the position at a, from where LAST reaches c. NEXT then fails at c, REWIND
    // starts over at a, and 9 is outside the modes.
    EXPECT_EQ(listed(doc_, {ZKLIST_FIRST, ZKLIST_NEXT, ZKLIST_CURRENT, ZKLIST_PREVIOUS,
                            ZKLIST_PREVIOUS, ZKLIST_LAST, ZKLIST_NEXT, ZKLIST_REWIND, 9}),
              (std::vector<std::string>{"a", "b", "b", "a",
                                        "status " + std::to_string(ZKFAIL_END_OF_DATA), "c",
                                        "status " + std::to_string(ZKFAIL_END_OF_DATA), "a",
                                        "status " + std::to_string(ZKFAIL_ILLEGAL_ENUM)}));
}

TEST_F(AttachmentTest, ExtractionWithoutDestinationStaysInTheWorkingDirectory) {
    ASSERT_EQ(ZKAttachmentAttach(doc_, file("e.txt", "escaped?").c_str(), "../escape.txt", 0, 0),
              ZKSUCCESS);
    // Attached under this very name so that the refusal below comes from the destination check; a
    // missing attachment would give the same status and prove nothing.
    ASSERT_EQ(ZKAttachmentAttach(doc_, file("d.txt", "dots").c_str(), "..", 0, 0), ZKSUCCESS);
    const fs::path work = settings_.path() + "/work";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is changed only around the two
    // extractions and put back before anything is checked. No assertion that could leave the test
    // early stands in between.
    fs::current_path(work);
    const ZKSTATUS status = ZKAttachmentExtract(doc_, "../escape.txt", nullptr);
    // An empty path counts as no destination, just like the null one above.
    const ZKSTATUS dots = ZKAttachmentExtract(doc_, "..", "");
    fs::current_path(before);
    EXPECT_EQ(status, ZKSUCCESS);
    EXPECT_EQ(contentOf((work / "escape.txt").string()), "escaped?");
    // This is where "../escape.txt" would have landed if it had been resolved against the work
    // folder.
    EXPECT_FALSE(fs::exists(settings_.path() + "/escape.txt"));
    EXPECT_EQ(dots, ZKFAIL_INVALID_ATTACHMENT);
}

TEST_F(AttachmentTest, DeleteOnlyByTheAttachmentCalls) {
    ASSERT_EQ(ZKAttachmentAttach(doc_, file("a.txt", "a").c_str(), nullptr, 0, 0), ZKSUCCESS);
    ASSERT_EQ(ZKDocumentSave(doc_, 0), ZKSUCCESS);
    // Attachments are kept in "$FILE" items, but the general item call refuses to delete them by
    // that name.
    EXPECT_EQ(ZKItemDelete(doc_, "$FILE"), ZKFAIL_INVALID_ITEM);
    EXPECT_EQ(ZKAttachmentDelete(doc_, "other.txt"), ZKFAIL_INVALID_ATTACHMENT);
    // The save cleared the mark, and neither of the two refused deletions has set it again.
    EXPECT_EQ(doc(doc_)->comp.modified, 0u);
    ASSERT_EQ(ZKAttachmentDelete(doc_, "A.TXT"), ZKSUCCESS);
    EXPECT_EQ(doc(doc_)->comp.modified, 1u);
    EXPECT_EQ(listed(doc_, {ZKLIST_FIRST}),
              (std::vector<std::string>{"status " + std::to_string(ZKFAIL_END_OF_DATA)}));
}

TEST_F(AttachmentTest, CopyLeavesNoErrorAndKeepsTheSourcePosition) {
    for (const char *name : {"a", "b"})
        ASSERT_EQ(ZKAttachmentAttach(doc_, file(name, name).c_str(), nullptr, 0, 0), ZKSUCCESS);
    const ZKHANDLE target = createDoc(0);
    ZKATTACHMENT a{};
    // Puts the source position on b, the last attachment, so that a copy which failed to restore
    // it could not pass unnoticed.
    ASSERT_EQ(ZKAttachmentList(doc_, ZKLIST_LAST, &a), ZKSUCCESS);
    ASSERT_EQ(ZKAttachmentCopy(doc_, nullptr, target), ZKSUCCESS);
    EXPECT_EQ(ZKErrorFetch(nullptr, nullptr, nullptr), 0u);  // the listing's end is not an error
    EXPECT_EQ(listed(doc_, {ZKLIST_CURRENT}), (std::vector<std::string>{"b"}));
    EXPECT_EQ(listed(target, {ZKLIST_FIRST, ZKLIST_NEXT}), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ZKAttachmentCopy(doc_, "zzz", target), ZKFAIL_INVALID_ATTACHMENT);
    // Copies b a second time, as a name already present in the target is no obstacle; the target
    // now holds a, b, b.
    ASSERT_EQ(ZKAttachmentCopy(doc_, "B", target), ZKSUCCESS);
    EXPECT_EQ(listed(target, {ZKLIST_LAST}), (std::vector<std::string>{"b"}));
    ASSERT_EQ(ZKDocumentSave(target, 0), ZKSUCCESS);
    const std::string out = settings_.path() + "/copied";
    ASSERT_EQ(ZKAttachmentExtract(target, "a", out.c_str()), ZKSUCCESS);
    EXPECT_EQ(contentOf(out), "a");
    ZKDocumentClose(target, 0);
}

TEST_F(AttachmentTest, CopyIntoItselfCopiesEachAttachmentOnce) {
    for (const char *name : {"a", "b"})
        ASSERT_EQ(ZKAttachmentAttach(doc_, file(name, name).c_str(), nullptr, 0, 0), ZKSUCCESS);
    ZKATTACHMENT a{};
    // The position is on a, while the copying pass ends on b, so the CURRENT check below tells a
    // restored position from one left behind.
    ASSERT_EQ(ZKAttachmentList(doc_, ZKLIST_FIRST, &a), ZKSUCCESS);
    ASSERT_EQ(ZKAttachmentCopy(doc_, nullptr, doc_), ZKSUCCESS);
    EXPECT_EQ(listed(doc_, {ZKLIST_CURRENT}), (std::vector<std::string>{"a"}));
    // Two attachments were counted, so two copies follow the originals and the fifth step finds
    // the end.
    EXPECT_EQ(listed(doc_, {ZKLIST_FIRST, ZKLIST_NEXT, ZKLIST_NEXT, ZKLIST_NEXT, ZKLIST_NEXT}),
              (std::vector<std::string>{"a", "b", "a", "b",
                                        "status " + std::to_string(ZKFAIL_END_OF_DATA)}));
}

}  // namespace
}  // namespace zkapi_test
