// The attachments of encrypted documents: their data never reaches the database file in the
// clear, extraction needs the document's attachment key, and copies carry the data encrypted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "attach/attach_test_support.h"
#include "encryption/key_holders_test_support.h"
#include "vantra/vantra.h"

namespace vantra {
namespace {

using Key = std::vector<unsigned char>;

std::string repeated(const std::string &text, int times) {
    std::string all;
    while (times-- > 0) all += text;
    return all;
}

const std::string kContent = repeated("confidential attachment body 42; ", 40);

std::string readExtracted(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SealedAttachmentTest : public test::KeyHoldersFixture {
  protected:
    void SetUp() override {
        test::KeyHoldersFixture::SetUp();
        std::filesystem::create_directories(out);
        test::writeFile(out + "/report.txt", kContent);
        ASSERT_EQ(VSFDbCreate("docs.vsf", 0, VFALSE), VNOERROR);
        runAs("ann.id");
    }
    void TearDown() override {
        closeAll();
        test::KeyHoldersFixture::TearDown();
    }
    void runAs(const std::string &idFile) {
        closeAll();
        startAs(idFile);
        ASSERT_EQ(VSFDbOpen("docs.vsf", &db), VNOERROR);
    }
    void closeAll() {
        for (VHANDLE n : notes) VSFNoteClose(n);
        notes.clear();
        if (db != VNULLHANDLE) VSFDbClose(db);
        db = VNULLHANDLE;
    }
    VHANDLE track(VHANDLE note) {
        notes.push_back(note);
        return note;
    }
    // A document for Ann and Bob with a sealed item and the file attached (compressed or not),
    // encrypted and stored; its note id.
    NOTEID storeEncryptedWithFile(uint16_t encoding) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        track(note);
        EXPECT_EQ(appendText(note, "Secret", "sealed text", VITEM_SEAL), VNOERROR);
        EXPECT_EQ(appendText(note, "SecretEncryptionKeys", "CN=Ann/O=Acme"), VNOERROR);
        EXPECT_EQ(appendText(note, "PublicEncryptionKeys", "CN=Bob/O=Acme"), VNOERROR);
        EXPECT_EQ(VSFNoteAttachFile(note, "$FILE", 5, (out + "/report.txt").c_str(), "report.txt",
                                    encoding),
                  VNOERROR);
        VHANDLE copy = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCopyAndEncrypt(note, 0, &copy), VNOERROR);
        track(copy);
        EXPECT_EQ(VSFNoteUpdate(copy, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(copy, VNOTE_INFO_ID, &id);
        return id;
    }
    VHANDLE reopen(NOTEID id, VHANDLE from = VNULLHANDLE) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteOpen(from == VNULLHANDLE ? db : from, id, 0, &note), VNOERROR);
        return track(note);
    }
    // The attachment key the ID in use gets for the note (empty when it gets none).
    Key keyOf(VHANDLE note) {
        Key key(VSEC_ATTACHMENT_KEY_SIZE);
        if (VSFNoteDecrypt(note, 0, key.data()) != VNOERROR) return {};
        return key;
    }
    // Extracts the first attachment with the key (none when empty): the status, and the
    // content written ("<none>" when no file was written).
    std::pair<VSTATUS, std::string> extract(VHANDLE note, const Key &key, int n = 0) {
        const std::string target = out + "/extracted.txt";
        std::filesystem::remove(target);
        const VSTATUS st = VERR(VSFNoteExtractFile(note, test::fileItem(note, n), target.c_str(),
                                                   key.empty() ? nullptr : key.data()));
        return {st, std::filesystem::exists(target) ? readExtracted(target) : "<none>"};
    }
    bool onDisk(const std::string &database, const std::string &text) {
        return test::diskBytes(data + "/" + database).find(text) != std::string::npos;
    }

