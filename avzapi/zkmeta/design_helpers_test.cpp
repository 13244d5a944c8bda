// The design work the programs built on the library ask for: counting compound-document records,
// the default view of a new database, a form stored in a document, a server's catalog, names
// inside formula literals and the text of stored formulas.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "vantra/vcollection.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "zkmeta/design_test_fixture.h"

namespace {

using zkapi_test::DesignTest;

// Canonical records: a 0xFF.. word signature with a 16-bit length, a byte signature with a byte
// length, or a word signature below 0x100 with a 32-bit length.
std::string wordRecord(uint16_t signature, uint16_t length) {
    // The header is written low byte first, and the length counts these four bytes too. It must be
    // at least 4, or the resize below would cut the header itself.
    std::string r{static_cast<char>(signature & 0xFF), static_cast<char>(signature >> 8),
                  static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
    // The padding byte is not counted in the header: length 9 stays 9 there while the string grows
    // to 10 bytes, so the next record starts at an even offset.
    r.resize(length + (length & 1), '\0');
    return r;
}
std::string byteRecord(uint8_t signature, uint8_t length) {
    // Same scheme with a two-byte header: length 3 gives 4 bytes in the stream.
    std::string r{static_cast<char>(signature), static_cast<char>(length)};
    r.resize(length + (length & 1), '\0');
    return r;
}

// Each call adds one more item named "$Body", so a test builds a body of several items by calling
// it repeatedly. A failed ASSERT in here ends this helper only, not the test that called it.
void appendBody(VHANDLE note, const std::string &records, uint16_t type = VTYPE_COMPOSITE) {
    ASSERT_EQ(VSFItemAppend(note, 0, "$Body", 5, type, records.data(),
                            static_cast<uint32_t>(records.size())),
              VNOERROR);
}

TEST_F(DesignTest, CountsFieldRecordsOverEveryBodyItem) {
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
    // Starts at a wrong value, so the 0 expected below must have been written by the call. A note
    // without any "$Body" counts as an empty body and not as an error.
    uint32_t count = 9;
    EXPECT_EQ(ZKICompositeItemCountFields(note, "$Body", &count), ZKSUCCESS);
    EXPECT_EQ(count, 0u);
    // Odd lengths are padded in the stream; a 32-bit-length record is read past as a whole.
    appendBody(note, wordRecord(0xFF8A, 9) + byteRecord(0x81, 3) + wordRecord(0xFF84, 12) +
                         std::string("\x10\x00\x0A\x00\x00\x00\x00\x00\x00\x00", 10));
    // Three records in one item: an ordinary one, one with the counted signature but length 0, and
    // one that can only be reached by reading past the zero length.
    appendBody(note,
               wordRecord(0xFF8A, 6) + std::string("\x8A\xFF\x00\x00", 4) + wordRecord(0xFF8A, 6));
    // The first item gives 1. The second gives 2, its 6-byte record and the zero-length one, which
    // is counted itself before it stops the item; the last record is not reached. That makes 1 + 2
    // = 3.
    ASSERT_EQ(ZKICompositeItemCountFields(note, "$Body", &count), ZKSUCCESS);
    EXPECT_EQ(count, 3u);  // a record of length 0 ends the second item
    // The general count takes the signature as an argument; only the padded 3-byte record of the
    // first item carries 0x81.
    ASSERT_EQ(ZKICompositeItemCountKVCD(note, "$Body", 0x81, &count), ZKSUCCESS);
    EXPECT_EQ(count, 1u);
    // An item of another type ends the count.
    appendBody(note, "text", VTYPE_TEXT);
    // A valid field record behind the text item: were the text item merely skipped, the count
    // would rise to 4.
    appendBody(note, wordRecord(0xFF8A, 4));
    ASSERT_EQ(ZKICompositeItemCountFields(note, "$Body", &count), ZKSUCCESS);
    EXPECT_EQ(count, 3u);
    VSFNoteClose(note);

    // Damaged records: a length past the value's end, or below the record's own header.
    for (const std::string &damaged :
         {wordRecord(0xFF8A, 4) + std::string("\x8A\xFF\x40\x00", 4),
          std::string("\x8A\xFF\x02\x00", 4), std::string("\x81\x01", 2), std::string("\x8A", 1)}) {
        // A new note for each case, since appended items add up and an earlier damaged body would
        // decide the result. The cases are a length of 0x40 with 4 bytes left, a length of 2 under
        // a 4-byte header, a length of 1 under a 2-byte header, and a lone byte too short for a
        // header.
        ASSERT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
        appendBody(note, damaged);
        // In the first case a good record precedes the damaged one, and the call still fails as a
        // whole instead of returning a partial count.
        EXPECT_EQ(ZKICompositeItemCountFields(note, "$Body", &count), ZKFAIL_BAD_FORMAT);
        VSFNoteClose(note);
    }
    unsigned char font[4] = {0x0A, 0x00, 0x00, 0x01};
    _ZKI_ODSaFONTID(font);
    uint32_t host = 0;
    // Copied out rather than read through a cast pointer, which alignment and aliasing rules would
    // not allow for a byte array. The first stored byte, 0x0A, must end up as the lowest of the
    // value.
    memcpy(&host, font, 4);
    EXPECT_EQ(host, 0x0100000Au);
}

TEST_F(DesignTest, DefaultViewShowsEveryDocumentByNumber) {
    ASSERT_EQ(ZKIDbCreateDefaultView(db_), ZKSUCCESS);
    NOTEID viewId = 0;
    // The view is looked up by its class bits alone, so this also proves that it was stored as the
    // database's default view.
    ASSERT_EQ(VSFDbGetSpecialNoteID(db_, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_VIEW, &viewId),
              VNOERROR);
    EXPECT_EQ(titleOf(db_, viewId), (std::vector<std::string>{"(text)"}));
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, viewId, 0, &note), VNOERROR);
    char text[8] = {};
    EXPECT_EQ(VSFItemGetText(note, "$FormulaClass", text, sizeof text), 1);
    EXPECT_STREQ(text, "1");
    uint16_t type = 0;
    VBLOCKID item{};
    // The selection must be stored compiled; a formula kept as plain text would show another type
    // here.
    ASSERT_EQ(VSFItemInfo(note, "$Formula", 8, &item, &type, nullptr, nullptr), VNOERROR);
    EXPECT_EQ(type, VTYPE_FORMULA);
    uint16_t flags = 0;
    VSFItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr);
    // Only the summary bit is compared; other item flags may be set as well.
    EXPECT_EQ(flags & VITEM_SUMMARY, VITEM_SUMMARY);
    VSFNoteClose(note);

    // The platform's index of it lists a stored document.
    VHANDLE document = 0;
    // The test sets no items on this document, so the view must list it without relying on any
    // field.
    ASSERT_EQ(VSFNoteCreate(db_, &document), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(document, 0), VNOERROR);
    VSFNoteClose(document);
    VHANDLE collection = 0;
    // The database is passed twice because the view and the documents it indexes are in the same
    // one.
    ASSERT_EQ(
        VIFOpenCollection(db_, db_, viewId, 0, 0, &collection, nullptr, nullptr, nullptr, nullptr),
        VNOERROR);
    VCOLLECTIONPOSITION position{};
    uint32_t returned = 0;
    VHANDLE buffer = 0;
    ASSERT_EQ(VIFReadEntries(collection, &position, 1, 1, 1, 0xFFFFFFFF, VREAD_NOTEID, &buffer,
                             nullptr, nullptr, &returned, nullptr),
              VNOERROR);
    EXPECT_EQ(returned, 1u);
    // The returned buffer belongs to the test and is released before the collection is closed.
    if (buffer != 0) OSMemFree(buffer);
    VIFCloseCollection(collection);
}

