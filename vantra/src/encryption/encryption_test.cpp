// Document encryption: who can decrypt, what is refused, and that the database file never holds
// the sealed items in the clear, whatever is saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encryption/key_holders_test_support.h"
#include "identity/identity_test_support.h"
#include "note/text_list.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

using identity::OpenedId;
using identity::test::makeId;

// The tests search the raw database bytes for this text, so it must not occur there for any other
// reason.
constexpr const char *kSecret = "launch code 4711";

VSTATUS appendList(VHANDLE note, const std::string &name, const std::vector<std::string> &texts) {
    const std::vector<std::string_view> entries(texts.begin(), texts.end());
    // The list value starts with its two-byte type word, but VSFItemAppend takes the type as a
    // parameter of its own: hence the data from byte 2 on and a length shorter by 2.
    const std::vector<unsigned char> value = note::textListValue(entries);  // type word first
    return VSFItemAppend(note, VITEM_SUMMARY | VITEM_NAMES, name.c_str(),
                         static_cast<uint16_t>(name.size()), VTYPE_TEXT_LIST, value.data() + 2,
                         static_cast<uint32_t>(value.size() - 2));
}

// An item that is not there reads as "", which is how the tests see that a sealed item is not
// available in the clear.
std::string textOf(VHANDLE note, const char *name) {
    char buffer[256] = "";
    const uint16_t length = VSFItemGetText(note, name, buffer, sizeof buffer);
    return std::string(buffer, length);
}

// True for a note that is still encrypted and also for one decrypted in memory, so it does not
// tell whether the secret can be read.
bool isSealed(VHANDLE note) {
    VBOOL sealed = VFALSE;
    EXPECT_EQ(VSFNoteIsSignedOrSealed(note, nullptr, &sealed), VNOERROR);
    return sealed == VTRUE;
}

using test::diskBytes;

// The key holders of key_holders_test_support.h, each opening "secret.vsf".
class EncryptionTest : public test::KeyHoldersFixture {
  protected:
    // The database is made once per test, then opened through runAs, so each test starts with
    // Ann's ID in use.
    void SetUp() override {
        test::KeyHoldersFixture::SetUp();
        ASSERT_EQ(VSFDbCreate("secret.vsf", 0, VFALSE), VNOERROR);
        runAs("ann.id");
    }
    void TearDown() override {
        // The handles are closed before the base fixture takes the platform down.
        closeAll();
        identity::test::PlatformFixture::TearDown();
    }
    // Restarts the platform under another ID. Handles from before are closed by then, so a test
    // keeps the note id and calls reopen.
    void runAs(const std::string &idFile) {
        closeAll();
        startAs(idFile);
        ASSERT_EQ(VSFDbOpen("secret.vsf", &db), VNOERROR);
    }
    void closeAll() {
        // Notes are closed before the database they came from. Emptying the list and resetting db
        // lets this run again with nothing open, as it does on the first runAs.
        for (VHANDLE n : notes) VSFNoteClose(n);
        notes.clear();
        if (db != VNULLHANDLE) VSFDbClose(db);
        db = VNULLHANDLE;
    }
    // Returns the handle so that a call can be wrapped in it. A tracked note is closed by TearDown
    // even when an ASSERT ends the test early.
    VHANDLE track(VHANDLE note) {
        notes.push_back(note);
        return note;
    }
    // A document with a clear subject and a sealed secret, for the given key names.
    VHANDLE document(const std::vector<std::string> &keys) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        EXPECT_EQ(appendText(note, "Subject", "open subject"), VNOERROR);
        EXPECT_EQ(appendText(note, "Secret", kSecret, VITEM_SEAL), VNOERROR);
        // With no names the item is left out altogether, which makes the ID in use the sole
        // recipient.
        if (!keys.empty()) {
            EXPECT_EQ(appendList(note, "PublicEncryptionKeys", keys), VNOERROR);
        }
        return track(note);
    }
    // Encrypts and stores the document; its note id.
    NOTEID storeEncrypted(VHANDLE note) {
        // Only the encrypted copy is stored, not the clear note, so a secret found on disk would
        // have come from the encrypted path.
        VHANDLE copy = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCopyAndEncrypt(note, 0, &copy), VNOERROR);
        track(copy);
        EXPECT_TRUE(isSealed(copy));
        EXPECT_EQ(VSFNoteUpdate(copy, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(copy, VNOTE_INFO_ID, &id);
        return id;
    }
    VHANDLE reopen(NOTEID id) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        return track(note);
    }
    // Compared before and after a save to see whether the save stored anything.
    uint32_t sequenceOf(VHANDLE note) {
        OID oid{};
        VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
        return oid.sequence;
    }
    std::string file() const { return data + "/secret.vsf"; }

    VHANDLE db = VNULLHANDLE;
    std::vector<VHANDLE> notes;
};

