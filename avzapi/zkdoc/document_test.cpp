// Opening, creating, saving, closing, copying, deleting and locating documents, with and without
// strict binding, and the computation of a bound document's fields in every mode.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "vantra/vcollection.h"
#include "vantra/vods.h"
#include "zkdoc/document_test_fixture.h"

namespace zkapi_test {
namespace {

// Drives the document calls against the test database that the fixture keeps in `db_` and
// `handle_`. A typical test builds a form or stores notes directly through VSF calls, runs a ZK
// call, and compares its status with what the note then holds. `textOf` and `memoryText` read the
// note in memory, while `storedText` opens the note again by id, so a pair of checks tells a
// computed value from a saved one. Options set with `setOption` act on `handle_` and have to be in
// place before the document is opened or created.
class DocumentCallsTest : public DocumentTest {
  protected:
    // One form with a field of every kind.
    NOTEID orderForm() const {
        // The flags of the two computed fields differ in bit 0x008: Total has it, while Shown
        // lacks it and is expected to be missing from the stored note. Code's translation fails on
        // purpose, and Notes has no formula, so a create leaves it absent.
        return makeDocForm(
            "Order", {{.name = "Title", .formula = "\"Untitled\""},
                      {.name = "A", .type = VTYPE_NUMBER, .formula = "1"},
                      {.name = "B", .type = VTYPE_NUMBER, .formula = "2"},
                      {.name = "Total", .flags = 0x108, .type = VTYPE_NUMBER, .formula = "A + B"},
                      {.name = "Shown", .flags = 0x100, .formula = "Title + \"!\""},
                      {.name = "Name", .translation = "@UpperCase(Name)"},
                      {.name = "Code", .translation = "@Error"},
                      {.name = "Stamp", .flags = 0, .formula = "\"fixed\""},
                      {.name = "Notes"}});
    }
};

TEST_F(DocumentCallsTest, ComputeModesOnCreateSaveAndOpen) {
    const NOTEID form = orderForm();
    // The note is still unsaved here, so what the next checks find comes from the create alone.
    const ZKHANDLE h = createDoc(form);
    ASSERT_NE(doc(h)->boundForm, nullptr);
    // The note is lent, not handed over: it stays usable across the save below and must not be
    // closed here.
    const VHANDLE note = noteOf(h);
    // Default values on create; fields without a default are left alone.
    EXPECT_EQ(textOf(note, "Form"), "Order");
    EXPECT_EQ(textOf(note, "Title"), "Untitled");
    // A + B with the defaults 1 and 2. A missing item would give -1, so this also shows that Total
    // exists as a number.
    EXPECT_EQ(numberOf(note, "Total"), 3);
    // The formula reads Title, so Title's default has to be in the note before Shown is computed.
    EXPECT_EQ(textOf(note, "Shown"), "Untitled!");
    EXPECT_EQ(textOf(note, "Stamp"), "fixed");
    EXPECT_EQ(textOf(note, "Notes"), "<none>");

    // Replacing A does not recompute anything by itself: Total stays 3 until the save makes it 5 +
    // 2 = 7.
    setNumber(h, "A", 5);
    setText(h, "Name", "ann");
    setText(h, "Code", "kept");
    ASSERT_EQ(ZKDocumentSave(h, 0), ZKSUCCESS);
    // Read after the save, because `storedText` needs the id of a note that exists in the
    // database.
    const NOTEID id = doc(h)->noteId;
    ASSERT_NE(id, 0u);
    // Computed on save, translated on save; a failing translation keeps the value typed; the
    // display-only field is not stored but is back in memory.
    EXPECT_EQ(numberOf(note, "Total"), 7);
    EXPECT_EQ(storedText(id, "Name"), "ANN");
    EXPECT_EQ(storedText(id, "Code"), "kept");
    EXPECT_EQ(storedText(id, "Shown"), "<none>");
    EXPECT_EQ(textOf(note, "Shown"), "Untitled!");
    ASSERT_EQ(ZKDocumentClose(h, 0), ZKSUCCESS);

    // Open: display-only fields computed, missing fields present as empty text, nothing
    // translated until the next save.
    VHANDLE stored = 0;
    // The note is edited behind the document calls while no document has it open, so the next open
    // meets values that no save has processed.
    ASSERT_EQ(VSFNoteOpen(db_, id, 0, &stored), VNOERROR);
    // Lower case on purpose: had the open run the @UpperCase translation, the text would read
    // "BOB".
    ASSERT_EQ(VSFItemSetText(stored, "Name", "bob", 65535), VNOERROR);
    // The delete has to succeed, so the save must have stored a Notes item although the create
    // left none. Removing it gives the open a missing field to fill in.
    ASSERT_EQ(VSFItemDelete(stored, "Notes", 5), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(stored, 0), VNOERROR);
    VSFNoteClose(stored);
    const ZKHANDLE opened = openDoc(id);
    EXPECT_EQ(memoryText(opened, "Shown"), "Untitled!");
    EXPECT_EQ(memoryText(opened, "Name"), "bob");
    EXPECT_EQ(memoryText(opened, "Notes"), "");
    // Computing on open must not count as a change, otherwise the plain close below would write
    // the note.
    EXPECT_EQ(doc(opened)->comp.modified, 0u);
    ASSERT_EQ(ZKDocumentClose(opened, 0), ZKSUCCESS);
    EXPECT_EQ(storedText(id, "Notes"), "<none>");  // the computation alone stores nothing
}

TEST_F(DocumentCallsTest, ComputeOptionOffComputesNothing) {
    const NOTEID form = orderForm();
    // Set before the create, since the defaults would otherwise be filled in by that call.
    setOption(ZKDATABASE_STRICT_BIND_COMPUTE, 0);
    const ZKHANDLE h = createDoc(form);
    EXPECT_EQ(memoryText(h, "Title"), "<none>");
    ASSERT_EQ(ZKDocumentSave(h, 0), ZKSUCCESS);
    // Neither the create nor the save has computed the field, so it is absent even in memory.
    EXPECT_EQ(memoryText(h, "Shown"), "<none>");
    ZKDocumentClose(h, 0);
}

TEST_F(DocumentCallsTest, StrictBindingOffLeavesDocumentsUnbound) {
    const NOTEID form = orderForm();
    const NOTEID id = makeDocument({{"Form", "Order"}, {"Title", "T"}});
    // Changed before both calls below, because binding is decided when a document is created or
    // opened.
    setOption(ZKDATABASE_STRICT_BIND, 0);
    const ZKHANDLE created = createDoc(form);
    EXPECT_EQ(doc(created)->boundForm, nullptr);
    // The form is still remembered, in the other pointer, and its name still reaches the Form
    // item. Code that needs a form for computing has to test `boundForm`.
    EXPECT_NE(doc(created)->unboundForm, nullptr);
    EXPECT_EQ(memoryText(created, "Form"), "Order");
    const ZKHANDLE opened = openDoc(id);
    EXPECT_EQ(doc(opened)->boundForm, nullptr);
    // Title is "T", so a computed field would read "T!" here.
    EXPECT_EQ(memoryText(opened, "Shown"), "<none>");
    ZKDocumentClose(created, 0);
    ZKDocumentClose(opened, 0);
}

TEST_F(DocumentCallsTest, OpenFailures) {
    // The returned id is not needed; the form only has to exist so that the name "order" can be
    // resolved.
    orderForm();
    const NOTEID formNote = makeForm("Other", {docFieldRecord({.name = "X"})});
    const NOTEID lacking = makeDocument({{"Form", "Missing"}});
    const NOTEID formless = makeDocument({{"Title", "x"}});
    const NOTEID named = makeDocument({{"Form", "order"}});  // names compare case-blind
    struct Case {
        NOTEID id;
        uint32_t status;
    } cases[] = {{0, ZKFAIL_INVALID_DOCUMENT},       {0x7FF0, ZKFAIL_INVALID_DOCUMENT},
                 {formNote, ZKFAIL_DESIGN_DOCUMENT}, {lacking, ZKFAIL_INVALID_FORM},
                 {formless, ZKFAIL_FORM_UNAVAIL},    {named, ZKSUCCESS}};
    for (const Case &c : cases) {
        // A value that is no null handle, so the check below proves that a failing open resets the
        // output.
        ZKHANDLE h = 1234;
        EXPECT_EQ(ZKDocumentOpen(handle_, c.id, 0, &h), c.status) << c.id;
        ZKSTATUS last = 0;
        // The session's last error has to agree with the returned status, also after a success,
        // where it must be 0.
        ZKErrorFetch(&last, nullptr, nullptr);
        EXPECT_EQ(last, c.status) << c.id;
        EXPECT_EQ(h != ZKNULLHANDLE, c.status == ZKSUCCESS) << c.id;
        if (h != ZKNULLHANDLE) ZKDocumentClose(h, 0);
    }
    // The missing output pointer is reported before anything else: the next call also passes a
    // wrong database handle and gets the same status.
    EXPECT_EQ(ZKDocumentOpen(handle_, formless, 0, nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKDocumentOpen(handle_ + 1, formless, 0, nullptr), ZKFAIL_NULL_PARAMETER);
    ZKHANDLE h = 0;
    EXPECT_EQ(ZKDocumentOpen(handle_ + 1, formless, 0, &h), ZKFAIL_INVALID_DATABASE);

    // The default form binds a document without "Form"; design notes open when allowed.
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_DEFAULT_FORM, &formNote), ZKSUCCESS);
    // The same note failed with ZKFAIL_FORM_UNAVAIL in the loop above; only the default form has
    // changed since.
    h = openDoc(formless);
    EXPECT_STREQ(doc(h)->boundForm->name, "Other");
    ZKDocumentClose(h, 0);
    setOption(ZKDATABASE_DOCOPEN_DESIGN, 1);
    h = openDoc(formNote);
    // A design note stays unbound even though a default form is set at this point.
    EXPECT_EQ(doc(h)->boundForm, nullptr);
    ZKDocumentClose(h, 0);
}

TEST_F(DocumentCallsTest, CreateRefusesWhatIsNoForm) {
    const NOTEID subform = makeSubform("Part", {docFieldRecord({.name = "X"})});
    const NOTEID data = makeDocument({{"Title", "x"}});
    // A subform, a data note and an id without a note are all refused with the same status.
    for (const NOTEID id : {subform, data, NOTEID{0x7FF0}}) {
        // Starts as a non-null value to show that the refused create overwrites it.
        ZKHANDLE h = 99;
        EXPECT_EQ(ZKDocumentCreate(handle_, id, &h), ZKFAIL_INVALID_FORM) << id;
        EXPECT_EQ(h, ZKNULLHANDLE);
    }
    // Form id 0 is no error: it asks for a document without a form.
    const ZKHANDLE plain = createDoc(0);
    EXPECT_EQ(doc(plain)->newDocument, 1u);
    // Discarding keeps the close from storing this empty document.
    ZKDocumentClose(plain, ZKDOCWRITEF_DISCARD_CHANGES);
}

TEST_F(DocumentCallsTest, SaveStoresOnlyChangesAndDiscardForgetsThem) {
    const NOTEID id = makeDocument({{"Title", "x"}});
    // The note has no Form item, so with strict binding on the open would fail for want of a form.
    setOption(ZKDATABASE_STRICT_BIND, 0);
    const ZKHANDLE h = openDoc(id);
    // The sequence number is the baseline: a save that really stores the note would raise it.
    const uint32_t before = sequenceOf(id);
    ASSERT_EQ(ZKDocumentSave(h, 0), ZKSUCCESS);
    EXPECT_EQ(sequenceOf(id), before);  // unchanged: nothing stored
    setText(h, "Title", "y");
    // With the discard flag the call succeeds without writing and clears the modified mark, which
    // is why the plain close after it stores nothing either.
    ASSERT_EQ(ZKDocumentSave(h, ZKDOCWRITEF_DISCARD_CHANGES), ZKSUCCESS);
    EXPECT_EQ(doc(h)->comp.modified, 0u);
    ASSERT_EQ(ZKDocumentClose(h, 0), ZKSUCCESS);
    EXPECT_EQ(sequenceOf(id), before);
    EXPECT_EQ(storedText(id, "Title"), "x");

    // A close saves a modified document unless told to discard.
    const ZKHANDLE again = openDoc(id);
    setText(again, "Title", "z");
    ASSERT_EQ(ZKDocumentClose(again, 0), ZKSUCCESS);
    EXPECT_EQ(storedText(id, "Title"), "z");
    // The close has ended the handle, so a later call with it must fail and not reach the freed
    // document.
    EXPECT_EQ(ZKDocumentSave(again, 0), ZKFAIL_INVALID_DOCUMENT);
}

TEST_F(DocumentCallsTest, DatabaseCloseSavesDocumentsOnlyWhenAsked) {
    const NOTEID id = makeDocument({{"Title", "x"}});
    setOption(ZKDATABASE_STRICT_BIND, 0);
    // The order matters: the pass without the flag runs first, so the text found at the end can
    // only come from the pass that asks for saving.
    for (const uint32_t flags : {0u, uint32_t{ZKDBCLOSEF_SAVE_DOCS}}) {
        // A second handle on the same database, so that closing it leaves `handle_` and `db_`
        // usable for the final check.
        const ZKHANDLE db = open("a.vsf");
        uint32_t off = 0;
        // Options belong to the open handle, so the earlier `setOption` on `handle_` does not
        // reach this one.
        ZKDatabaseSetProperty(db, ZKDATABASE_STRICT_BIND, &off);
        ZKHANDLE h = ZKNULLHANDLE;
        ASSERT_EQ(ZKDocumentOpen(db, id, 0, &h), ZKSUCCESS);
        setText(h, "Title", flags != 0 ? "saved" : "dropped");
        ASSERT_EQ(ZKDatabaseClose(db, flags), ZKSUCCESS);
        // Closing the database also ends its documents, saved or not: the handle no longer finds
        // one.
        EXPECT_EQ(doc(h), nullptr);
    }
    EXPECT_EQ(storedText(id, "Title"), "saved");
}

TEST_F(DocumentCallsTest, VantraHandleLentOrHandedOver) {
    const NOTEID id = makeDocument({{"Title", "x"}});
    setOption(ZKDATABASE_STRICT_BIND, 0);
    const ZKHANDLE h = openDoc(id);
    uint16_t note = 0;
    // 0xC0000000 is 0x80000000 and 0x40000000 together. Exactly one of lending and handing over
    // has to be asked for, so both bits and neither bit are refused alike.
    EXPECT_EQ(ZKDocumentGetVantraHandle(h, 0xC0000000u, &note), ZKFAIL_NO_ACTION);
    EXPECT_EQ(ZKDocumentGetVantraHandle(h, 0, &note), ZKFAIL_NO_ACTION);
    EXPECT_EQ(ZKDocumentGetVantraHandle(h, 0x40000000u, nullptr), ZKFAIL_NULL_PARAMETER);
    setText(h, "Title", "handed");
    // This bit hands the note over: the document handle is finished afterwards, and the caller has
    // to close the note.
    ASSERT_EQ(ZKDocumentGetVantraHandle(h, 0x80000000u, &note), ZKSUCCESS);
    ASSERT_NE(note, 0);
    EXPECT_EQ(ZKDocumentClose(h, 0), ZKFAIL_INVALID_DOCUMENT);
    EXPECT_EQ(storedText(id, "Title"), "handed");  // saved on the way
    EXPECT_EQ(textOf(note, "Title"), "handed");    // and the note is the caller's
    EXPECT_EQ(VSFNoteClose(note), VNOERROR);
}

TEST_F(DocumentCallsTest, ValidateReportsTheFirstFailingField) {
    // The second field fails for every value, so its message shows whether the check went past
    // Amount.
    const NOTEID form = makeDocForm(
        "Checked",
        {{.name = "Amount",
          .type = VTYPE_NUMBER,
          .formula = "0",
          .validation = "@If(Amount > 0; @Success; @Failure(\"Amount must be positive\"))"},
         {.name = "Other", .validation = "@Failure(\"never reached\")"}});
    const ZKHANDLE h = createDoc(form);
    // The outputs start with values the call would not produce, so a result left unwritten is
    // noticed.
    uint32_t valid = 7;
    char message[64] = "x";
    char field[ZKMAXLEN_FIELD_NAME] = "x";
    ASSERT_EQ(ZKDocumentValidate(h, sizeof message, &valid, message, field), ZKSUCCESS);
    // Amount has its default 0, and 0 > 0 is false, so the first field already fails. The call
    // itself still returns success.
    EXPECT_EQ(valid, 0u);
    EXPECT_STREQ(message, "Amount must be positive");
    EXPECT_STREQ(field, "Amount");
    // The message may be left out with size 0 and a null pointer; the verdict is still delivered.
    ASSERT_EQ(ZKDocumentValidate(h, 0, &valid, nullptr, field), ZKSUCCESS);
    EXPECT_EQ(valid, 0u);
    // 3 > 0 passes Amount, so the check moves on and stops at Other.
    setNumber(h, "Amount", 3);
    ASSERT_EQ(ZKDocumentValidate(h, sizeof message, &valid, message, nullptr), ZKSUCCESS);
    EXPECT_EQ(valid, 0u);
    EXPECT_STREQ(message, "never reached");
    EXPECT_EQ(ZKDocumentValidate(h, 0, nullptr, nullptr, nullptr), ZKFAIL_NULL_PARAMETER);
    ZKDocumentClose(h, ZKDOCWRITEF_DISCARD_CHANGES);

    setOption(ZKDATABASE_STRICT_BIND, 0);
    const ZKHANDLE unbound = createDoc(form);
    // The same form with the same default Amount, but without binding no formula is run and the
    // document counts as valid.
    ASSERT_EQ(ZKDocumentValidate(unbound, 0, &valid, nullptr, nullptr), ZKSUCCESS);
    EXPECT_EQ(valid, 1u);
    ZKDocumentClose(unbound, ZKDOCWRITEF_DISCARD_CHANGES);
}

TEST_F(DocumentCallsTest, DeleteAndLocate) {
    const NOTEID id = makeDocument({{"Title", "x"}});
    const NOTEID formNote = makeForm("F", {docFieldRecord({.name = "X"})});
    OID oid{};
    // The id is fetched while the note exists; the last check of this test needs it after the
    // deletion.
    ASSERT_EQ(VSFDbGetNoteInfo(db_, id, &oid, nullptr, nullptr), VNOERROR);
    EXPECT_EQ(ZKDocumentLocateByUnid(handle_, &oid.unid), id);
    UNID unknown = oid.unid;
    // Flipping some bits of one word gives an id that differs from the stored one for certain.
    unknown.note.w[0] ^= 0x5A5A;
    // Plants an error first, so the zero fetched below shows that a fruitless search clears it.
    ZKError(ZKFAIL_PROGRAM);
    EXPECT_EQ(ZKDocumentLocateByUnid(handle_, &unknown), 0u);
    EXPECT_EQ(ZKErrorFetch(nullptr, nullptr, nullptr), 0u);  // no error left behind
    OID formOid{};
    ASSERT_EQ(VSFDbGetNoteInfo(db_, formNote, &formOid, nullptr, nullptr), VNOERROR);
    // The form note does exist, but the search by universal id answers for data documents and
    // gives 0 here.
    EXPECT_EQ(ZKDocumentLocateByUnid(handle_, &formOid.unid), 0u);
    EXPECT_EQ(ZKDocumentLocateByUnid(handle_ + 1, &oid.unid), 0u);

    // The search by class finds the note registered as the default, so the form has to be made the
    // default first.
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_DEFAULT_FORM, &formNote), ZKSUCCESS);
    EXPECT_EQ(ZKDocumentLocateByClass(handle_, VNOTE_CLASS_FORM), formNote);
    // For these class values the result is 0, and the check after the loop expects no error with
    // it.
    for (const uint32_t noteClass : {1u, 3u, 512u, 0u})
        EXPECT_EQ(ZKDocumentLocateByClass(handle_, noteClass), 0u) << noteClass;
    EXPECT_EQ(ZKErrorFetch(nullptr, nullptr, nullptr), 0u);

    EXPECT_EQ(ZKDocumentDelete(handle_, formNote, 0), ZKFAIL_DESIGN_DOCUMENT);
    EXPECT_EQ(ZKDocumentDelete(handle_, 0, 0), ZKFAIL_INVALID_DOCUMENT);
    ASSERT_EQ(ZKDocumentDelete(handle_, id, ZKDOCDELETEF_FORCE_COMMIT), ZKSUCCESS);
    // The first delete removed the note, so the second meets an id without a note.
    EXPECT_EQ(ZKDocumentDelete(handle_, id, 0), ZKFAIL_INVALID_DOCUMENT);
    EXPECT_EQ(ZKDocumentLocateByUnid(handle_, &oid.unid), 0u);
}