TEST_F(DesignTest, EmbedsAFormInADocument) {
    VHANDLE form = 0;
    ASSERT_EQ(VSFNoteCreate(db_, &form), VNOERROR);
    const uint16_t formClass = VNOTE_CLASS_FORM;
    // Must be set before the note is stored: EmbedForm looks the form up by name within the form
    // class.
    VSFNoteSetInfo(form, VNOTE_INFO_CLASS, &formClass);
    VSFItemSetText(form, "$TITLE", "Memo", 65535);
    VSFItemAppend(form, 0, "$Info", 5, VTYPE_COMPOSITE, "\x86\x02", 2);
    VSFItemAppend(form, 0, "$Body", 5, VTYPE_COMPOSITE, "\x81\x02", 2);
    // A second item of the same name, to show that the copy goes through all of them and does not
    // stop at the first.
    VSFItemAppend(form, 0, "$Body", 5, VTYPE_COMPOSITE, "\x81\x02", 2);
    ASSERT_EQ(VSFNoteUpdate(form, 0), VNOERROR);
    VSFNoteClose(form);
    makeNote(VNOTE_CLASS_FORM, "Bare");

    VHANDLE document = 0;
    ASSERT_EQ(VSFNoteCreate(db_, &document), VNOERROR);
    VSFItemSetText(document, "Form", "Memo", 65535);
    EXPECT_EQ(EmbedForm(database_, document, "Nothing"), ZKFAIL_FORM_UNAVAIL);
    // "$Info" is the first item EmbedForm requires, and this form fails there, before anything is
    // copied.
    EXPECT_EQ(EmbedForm(database_, document, "Bare"), uint32_t{VERR_ITEM_NOT_FOUND});
    VHANDLE fresh = 0;
    ASSERT_EQ(VSFNoteCreate(db_, &fresh), VNOERROR);
    // A "Form" item is put in place so that its removal can be checked after the embedding.
    VSFItemSetText(fresh, "Form", "Memo", 65535);
    ASSERT_EQ(EmbedForm(database_, fresh, "Memo"), ZKSUCCESS);
    uint32_t bodies = 0;
    ASSERT_EQ(ZKICompositeItemCountKVCD(fresh, "$Body", 0x81, &bodies), ZKSUCCESS);
    // One 0x81 record from each of the form's two "$Body" items.
    EXPECT_EQ(bodies, 2u);
    char text[16] = {};
    EXPECT_EQ(VSFItemGetText(fresh, "$TITLE", text, sizeof text), 4);
    // A document that carries its own form must not name one too, so the item is gone after
    // success.
    EXPECT_EQ(VSFItemInfo(fresh, "Form", 4, nullptr, nullptr, nullptr, nullptr),
              VERR_ITEM_NOT_FOUND);
    VSFNoteClose(fresh);
    VSFNoteClose(document);
}

