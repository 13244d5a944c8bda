// The full-text index options: case-sensitive matching, plain-text attachments, and sealed items
// (only in an encrypted database).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "encryption/key_holders_test_support.h"
#include "vantra/vantra.h"

namespace vantra {
namespace {

// Fixture whose databases are opened through create(), which records the handle in `open` for
// TearDown to close before the base fixture cleans up. A test that closes them itself has to empty
// the list, or they would be closed twice. Ann's ID is in use from the start.
class FullTextOptionsTest : public test::KeyHoldersFixture {
  protected:
    void SetUp() override {
        test::KeyHoldersFixture::SetUp();
        startAs("ann.id");
        std::filesystem::create_directories(files);
    }
    void TearDown() override {
        for (VHANDLE db : open) VSFDbClose(db);
        test::KeyHoldersFixture::TearDown();
    }
    VHANDLE create(const char *path, bool encrypted = false) {
        EXPECT_EQ(VSFDbCreateExtended(path, 0, VFALSE, encrypted ? VDB_CREATE_ENCRYPT : 0, 0, 0),
                  VNOERROR);
        VHANDLE db = VNULLHANDLE;
        EXPECT_EQ(VSFDbOpen(path, &db), VNOERROR);
        open.push_back(db);
        return db;
    }
    // Stores a document: a subject, optionally a sealed item (for Ann) and attached files
    // (name, bytes, compressed). Its note id.
    struct File {
        std::string name, bytes;
        bool compress = false;
    };
    NOTEID store(VHANDLE db, const std::string &subject, const std::string &sealed = "",
                 const std::vector<File> &attached = {}) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        EXPECT_EQ(appendText(note, "Subject", subject), VNOERROR);
        // Files are attached before the note is copied and encrypted, so that the copy carries
        // them and their contents are sealed along with the item.
        for (const File &file : attached) {
            const std::string path = files + "/" + file.name;
            test::writeFile(path, file.bytes);
            EXPECT_EQ(VSFNoteAttachFile(note, "$FILE", 5, path.c_str(), file.name.c_str(),
                                        file.compress ? VATTACH_COMPRESS : 0),
                      VNOERROR);
        }
        // `stored` is the note that gets saved: the note itself, or the encrypted copy made from
        // it. The copy has its own handle, so it is closed separately below.
        VHANDLE stored = note;
        if (!sealed.empty()) {
            EXPECT_EQ(appendText(note, "Secret", sealed, VITEM_SEAL), VNOERROR);
            EXPECT_EQ(VSFNoteCopyAndEncrypt(note, 0, &stored), VNOERROR);
        }
        EXPECT_EQ(VSFNoteUpdate(stored, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(stored, VNOTE_INFO_ID, &id);
        if (stored != note) VSFNoteClose(stored);
        VSFNoteClose(note);
        return id;
    }
    // The note ids a query finds, in id order (empty when nothing is found).
    std::vector<NOTEID> find(VHANDLE db, const char *query) {
        VHANDLE search = VNULLHANDLE, results = VNULLHANDLE;
        EXPECT_EQ(FTOpenSearch(&search), VNOERROR);
        uint32_t count = 0;
        const VSTATUS st = FTSearch(db, search, VNULLHANDLE, query, VFT_SEARCH_RET_IDTABLE, 0,
                                    VNULLHANDLE, &count, nullptr, &results);
        // The result table does not depend on the search handle, which can therefore be closed
        // before the scan.
        FTCloseSearch(search);
        std::vector<NOTEID> ids;
        if (st != VNOERROR) {
            EXPECT_EQ(VERR(st), VERR(VERR_FT_NO_MATCH)) << query;
            return ids;
        }
        NOTEID id = 0;
        for (VBOOL more = IDScan(results, VTRUE, &id); more; more = IDScan(results, VFALSE, &id))
            ids.push_back(id);
        IDDestroyTable(results);
        return ids;
    }
    VSTATUS index(VHANDLE db, uint32_t options) { return FTIndex(db, options, nullptr, nullptr); }

    const std::string files = dir.file("files");
    std::vector<VHANDLE> open;
};

using Ids = std::vector<NOTEID>;

TEST_F(FullTextOptionsTest, CaseSensitiveIndexesMatchCase) {
    VHANDLE db = create("cases.vsf");
    const NOTEID upper = store(db, "Apple pie for Ann");
    const NOTEID lower = store(db, "apple tart");
    ASSERT_EQ(index(db, 0), VNOERROR);
    // Without the case option both spellings match. The comparison also relies on note ids rising
    // in the order the notes were stored.
    EXPECT_EQ(find(db, "Apple"), (Ids{upper, lower}));

    ASSERT_EQ(index(db, VFT_INDEX_CASE_SENSITIVE), VNOERROR);  // a new option rebuilds
    struct Case {
        const char *query;
        Ids found;
    };
    // Prefixes and phrases keep case just as single words do, so App* leaves out "apple tart".
    // Field names do not: [Subject] still finds the field, whose name the index holds in lower
    // case.
    for (const Case &c :
         {Case{"Apple", {upper}}, Case{"apple", {lower}}, Case{"APPLE", {}}, Case{"App*", {upper}},
          Case{"\"Apple pie\"", {upper}}, Case{"\"apple pie\"", {}},
          Case{"apple OR Ann", {upper, lower}}, Case{"[Subject] contains tart", {lower}}}) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(find(db, c.query), c.found);
    }
}

TEST_F(FullTextOptionsTest, AttachmentTextIsIndexedForPlainTextFilesWhenAsked) {
    VHANDLE db = create("files.vsf");
    const NOTEID text = store(db, "first", "", {{"notes.txt", "the zeppelin forecast\nline two"}});
    const NOTEID packed = store(db, "second", "", {{"packed.txt", "a compressed zeppelin", true}});
    // The explicit length carries the string past its NUL. Built from the bare literal it would
    // end at "zeppelin", pass as plain text and become a hit.
    store(db, "third", "", {{"image.bin", std::string("zeppelin\0\x01\x02binary", 17)}});
    store(db, "fourth");
    ASSERT_EQ(index(db, 0), VNOERROR);
    EXPECT_EQ(find(db, "zeppelin"), Ids{});
    ASSERT_EQ(index(db, VFT_INDEX_ATTACHMENTS), VNOERROR);
    EXPECT_EQ(find(db, "zeppelin"), (Ids{text, packed}));
    // Attachment text is indexed under a field of its own, so a $FILE query reaches it and a
    // Subject query does not.
    EXPECT_EQ(find(db, "FIELD $FILE CONTAINS forecast"), Ids{text});
    EXPECT_EQ(find(db, "FIELD Subject CONTAINS zeppelin"), Ids{});
}

TEST_F(FullTextOptionsTest, SealedItemsAreIndexedOnlyInAnEncryptedDatabaseWhenAsked) {
    VHANDLE vault = create("vault.vsf", true);
    VHANDLE plain = create("plain.vsf");
    const NOTEID inVault =
        store(vault, "open words", "obsidian", {{"sealed.txt", "a sealed basilisk"}});
    store(plain, "open words", "obsidian", {{"sealed.txt", "a sealed basilisk"}});
    constexpr uint32_t kBoth = VFT_INDEX_ENCRYPTED | VFT_INDEX_ATTACHMENTS;
    for (VHANDLE db : {vault, plain}) {
        // With the sealed option off the seal is not opened at all, which leaves the sealed
        // attachment without a key as well.
        ASSERT_EQ(index(db, VFT_INDEX_ATTACHMENTS), VNOERROR);
        EXPECT_EQ(find(db, "obsidian"), Ids{}) << "sealed items stay out unless asked";
        EXPECT_EQ(find(db, "basilisk"), Ids{}) << "and so do sealed attachments";
        ASSERT_EQ(index(db, kBoth), VNOERROR);
    }
    EXPECT_EQ(find(vault, "obsidian"), Ids{inVault});
    EXPECT_EQ(find(vault, "basilisk"), Ids{inVault});
    EXPECT_EQ(find(plain, "obsidian"), Ids{}) << "a plain file would hold them in the clear";
    EXPECT_EQ(find(plain, "basilisk"), Ids{});
    // Looks at the raw bytes on disk, where the words would show if a document or the index held
    // them unencrypted.
    for (const char *file : {"vault.vsf", "plain.vsf"}) {
        const std::string bytes = test::diskBytes(data + "/" + file);
        EXPECT_EQ(bytes.find("obsidian"), std::string::npos) << file;
        EXPECT_EQ(bytes.find("basilisk"), std::string::npos) << file;
    }
    // An ID that cannot open the document indexes what it can: the rest stays out.
    ASSERT_EQ(VSFDbEncryptionAddID(vault, "CN=Bob/O=Acme"), VNOERROR);
    // The handles opened as Ann are closed before the ID changes, and the list is emptied so that
    // TearDown does not close them again.
    for (VHANDLE db : open) VSFDbClose(db);
    open.clear();
    startAs("bob.id");
    VHANDLE db = VNULLHANDLE;
    ASSERT_EQ(VSFDbOpen("vault.vsf", &db), VNOERROR);
    open.push_back(db);
    // The options equal those of Ann's last run and the document has not been saved since, so
    // without a forced rebuild the rows made with her key would stay.
    ASSERT_EQ(index(db, kBoth | VFT_INDEX_REINDEX), VNOERROR);
    EXPECT_EQ(find(db, "obsidian"), Ids{});
    // The clear subject is still found, which shows that the document was indexed and only its
    // sealed parts were left out.
    EXPECT_EQ(find(db, "words"), Ids{inVault});
}

}  // namespace
}  // namespace vantra