    const std::string out = dir.file("out");
    VHANDLE db = VNULLHANDLE;
    std::vector<VHANDLE> notes;
};

TEST_F(SealedAttachmentTest, OnlyTheDocumentKeyOpensTheData) {
    for (uint16_t encoding : {uint16_t{0}, uint16_t{VATTACH_COMPRESS}}) {
        SCOPED_TRACE(encoding);
        runAs("ann.id");
        const NOTEID id = storeEncryptedWithFile(encoding);
        EXPECT_FALSE(onDisk("docs.vsf", "confidential attachment"));

        VHANDLE note = reopen(id);
        EXPECT_EQ(extract(note, {}), std::pair(VSTATUS{VERR_ATTACH_NO_KEY}, std::string("<none>")));
        const Key annKey = keyOf(note);
        ASSERT_FALSE(annKey.empty());
        EXPECT_EQ(extract(note, Key(annKey.size(), 7)).first, VERR_ATTACH_NO_KEY);
        EXPECT_EQ(extract(note, annKey), std::pair(VSTATUS{VNOERROR}, kContent));

        runAs("bob.id");
        note = reopen(id);
        EXPECT_EQ(extract(note, keyOf(note)), std::pair(VSTATUS{VNOERROR}, kContent));
        runAs("mallory.id");
        note = reopen(id);
        EXPECT_TRUE(keyOf(note).empty());
        EXPECT_EQ(extract(note, {}).first, VERR_ATTACH_NO_KEY);
    }
}

TEST_F(SealedAttachmentTest, AttachmentsAddedLaterAreSealedOrRefused) {
    const NOTEID id = storeEncryptedWithFile(0);
    test::writeFile(out + "/later.txt", "later attachment text");
    // Not decrypted: its key is not at hand, so a new attachment cannot be stored.
    VHANDLE sealed = reopen(id);
    EXPECT_NE(test::fileItem(sealed).pool, VNULLHANDLE) << "listed before decryption";
    ASSERT_EQ(VSFNoteAttachFile(sealed, "$FILE", 5, (out + "/later.txt").c_str(), nullptr, 0),
              VNOERROR);
    EXPECT_EQ(VERR(VSFNoteUpdate(sealed, 0)), VERR_SEAL_NO_KEY);
    // Decrypted: stored sealed with the document's key. A sealed object item stays an item.
    VHANDLE note = reopen(id);
    const Key key = keyOf(note);
    ASSERT_EQ(VSFNoteAttachFile(note, "$FILE", 5, (out + "/later.txt").c_str(), nullptr, 0),
              VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    EXPECT_FALSE(onDisk("docs.vsf", "later attachment"));
    note = reopen(id);
    EXPECT_EQ(extract(note, {}, 1).first, VERR_ATTACH_NO_KEY);
    EXPECT_EQ(extract(note, key, 1),
              std::pair(VSTATUS{VNOERROR}, std::string("later attachment text")));
}

TEST_F(SealedAttachmentTest, CopiesCarryTheDataEncryptedAndANewKeyReplacesTheOld) {
    const NOTEID id = storeEncryptedWithFile(0);
    VHANDLE note = reopen(id);
    const Key oldKey = keyOf(note);

    // A copy of the database carries the data as it is stored.
    VHANDLE copyDb = VNULLHANDLE;
    ASSERT_EQ(VSFDbCreateAndCopy("docs.vsf", "copy.vsf", VNOTE_CLASS_ALL, 0, 0, &copyDb), VNOERROR);
    EXPECT_FALSE(onDisk("copy.vsf", "confidential attachment"));
    OID oid{};
    NOTEID there = 0;
    ASSERT_EQ(VSFDbGetNoteInfo(db, id, &oid, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFDbGetNoteInfoByUNID(copyDb, &oid.unid, &there, nullptr, nullptr, nullptr),
              VNOERROR);
    VHANDLE copied = reopen(there, copyDb);
    EXPECT_EQ(extract(copied, {}).first, VERR_ATTACH_NO_KEY);
    EXPECT_EQ(extract(copied, oldKey).second, kContent);

    // Copied into a plain note by someone holding the key, the data is that note's, in the clear.
    VHANDLE plain = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &plain), VNOERROR);
    track(plain);
    ASSERT_EQ(VSFItemCopy(plain, test::fileItem(note)), VNOERROR);
    EXPECT_EQ(extract(plain, {}).second, kContent);

    // Encrypted again: a new document key, and the stored data follows it.
    VHANDLE again = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCopyAndEncrypt(note, 0, &again), VNOERROR);
    track(again);
    ASSERT_EQ(VSFNoteUpdate(again, 0), VNOERROR);
    note = reopen(id);
    const Key newKey = keyOf(note);
    EXPECT_NE(newKey, oldKey);
    EXPECT_EQ(extract(note, oldKey).first, VERR_ATTACH_NO_KEY);
    EXPECT_EQ(extract(note, newKey).second, kContent);
    EXPECT_FALSE(onDisk("docs.vsf", "confidential attachment"));
    VSFDbClose(copyDb);
}

}  // namespace
}  // namespace vantra