TEST_F(DesignTest, OpensTheCatalogAndItsDefaultView) {
    SESSION *session = currentSession();
    // The catalog does not exist yet. The next call finds it but no default view inside, and gets
    // a different error.
    EXPECT_EQ(_GetCatalogView(session, nullptr), ZKFAIL_INVALID_DATABASE);
    ASSERT_EQ(VSFDbCreate("CATALOG.VSF", 0, VFALSE), VNOERROR);
    EXPECT_EQ(_GetCatalogView(session, nullptr), uint32_t{VERR_NOTE_NOT_FOUND});  // no view yet
    ZKSTATUS reported = 0;
    ZKErrorFetch(&reported, nullptr, nullptr);
    EXPECT_EQ(reported, uint32_t{VERR_NOTE_NOT_FOUND});
    // After the failure the session holds no open database, although the catalog itself could be
    // opened.
    EXPECT_EQ(session->catalog.database, 0);

    VHANDLE catalog = 0;
    ASSERT_EQ(VSFDbOpen("CATALOG.VSF", &catalog), VNOERROR);
    ASSERT_EQ(ZKIDbCreateDefaultView(catalog), ZKSUCCESS);
    VSFDbClose(catalog);
    ASSERT_EQ(_GetCatalogView(session, nullptr), ZKSUCCESS);
    EXPECT_NE(session->catalog.collection, 0);
    VCOLLECTIONPOSITION position{};
    memcpy(&position, session->catalog.position, sizeof position);
    EXPECT_EQ(position.level, 0);
    EXPECT_EQ(position.tumbler[0], 1u);
    // Asking for another server drops the view already open, even though the new one cannot be
    // opened: the collection is 0 afterwards.
    ASSERT_EQ(_GetCatalogView(session, "Server Two/Org"), ZKFAIL_INVALID_DATABASE);
    EXPECT_EQ(session->catalog.collection, 0);
    ZKICatalogClear(session);
    EXPECT_TRUE(closedEverywhere("CATALOG.VSF"));
    ASSERT_EQ(VSFDbOpen("CATALOG.VSF", &catalog), VNOERROR);
    ASSERT_EQ(ZKIDbCreateDefaultView(catalog), ZKSUCCESS);
    VSFDbClose(catalog);

    // The session's end closes it: the catalog can then be deleted.
    std::thread([] {
        // The thread starts a session of its own, separate from the fixture's, so that ending it
        // leaves the rest of the test usable.
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, ZKINITF_THREAD, 0, nullptr), ZKSUCCESS);
        SESSION *own = currentSession();
        ASSERT_EQ(_GetCatalogView(own, nullptr), ZKSUCCESS);
        // Confirms that the catalog really is held open here; without this the check after the
        // join would prove nothing.
        EXPECT_FALSE(closedEverywhere("CATALOG.VSF"));
        EXPECT_EQ(ZKTerm(ZKTERMF_THREAD), ZKSUCCESS);
    }).join();
    EXPECT_TRUE(closedEverywhere("CATALOG.VSF"));
}