TEST_F(DocumentCallsTest, CopyGivesAFreshIdentityAndMainDocument) {
    const NOTEID parent = makeDocument({{"Title", "parent"}});
    OID parentOid{};
    ASSERT_EQ(VSFDbGetNoteInfo(db_, parent, &parentOid, nullptr, nullptr), VNOERROR);
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Title", "reply", 65535), VNOERROR);
    // Written before the update so that the stored reply carries the "$REF" item whose absence is
    // checked in the copy.
    ASSERT_EQ(ZKIWriteParent(note, &parentOid.unid), ZKSUCCESS);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    NOTEID reply = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &reply);
    VSFNoteClose(note);

    ASSERT_EQ(VSFDbCreate("b.vsf", 0, VFALSE), VNOERROR);
    const ZKHANDLE other = open("b.vsf");
    uint32_t copied = 0;
    ASSERT_EQ(ZKDocumentCopy(handle_, reply, other, &copied), ZKSUCCESS);
    ASSERT_NE(copied, 0u);
    // The platform handle behind `other` is borrowed from its record; `ZKDatabaseClose` ends it,
    // so it is not closed here.
    VHANDLE target = record(other)->vantraHandle;
    OID copyOid{};
    ASSERT_EQ(VSFDbGetNoteInfo(target, copied, &copyOid, nullptr, nullptr), VNOERROR);
    OID replyOid{};
    ASSERT_EQ(VSFDbGetNoteInfo(db_, reply, &replyOid, nullptr, nullptr), VNOERROR);
    // The copy must not share the source's universal id, even though it lives in another database.
    EXPECT_NE(std::memcmp(&copyOid.unid, &replyOid.unid, sizeof(UNID)), 0);
    VHANDLE copy = 0;
    ASSERT_EQ(VSFNoteOpen(target, copied, 0, &copy), VNOERROR);
    EXPECT_EQ(textOf(copy, "Title"), "reply");
    // The parent is not copied along, so the copy drops its reference and stands as a main
    // document.
    EXPECT_EQ(textOf(copy, "$REF"), "<none>");
    VSFNoteClose(copy);

    // Starts at 5 to show that a failed copy sets the returned id to 0.
    uint32_t none = 5;
    EXPECT_EQ(ZKDocumentCopy(handle_, 0x7FF0, other, &none), ZKFAIL_INVALID_DOCUMENT);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(ZKDocumentCopy(handle_, reply, other + 7, &none), ZKFAIL_INVALID_DATABASE);
    ZKDatabaseClose(other, 0);
}