TEST_F(EncryptionTest, OnlyRecipientsDecryptAndTheFileNeverHoldsTheSecret) {
    // The short form and the full form both have to work, since recipientKeys makes names
    // canonical first. Ann's key comes from her own ID, Bob's from his certificate in the address
    // book.
    const NOTEID id = storeEncrypted(document({"Ann/Acme", "CN=Bob/O=Acme"}));
    EXPECT_EQ(diskBytes(file()).find(kSecret), std::string::npos);

    struct Reader {
        const char *idFile;
        VSTATUS decrypt;
    };
    for (const Reader &reader : {Reader{"ann.id", VNOERROR}, Reader{"bob.id", VNOERROR},
                                 Reader{"mallory.id", VERR_ID_NOT_RECIPIENT}}) {
        SCOPED_TRACE(reader.idFile);
        runAs(reader.idFile);
        VHANDLE note = reopen(id);
        EXPECT_TRUE(isSealed(note));
        EXPECT_EQ(textOf(note, "Secret"), "");
        EXPECT_EQ(textOf(note, "Subject"), "open subject");
        // Starts as zeros so that the check below can tell whether a key was written: it must be
        // nonzero exactly when decryption succeeds, and Mallory's must stay zero.
        unsigned char key[VSEC_ATTACHMENT_KEY_SIZE] = {};
        EXPECT_EQ(VERR(VSFNoteDecrypt(note, 0, key)), reader.decrypt);
        EXPECT_EQ(textOf(note, "Secret"), reader.decrypt == VNOERROR ? kSecret : "");
        EXPECT_EQ(std::vector<unsigned char>(key, key + sizeof key) !=
                      std::vector<unsigned char>(sizeof key, 0),
                  reader.decrypt == VNOERROR);
        EXPECT_TRUE(isSealed(note));
    }
}

TEST_F(EncryptionTest, ADecryptedNoteIsSealedAgainWhenStored) {
    const NOTEID id = storeEncrypted(document({"CN=Ann/O=Acme", "CN=Bob/O=Acme"}));
    runAs("bob.id");
    VHANDLE note = reopen(id);
    ASSERT_EQ(VSFNoteDecrypt(note, 0, nullptr), VNOERROR);
    const uint32_t sequence = sequenceOf(note);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    EXPECT_EQ(sequenceOf(note), sequence) << "decrypting alone changes nothing to store";

    // This change and the added item alter the clear table's digest, so the save has to make a new
    // "$Seal" value under the same document key.
    ASSERT_EQ(VSFItemSetText(note, "Secret", "new code 9999", 0xFFFF), VNOERROR);
    ASSERT_EQ(appendText(note, "Later", "added sealed after decryption", VITEM_SEAL), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    // Bob's copy in memory stays readable; the file holds neither the old nor the new secret.
    EXPECT_EQ(textOf(note, "Secret"), "new code 9999");
    // Includes the write-ahead log, so text written there and not yet moved into the main file is
    // found too.
    const std::string disk = diskBytes(file());
    for (const char *clear : {kSecret, "new code 9999", "added sealed after decryption"})
        EXPECT_EQ(disk.find(clear), std::string::npos) << clear;

    // Ann reads what Bob saved: the recipient list taken over at decryption must survive his save.
    runAs("ann.id");
    note = reopen(id);
    ASSERT_EQ(VSFNoteDecrypt(note, 0, nullptr), VNOERROR);
    EXPECT_EQ(textOf(note, "Secret"), "new code 9999");
    EXPECT_EQ(textOf(note, "Later"), "added sealed after decryption");
    // A copy of the decrypted note is sealed too when stored.
    VHANDLE copy = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCopy(note, &copy), VNOERROR);
    track(copy);
    OID fresh{};
    NOTEID zero = 0;
    // With an OID of its own and note id zero the copy is stored apart from its source, with the
    // seal that went along in the copy.
    ASSERT_EQ(VSFDbGenerateOID(db, &fresh), VNOERROR);
    ASSERT_EQ(VSFNoteSetInfo(copy, VNOTE_INFO_OID, &fresh), VNOERROR);
    ASSERT_EQ(VSFNoteSetInfo(copy, VNOTE_INFO_ID, &zero), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(copy, 0), VNOERROR);
    EXPECT_EQ(diskBytes(file()).find("new code 9999"), std::string::npos);
}