TEST(DesignFormula, NamesGoInsideStringLiterals) {
    struct Case {
        const char *text;
        uint32_t length;
        const char *out;
    } const cases[] = {
        {"a\\b", 0, "a\\\\b"},   {"Say \"hi\"", 0, "Say \\\"hi\\\""}, {"plain", 0, "plain"},
        {"\\\\", 0, "\\\\\\\\"}, {"abc\\def", 4, "abc\\\\"},          {"", 0, ""},
    };
    for (const Case &c : cases) {
        char out[64];
        // The filling makes a missing terminator visible, above all for the empty text.
        memset(out, 'x', sizeof out);
        ZKIDesignGetFormulaFormat(out, c.text, c.length);
        EXPECT_STREQ(out, c.out) << c.text;
    }
    ZKIDesignGetFormulaFormat(nullptr, "a", 0);  // nothing to write to
}

TEST_F(DesignTest, FetchesTheTextOfStoredFormulas) {
    VHANDLE formula = 0;
    uint16_t length = 0;
    VSTATUS compileError = 0;
    ASSERT_EQ(VSFFormulaCompile(nullptr, 0, "SELECT Form = \"Memo\"", 20, &formula, &length,
                                &compileError, nullptr, nullptr, nullptr, nullptr),
              VNOERROR);
    // A pointer that is neither null nor valid, so the checks below show that the call replaced
    // it.
    char *text = reinterpret_cast<char *>(1);
    // The formula is passed as a locked pointer and stays locked for the call. The text is a
    // separate allocation: it is read after the formula is gone and released with free.
    char *returned = FetchDesignFormula(OSLockObject(formula), &text, 1);
    OSUnlockObject(formula);
    OSMemFree(formula);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(returned, text);
    EXPECT_NE(std::string(text).find("Memo"), std::string::npos);
    free(text);
    const unsigned char damaged[8] = {8, 0, 'F', 9, 0, 0, 0, 0};
    // The pointer still holds the address just freed, so the call must reset it when it fails.
    EXPECT_EQ(FetchDesignFormula(damaged, &text, 0), nullptr);
    EXPECT_EQ(text, nullptr);
}

}  // namespace