TEST_F(DocumentCallsTest, CopyHierarchyKeepsAThreeLevelResponseTree) {
    // main <- reply <- reply to reply, and a second reply to main.
    auto store = [&](const char *title, const UNID *parent) {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
        EXPECT_EQ(VSFItemSetText(note, "Title", title, 65535), VNOERROR);
        if (parent != nullptr) {
            // Non-fatal checks are used in this lambda because the fatal ASSERT macros need a
            // function returning void, and this one returns the id.
            EXPECT_EQ(ZKIWriteParent(note, parent), ZKSUCCESS);
        }
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        OID oid{};
        VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
        VSFNoteClose(note);
        return oid.unid;
    };
    // Parents are stored before their replies, because a reply needs its parent's universal id.
    const UNID main = store("main", nullptr);
    const UNID reply = store("reply", &main);
    store("reply to reply", &reply);
    store("second reply", &main);
    // The view supplies the response hierarchy that the copy walks, so it is created after the
    // documents and before the collection is opened.
    ASSERT_EQ(ZKIDbCreateDefaultView(db_), ZKSUCCESS);
    NOTEID viewId = 0;
    ASSERT_EQ(VSFDbGetSpecialNoteID(db_, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_VIEW, &viewId),
              VNOERROR);
    VHANDLE collection = 0;
    ASSERT_EQ(
        VIFOpenCollection(db_, db_, viewId, 0, 0, &collection, nullptr, nullptr, nullptr, nullptr),
        VNOERROR);
    VCOLLECTIONPOSITION position{};
    position.tumbler[0] = 1;  // the main document, the view's only top-level entry

    ASSERT_EQ(VSFDbCreate("b.vsf", 0, VFALSE), VNOERROR);
    VHANDLE target = 0;
    ASSERT_EQ(VSFDbOpen("b.vsf", &target), VNOERROR);
    // This note lives in the source database. Only its universal id is passed on, and the target
    // never holds the note itself.
    const UNID newParent = store("new parent", nullptr);
    uint32_t copied = 0;
    ASSERT_EQ(CopyHierarchy(db_, target, collection, &position, &newParent, &copied), ZKSUCCESS);
    // Reply, reply to reply and second reply: the main document at the position is not copied.
    EXPECT_EQ(copied, 3u);
    VIFCloseCollection(collection);

    // Every copy names the copy of its own parent.
    std::map<std::string, std::string> parentOf;  // title -> parent's title
    // References are collected first and resolved after the scan, because a reply may be read
    // before the note it points to.
    std::map<std::string, std::string> titleOfUnid;
    std::map<std::string, std::string> refOf;
    auto key = [](const UNID &u) {  // the bytes of the id as "$REF" stores it
        char bytes[sizeof(UNID)];
        void *at = bytes;
        // The call moves `at` forward past what it writes, so the key is built from `bytes`, which
        // still marks the start.
        EXPECT_EQ(ODSWriteMemory(&at, ODS_UNID, &u, 1), VNOERROR);
        return std::string(bytes, sizeof bytes);
    };
    // Entered by hand, since the scan of the target cannot come across this note.
    titleOfUnid[key(newParent)] = "new parent";
    // Tries the low note ids one by one; ids that do not open are skipped.
    for (NOTEID id = 1; id < 200; ++id) {
        VHANDLE n = 0;
        if (VSFNoteOpen(target, id, 0, &n) != VNOERROR) continue;
        OID oid{};
        VSFNoteGetInfo(n, VNOTE_INFO_OID, &oid);
        const std::string title = textOf(n, "Title");
        titleOfUnid[key(oid.unid)] = title;
        VBLOCKID value{};
        if (VSFItemInfo(n, "$REF", 4, nullptr, nullptr, &value, nullptr) == VNOERROR) {
            const auto *bytes =
                static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
            // The 16 bytes of the parent's id begin at offset 4 of the value, after its type word
            // and two further bytes. They are compared in stored form, which is why `key` converts
            // to that form too.
            refOf[title] = std::string(reinterpret_cast<const char *>(bytes + 4), 16);
            OSUnlockObject(value.pool);
        }
        VSFNoteClose(n);
    }
    // An unknown reference looks up as an empty title, so a copy still pointing at an old parent
    // makes the comparison fail.
    for (const auto &[title, ref] : refOf) parentOf[title] = titleOfUnid[ref];
    EXPECT_EQ(parentOf, (std::map<std::string, std::string>{{"reply", "new parent"},
                                                            {"reply to reply", "reply"},
                                                            {"second reply", "new parent"}}));
    VSFDbClose(target);
}