// Bob belongs to the same organisation as Ann, yet is refused: being a recipient is what counts.
TEST_F(EncryptionTest, WithoutKeyNamesOnlyTheIdInUseCanDecrypt) {
    const NOTEID id = storeEncrypted(document({}));
    runAs("bob.id");
    EXPECT_EQ(VERR(VSFNoteDecrypt(reopen(id), 0, nullptr)), VERR_ID_NOT_RECIPIENT);
    runAs("ann.id");
    VHANDLE note = reopen(id);
    ASSERT_EQ(VSFNoteDecrypt(note, 0, nullptr), VNOERROR);
    EXPECT_EQ(textOf(note, "Secret"), kSecret);
}

// Verification has to hold in both forms, still sealed and decrypted. It depends on the save
// reusing the "$Seal" value while the sealed items are unchanged; altering the secret must then
// break it.
TEST_F(EncryptionTest, ASignatureOnTheDecryptedNoteVerifiesOnTheStoredOne) {
    const NOTEID id = storeEncrypted(document({"CN=Ann/O=Acme"}));
    VHANDLE note = reopen(id);
    ASSERT_EQ(VSFNoteDecrypt(note, 0, nullptr), VNOERROR);
    ASSERT_EQ(VSFNoteSign(note), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VHANDLE stored = reopen(id);
    EXPECT_EQ(VSFNoteVerifySignature(stored, nullptr, nullptr, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFNoteDecrypt(stored, 0, nullptr), VNOERROR);
    EXPECT_EQ(VSFNoteVerifySignature(stored, nullptr, nullptr, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFItemSetText(stored, "Secret", "tampered", 0xFFFF), VNOERROR);
    EXPECT_EQ(VERR(VSFNoteVerifySignature(stored, nullptr, nullptr, nullptr, nullptr)),
              VERR_ID_BAD_SIGNATURE);
}

TEST_F(EncryptionTest, WhatCannotBeEncryptedIsRefusedAndNothingIsMade) {
    struct Case {
        const char *what;
        std::vector<std::string> keys;
        uint16_t flags;
        VSTATUS expected;
    };
    // Nobody has no certificate, while Mallory's is in the address book and fails on trust. The
    // flag case names no keys, so the flag alone can cause its refusal.
    const Case cases[] = {
        {"no certificate", {"CN=Nobody/O=Acme"}, 0, VERR_ID_CERT_NOT_FOUND},
        {"untrusted certifier", {"CN=Mallory/O=Other"}, 0, VERR_ID_UNTRUSTED},
        {"unknown flag", {}, 2, VERR_BAD_PARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Not null at first, so the test shows that a refused call resets the output handle.
        VHANDLE copy = 0x1234;
        EXPECT_EQ(VERR(VSFNoteCopyAndEncrypt(document(c.keys), c.flags, &copy)), c.expected);
        EXPECT_EQ(copy, VNULLHANDLE);
    }
    // A note that is not encrypted has nothing to decrypt.
    EXPECT_EQ(VERR(VSFNoteDecrypt(document({}), 0, nullptr)), VERR_SEAL_NOT_SEALED);
}

TEST_F(EncryptionTest, AnEncryptedNoteNotDecryptedTakesNoNewSealedItems) {
    const NOTEID id = storeEncrypted(document({"CN=Ann/O=Acme"}));
    runAs("bob.id");
    VHANDLE note = reopen(id);
    // An item without the seal flag needs no key, so Bob can store it although he cannot decrypt
    // the note.
    ASSERT_EQ(appendText(note, "Plain", "fine in the clear"), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    ASSERT_EQ(appendText(note, "Leak", "would be stored in the clear", VITEM_SEAL), VNOERROR);
    EXPECT_EQ(VERR(VSFNoteUpdate(note, 0)), VERR_SEAL_NO_KEY);
    VHANDLE copy = VNULLHANDLE;
    // Refused by a check of its own: the old sealed items would be needed in the clear to encrypt
    // them under a new key.
    EXPECT_EQ(VERR(VSFNoteCopyAndEncrypt(note, 0, &copy)), VERR_SEAL_NO_KEY);
    EXPECT_EQ(diskBytes(file()).find("would be stored"), std::string::npos);
}

}  // namespace
}  // namespace vantra
