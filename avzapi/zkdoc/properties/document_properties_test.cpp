// Document properties, formulas evaluated on documents, and encryption: a sealed document the ID
// in use can open and one it cannot.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "vantra/vruntime.h"
#include "vantra/vsecurity.h"
#include "zkdoc/document_test_fixture.h"
#include "zksupp/users/id_test_support.h"

namespace zkapi_test {
namespace {

// Drives the property calls, ZKDocumentExecute and ZKDocumentEncrypt on documents built with the
// DocumentTest helpers. DocumentPropertyTest adds shortcuts for 32-bit values; DocumentEncryptTest
// adds identities and sealed documents. The cases act through the public calls, then check
// statuses, the document structure behind the handle and what was stored. They close the handles
// they open, with ZKDOCWRITEF_DISCARD_CHANGES where pending edits are to be dropped.
class DocumentPropertyTest : public DocumentTest {
  protected:
    uint32_t get32(ZKHANDLE handle, uint32_t code, ZKSTATUS expected = ZKSUCCESS) const {
        // A value no test expects, so a getter that returns the right status without writing
        // anything still fails the caller's comparison.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(ZKDocumentGetProperty(handle, code, &value), expected) << code;
        return value;
    }
    ZKSTATUS set32(ZKHANDLE handle, uint32_t code, uint32_t value) const {
        return ZKDocumentSetProperty(handle, code, &value);
    }
};

TEST_F(DocumentPropertyTest, ReadsIdentityBindingAndFlags) {
    const NOTEID form = makeDocForm("Memo", {{.name = "Title", .formula = "\"t\""}});
    const ZKHANDLE h = createDoc(form);
    // Before the first save the ID is unavailable, yet 0 must be written over the starting value.
    EXPECT_EQ(get32(h, ZKDOCUMENT_NOTE_ID, ZKFAIL_DATA_UNAVAIL), 0u);
    EXPECT_EQ(get32(h, ZKDOCUMENT_BOUND), 1u);
    EXPECT_EQ(get32(h, ZKDOCUMENT_FORM_ID), form);
    // A new document counts as modified before a test puts any item; the save below clears this.
    EXPECT_EQ(get32(h, ZKDOCUMENT_MODIFIED), 1u);
    EXPECT_EQ(get32(h, ZKDOCUMENT_DATABASE), handle_);
    EXPECT_EQ(get32(h, ZKDOCUMENT_NOTE_CLASS), 1u);
    EXPECT_EQ(get32(h, ZKDOCUMENT_COMPUTE), 1u);
    EXPECT_EQ(get32(h, ZKDOCUMENT_IS_RESPONSE), 0u);
    EXPECT_EQ(get32(h, ZKDOCUMENT_ATTACHMENTS), 0u);
    ASSERT_EQ(ZKDocumentSave(h, 0), ZKSUCCESS);
    EXPECT_EQ(get32(h, ZKDOCUMENT_NOTE_ID), doc(h)->noteId);
    EXPECT_EQ(get32(h, ZKDOCUMENT_MODIFIED), 0u);

    // Creation time is the note part of the UNID; copies have UNIDs of their own.
    unsigned char unid[16] = {};
    unsigned char created[8] = {};
    ASSERT_EQ(ZKDocumentGetProperty(h, ZKDOCUMENT_UNID, unid), ZKSUCCESS);
    ASSERT_EQ(ZKDocumentGetProperty(h, ZKDOCUMENT_CREATED, created), ZKSUCCESS);
    // The note part is bytes 8 to 15 of the UNID.
    EXPECT_EQ(std::memcmp(unid + 8, created, 8), 0);
    EXPECT_EQ(ZKDocumentLocateByUnid(handle_, unid), doc(h)->noteId);
    uint32_t copied = 0;
    ASSERT_EQ(ZKDocumentCopy(handle_, doc(h)->noteId, handle_, &copied), ZKSUCCESS);
    const ZKHANDLE copy = openDoc(copied);
    unsigned char copyUnid[16] = {};
    ASSERT_EQ(ZKDocumentGetProperty(copy, ZKDOCUMENT_UNID, copyUnid), ZKSUCCESS);
    EXPECT_NE(std::memcmp(unid, copyUnid, 16), 0);

    // The codes 0 and 23 fall below and above the valid range, so both calls refuse them. The two
    // real codes can be read but not set.
    struct Case {
        uint32_t code;
        ZKSTATUS get;
        ZKSTATUS set;
    } cases[] = {{0, ZKFAIL_INVALID_PROPERTY, ZKFAIL_INVALID_PROPERTY},
                 {23, ZKFAIL_INVALID_PROPERTY, ZKFAIL_INVALID_PROPERTY},
                 {ZKDOCUMENT_NOTE_ID, ZKSUCCESS, ZKFAIL_READONLY_PROPERTY},
                 {ZKDOCUMENT_ADDED, ZKSUCCESS, ZKFAIL_READONLY_PROPERTY}};
    for (const Case &c : cases) {
        unsigned char value[32] = {};
        EXPECT_EQ(ZKDocumentGetProperty(h, c.code, value), c.get) << c.code;
        EXPECT_EQ(ZKDocumentSetProperty(h, c.code, value), c.set) << c.code;
    }
    EXPECT_EQ(ZKDocumentGetProperty(h, ZKDOCUMENT_BOUND, nullptr), ZKFAIL_NULL_PARAMETER);
    // One value for each part of the check: 0 has no bit, 3 has two, and 0x1000 is a single bit
    // above the 0x800 limit.
    for (const uint32_t bad : {0u, 3u, 0x1000u})
        EXPECT_EQ(set32(h, ZKDOCUMENT_NOTE_CLASS, bad), ZKFAIL_ILLEGAL_ENUM) << bad;
    ZKDocumentClose(copy, 0);
    ZKDocumentClose(h, 0);
}

TEST_F(DocumentPropertyTest, OlderCallersDoNotSeeLaterCodes) {
    // Below 0x40106, the version from which the later codes are visible.
    currentSession()->interfaceVersion = 0x40000;
    const ZKHANDLE h = createDoc(0);
    unsigned char value[16];
    EXPECT_EQ(ZKDocumentGetProperty(h, ZKDOCUMENT_ADDED, value), ZKFAIL_INVALID_PROPERTY);
    // This is the last code open to older callers. It gets past the version check and fails only
    // because the new document has no "$REF".
    EXPECT_EQ(ZKDocumentGetProperty(h, ZKDOCUMENT_PARENT_UNID, value), ZKFAIL_DATA_UNAVAIL);
    ZKDocumentClose(h, ZKDOCWRITEF_DISCARD_CHANGES);
}

TEST_F(DocumentPropertyTest, ParentMakesAResponseAndZeroAMainDocument) {
    const ZKHANDLE h = createDoc(0);
    unsigned char parent[16];
    // Sixteen different bytes, so that a swapped byte or word on the way into "$REF" and back
    // shows in the comparison.
    for (int i = 0; i < 16; ++i) parent[i] = static_cast<unsigned char>(i + 1);
    // Starts nonzero to prove that the failed read clears the output.
    unsigned char read[16] = {1};
    EXPECT_EQ(ZKDocumentGetProperty(h, ZKDOCUMENT_PARENT_UNID, read), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(read[0], 0);
    ASSERT_EQ(ZKDocumentSetProperty(h, ZKDOCUMENT_PARENT_UNID, parent), ZKSUCCESS);
    EXPECT_EQ(get32(h, ZKDOCUMENT_IS_RESPONSE), 1u);
    ASSERT_EQ(ZKDocumentGetProperty(h, ZKDOCUMENT_PARENT_UNID, read), ZKSUCCESS);
    EXPECT_EQ(std::memcmp(read, parent, 16), 0);
    const unsigned char none[16] = {};
    // Setting zero deletes the "$REF" written above and puts nothing in its place.
    ASSERT_EQ(ZKDocumentSetProperty(h, ZKDOCUMENT_PARENT_UNID, none), ZKSUCCESS);
    EXPECT_EQ(get32(h, ZKDOCUMENT_IS_RESPONSE), 0u);
    ZKDocumentClose(h, ZKDOCWRITEF_DISCARD_CHANGES);
}

TEST_F(DocumentPropertyTest, BindingIsSetAsideAndTakenBack) {
    const NOTEID form = makeDocForm("Memo", {{.name = "Title"}});
    const NOTEID id = makeDocument({{"Form", "Memo"}});
    // Names a form that this test does not create, so binding it has to fail.
    const NOTEID lacking = makeDocument({{"Form", "Nowhere"}});
    // With strict binding off the document opens without a bound form, which leaves the binding to
    // the calls below.
    setOption(ZKDATABASE_STRICT_BIND, 0);
    const ZKHANDLE h = openDoc(id);
    EXPECT_EQ(get32(h, ZKDOCUMENT_BOUND), 0u);
    ASSERT_EQ(set32(h, ZKDOCUMENT_BOUND, 1), ZKSUCCESS);
    EXPECT_EQ(get32(h, ZKDOCUMENT_FORM_ID), form);
    ASSERT_EQ(set32(h, ZKDOCUMENT_BOUND, 0), ZKSUCCESS);
    EXPECT_EQ(get32(h, ZKDOCUMENT_FORM_ID), 0u);
    EXPECT_EQ(ZKItemPut(h, "Free", 0, 0, ZKTYPE_TEXT, "x", 0), ZKSUCCESS);  // unbound: any name
    // Takes back the form set aside above. Field checks return with it, so the name accepted a
    // moment ago is now refused.
    ASSERT_EQ(set32(h, ZKDOCUMENT_BOUND, 1), ZKSUCCESS);
    EXPECT_EQ(ZKItemPut(h, "Free", 0, 0, ZKTYPE_TEXT, "x", 0), ZKFAIL_INVALID_FIELD);
    const ZKHANDLE other = openDoc(lacking);
    // This error comes from loading the form; the refusal made by bind itself would be
    // ZKFAIL_FORM_UNAVAIL.
    EXPECT_EQ(set32(other, ZKDOCUMENT_BOUND, 1), ZKFAIL_INVALID_FORM);
    ZKDocumentClose(other, 0);
    ZKDocumentClose(h, ZKDOCWRITEF_DISCARD_CHANGES);
}

TEST_F(DocumentPropertyTest, WindowTitleComesFromTheFormOnce) {
    const NOTEID form = makeDocForm("Memo", {{.name = "Title", .formula = "\"Hello\""}});
    VHANDLE note = 0;
    // The formula is added to the form note with platform calls and must be stored before
    // createDoc binds the form.
    ASSERT_EQ(VSFNoteOpen(db_, form, 0, &note), VNOERROR);
    const Bytes title = compile("\"Memo: \" + Title");
    ASSERT_EQ(VSFItemAppend(note, 0, "$WindowTitle", 12, VTYPE_FORMULA, title.data(),
                            static_cast<uint32_t>(title.size())),
              VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    const ZKHANDLE h = createDoc(form);
    // "Memo: " has 6 characters and "Hello" 5. Asking for the length already computes the title,
    // so the later reads only return the kept text.
    EXPECT_EQ(get32(h, ZKDOCUMENT_TITLE_LENGTH), 11u);
    char text[32] = {};
    ASSERT_EQ(ZKDocumentGetProperty(h, ZKDOCUMENT_TITLE, text), ZKSUCCESS);
    EXPECT_STREQ(text, "Memo: Hello");
    ASSERT_EQ(ZKItemPut(h, "Title", 0, 0, ZKTYPE_TEXT, "Changed", 0), ZKSUCCESS);
    ASSERT_EQ(ZKDocumentGetProperty(h, ZKDOCUMENT_TITLE, text), ZKSUCCESS);
    EXPECT_STREQ(text, "Memo: Hello");  // kept, not computed again
    ZKDocumentClose(h, ZKDOCWRITEF_DISCARD_CHANGES);
}

TEST_F(DocumentPropertyTest, ExecuteKeepsItsResultUntilTheNextSave) {
    setOption(ZKDATABASE_STRICT_BIND, 0);
    const ZKHANDLE h = createDoc(0);
    // Starts at 9, which is none of the results expected below: 1 for a formula that only
    // computes, 2 for one that sets a field, 3 for @DeleteDocument.
    uint32_t result = 9;
    ASSERT_EQ(ZKDocumentExecute(h, "1 + 2", &result), ZKSUCCESS);
    EXPECT_EQ(result, 1u);
    double number = 0;
    // Passes in the type to convert to, so one kept result comes back first as the number 3 and
    // then as the text "3".
    uint32_t wanted = ZKTYPE_NUMBER;
    ASSERT_EQ(ZKItemFetch(h, "$$ZKDocExecute!", nullptr, nullptr, &wanted, &number), ZKSUCCESS);
    EXPECT_EQ(number, 3);
    char text[16] = {};
    wanted = ZKTYPE_TEXT;
    ASSERT_EQ(ZKItemFetch(h, "$$ZKDocExecute!", nullptr, nullptr, &wanted, text), ZKSUCCESS);
    EXPECT_STREQ(text, "3");
    // No text: the formula compiled last for the database runs again.
    ASSERT_EQ(ZKItemPut(h, "A", 0, 0, ZKTYPE_TEXT, "x", 0), ZKSUCCESS);
    // Run after an edit and without a result pointer, so the save that follows has both a changed
    // item and a kept result to deal with.
    ASSERT_EQ(ZKDocumentExecute(h, nullptr, nullptr), ZKSUCCESS);
    ASSERT_EQ(ZKDocumentSave(h, 0), ZKSUCCESS);
    EXPECT_EQ(ZKItemFetch(h, "$$ZKDocExecute!", nullptr, nullptr, &wanted, text),
              ZKFAIL_INVALID_ITEM);

    // A formula that sets a field marks the document modified only when asked for the result.
    ASSERT_EQ(ZKDocumentExecute(h, "FIELD B := \"b\"; 1", nullptr), ZKSUCCESS);
    EXPECT_EQ(doc(h)->comp.modified, 0u);
    ASSERT_EQ(ZKDocumentExecute(h, "FIELD B := \"c\"; 1", &result), ZKSUCCESS);
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(doc(h)->comp.modified, 1u);
    ASSERT_EQ(ZKDocumentExecute(h, "@DeleteDocument", &result), ZKSUCCESS);
    EXPECT_EQ(result, 3u);

    // A formula that does not compile says where, and leaves no formula behind.
    EXPECT_EQ(ZKDocumentExecute(h, "1 + + )", &result), ZKFAIL_INVALID_FORMULA);
    char message[ZKMAXLEN_ERROR] = {};
    ZKErrorFetch(nullptr, nullptr, message);
    EXPECT_NE(std::string(message).find("Formula error near"), std::string::npos) << message;
    EXPECT_EQ(ZKDocumentExecute(h, "", nullptr), ZKFAIL_DATA_UNAVAIL);
    ZKDocumentClose(h, ZKDOCWRITEF_DISCARD_CHANGES);
}

// Encryption needs identities: a certifier, this server (the ID in use) and a user whose
// certificate is in the address book.
class DocumentEncryptTest : public DocumentTest {
  protected:
    // The first test registers the identities and keeps the bytes of the ID file and address book
    // in statics. Later tests write those bytes back to the data directory, so registration need
    // not be repeated for each test. KeyFileName is set last, once server.id exists.
    void SetUp() override {
        DocumentTest::SetUp();
        static std::string serverId;
        static std::string book;
        char data[VMAXPATH] = {};
        OSGetDataDirectory(data);
        const std::string dir = data;
        if (serverId.empty()) {
            registerAll();
            serverId = readAll(dir + "/server.id");
            book = readAll(dir + "/names.vsf");
        } else {
            std::ofstream(dir + "/server.id", std::ios::binary) << serverId;
            std::ofstream(dir + "/names.vsf", std::ios::binary) << book;
        }
        ASSERT_EQ(OSSetEnvironmentVariable("KeyFileName", "server.id"), VNOERROR);
    }
    void TearDown() override {
        // Cleared so that the setting does not carry over into tests that follow.
        OSSetEnvironmentVariable("KeyFileName", "");
        DocumentTest::TearDown();
    }
    // A file that cannot be opened gives an empty string; for the server ID that makes the next
    // SetUp register again.
    static std::string readAll(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void registerAll() {
        // The callback gets the certifier that is to certify Ann. Her registration asks for an ID
        // file and an address book entry, and the entry is what lets a document be sealed for her
        // by name. ASSERT_EQ returns from the lambda only, so a failure here does not stop
        // registerAll.
        registerServerIds([](VHANDLE certifier) {
            ASSERT_EQ(
                REGNewWorkstationExtended(
                    certifier, VREG_CLASS_FULL, nullptr, nullptr, "Ann Lee", nullptr, nullptr,
                    nullptr, "ann.id", nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                    nullptr, VREG_CREATE_IDFILE | VREG_CREATE_ADDR, 0, nullptr, nullptr),
                VNOERROR);
        });
    }

    // A stored document with a sealed item, encrypted as the flags and keys say.
    NOTEID encrypted(uint32_t flags, const char *keys) const {
        const ZKHANDLE h = createDoc(0);
        // EXPECT_EQ is used throughout because the ASSERT macros need a function that returns
        // void.
        EXPECT_EQ(ZKItemPut(h, "Secret", 0, 0, ZKTYPE_TEXT, "hidden", ZKITEMF_ENCRYPT), ZKSUCCESS);
        EXPECT_EQ(ZKItemPut(h, "Plain", 0, 0, ZKTYPE_TEXT, "open", 0), ZKSUCCESS);
        // Encryption comes before the save so that the stored note is already sealed. The note ID
        // exists only after the save and is read while the handle is still open.
        EXPECT_EQ(ZKDocumentEncrypt(h, flags, keys), ZKSUCCESS);
        EXPECT_EQ(ZKDocumentSave(h, 0), ZKSUCCESS);
        const NOTEID id = doc(h)->noteId;
        EXPECT_EQ(ZKDocumentClose(h, 0), ZKSUCCESS);
        return id;
    }
};

TEST_F(DocumentEncryptTest, SealedDocumentsOpenDecryptedOnlyForTheirRecipients) {
    setOption(ZKDATABASE_STRICT_BIND, 0);
    // Without flags or keys the document is sealed for the ID in use, so this test can open it
    // again; the second one names only Ann.
    const NOTEID mine = encrypted(0, nullptr);
    const NOTEID annOnly = encrypted(ZKDOCENCRYPTF_PRIVATE_KEY, "CN=Ann Lee/O=Org");
    EXPECT_EQ(storedText(mine, "Secret"), "<none>");  // never stored in the clear
    EXPECT_EQ(storedText(mine, "Plain"), "open");

    const ZKHANDLE readable = openDoc(mine);
    uint32_t flag = 0;
    ASSERT_EQ(ZKDocumentGetProperty(readable, ZKDOCUMENT_ENCRYPTED, &flag), ZKSUCCESS);
    EXPECT_EQ(flag, 1u);
    char text[32] = {};
    ASSERT_EQ(ZKItemFetch(readable, "Secret", nullptr, nullptr, nullptr, text), ZKSUCCESS);
    EXPECT_STREQ(text, "hidden");
    // Saved again, it stays sealed.
    ASSERT_EQ(ZKItemPut(readable, "Plain", 0, 0, ZKTYPE_TEXT, "changed", 0), ZKSUCCESS);
    // Closing with flags 0 stores the pending change without a separate save, as the stored texts
    // below show.
    ASSERT_EQ(ZKDocumentClose(readable, 0), ZKSUCCESS);
    EXPECT_EQ(storedText(mine, "Secret"), "<none>");
    EXPECT_EQ(storedText(mine, "Plain"), "changed");

    // Opening succeeds even though this ID cannot decrypt the note. The encrypted property then
    // reads 0, and the sealed item is reported as invalid rather than returned in its sealed form.
    const ZKHANDLE sealed = openDoc(annOnly);
    ASSERT_EQ(ZKDocumentGetProperty(sealed, ZKDOCUMENT_ENCRYPTED, &flag), ZKSUCCESS);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(ZKItemFetch(sealed, "Secret", nullptr, nullptr, nullptr, text), ZKFAIL_INVALID_ITEM);
    ZKDocumentClose(sealed, 0);
}

TEST_F(DocumentEncryptTest, RefusedKeysLeaveTheDocumentAsItWas) {
    setOption(ZKDATABASE_STRICT_BIND, 0);
    const ZKHANDLE h = createDoc(0);
    // A key list is already on the document, to show that the refused calls below neither use nor
    // remove it.
    ASSERT_EQ(ZKItemPut(h, "SecretEncryptionKeys", 0, 0, ZKTYPE_TEXT, "CN=Ann Lee/O=Org", 0),
              ZKSUCCESS);
    EXPECT_EQ(ZKDocumentEncrypt(h, ZKDOCENCRYPTF_PRIVATE_KEY, ""), ZKFAIL_NO_ACTION);
    EXPECT_EQ(ZKDocumentEncrypt(h, ZKDOCENCRYPTF_PRIVATE_KEY, nullptr), ZKFAIL_NO_ACTION);
    EXPECT_EQ(memoryText(h, "SecretEncryptionKeys"), "CN=Ann Lee/O=Org");
    // Starts at 1, so the 0 expected below must have been written by the call.
    uint32_t flag = 1;
    ASSERT_EQ(ZKDocumentGetProperty(h, ZKDOCUMENT_ENCRYPTED, &flag), ZKSUCCESS);
    EXPECT_EQ(flag, 0u);
    ZKDocumentClose(h, ZKDOCWRITEF_DISCARD_CHANGES);
}

}  // namespace
}  // namespace zkapi_test