TEST_F(DocumentCallsTest, AnonymousAndMergingFormsMarkTheirDocuments) {
    const NOTEID form = makeDocForm(
        "Anon", {{.name = "Total", .flags = 0x108, .type = VTYPE_NUMBER, .formula = "1"}});
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, form, 0, &note), VNOERROR);
    // The form record's second flag word marks an anonymous form.
    const Bytes info = {ZKI_SIG_FORM_INFO, 10, 1, 0, 0x80, 0, 0, 0, 0, 0x01};
    // The old record goes first, because an append would leave two "$Info" items on the form.
    ASSERT_EQ(VSFItemDelete(note, "$Info", 5), VNOERROR);
    ASSERT_EQ(VSFItemAppend(note, 0, "$Info", 5, VTYPE_COMPOSITE, info.data(), 10), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "$ConflictAction", "1", 65535), VNOERROR);
    // The changed form has to be stored before the document below is opened with it.
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    const NOTEID id = makeDocument({{"Form", "Anon"}});
    const ZKHANDLE h = openDoc(id);
    // The open adds both marks to the note in memory, which alone does not make the document
    // modified.
    EXPECT_EQ(memoryText(h, "$Anonymous"), "1");
    EXPECT_EQ(memoryText(h, "$ConflictAction"), "1");
    ASSERT_EQ(ZKDocumentClose(h, 0), ZKSUCCESS);
    EXPECT_EQ(storedText(id, "$Anonymous"), "<none>");  // stored only with a save
    const ZKHANDLE again = openDoc(id);
    // Changing an item through the API marks the document modified, so this close saves and takes
    // the mark into the stored note.
    ASSERT_EQ(ZKItemPut(again, "Total", 0, 0, ZKTYPE_TEXT, "5", 0), ZKSUCCESS);
    ASSERT_EQ(ZKDocumentClose(again, 0), ZKSUCCESS);
    EXPECT_EQ(storedText(id, "$Anonymous"), "1");
}

}  // namespace
}  // namespace zkapi_test
