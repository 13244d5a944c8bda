/*
 * Runs the index's document calls against a small orders view and checks both the returned
 * statuses and what ends up stored. The fixture makes the documents and opens the index; a test
 * binds members of the fixture as buffers, moves to a view position, then loads, updates or stores
 * through those buffers. Stored values are read back by opening the notes separately, so a change
 * that stayed in memory would not pass. Further tests cover binding errors, window titles and
 * copying a subtree to a second database. The order of bind, position, load and update matters,
 * since an update needs a loaded document and a move closes it.
 */
#include <gtest/gtest.h>

#include "zkform/form_test_fixture.h"
#include "zkindex/index_test_fixture.h"

namespace zkapi_test {
namespace {

// Documents of the orders view: 1 C West, 1.1 "cheese" (with a response 1.1.1), 1.2 "bread".
class IndexDocumentTest : public IndexTest {
  protected:
    // The parent comes first because its id is needed to make the response, and the view is opened
    // once the documents exist.
    void SetUp() override {
        IndexTest::SetUp();
        cheese_ = addOrder({"West", "cheese", 3});
        addOrder({"West", "bread", 2});
        reply_ = addOrder({"West", "re: cheese", 1}, cheese_);
        openOrders(3);
    }

    // Opens the note by id, so it sees what was stored rather than what a loaded document holds.
    // The buffer starts zeroed, so a missing item reads as an empty string. The open is checked
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string textItem(NOTEID id, const char *name) const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
        char text[128] = {};
        VSFItemGetText(note, name, text, sizeof text);
        VSFNoteClose(note);
        return text;
    }

    // Subject gets a length, a skip and a changed flag; Amount gets only a changed flag, its
    // length and skip pointers being null. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void bindSubjectAndAmount() {
        ASSERT_EQ(ZKIndexBindItem(index_, "Subject", ZKTYPE_TEXT, sizeof subject_, 0, subject_,
                                  &subjectLength_, &skip_, &changed_),
                  ZKSUCCESS);
        ASSERT_EQ(ZKIndexBindItem(index_, "Amount", ZKTYPE_NUMBER, sizeof amount_, 0, &amount_,
                                  nullptr, nullptr, &amountChanged_),
                  ZKSUCCESS);
    }

    NOTEID cheese_ = 0, reply_ = 0;
    char subject_[64] = {};
    double amount_ = 0;
    // The text shows whether a load wrote to a buffer whose item does not exist.
    char missing_[16] = "untouched";
    char region_[32] = {};
    // The flags start at 9, a value that is neither 0 nor 1, so a later 0 or 1 proves that the
    // call wrote it.
    uint32_t subjectLength_ = 0, regionLength_ = 0, skip_ = 9, changed_ = 9, amountChanged_ = 9,
             missingSkip_ = 9;
};

// Walks one index through a category, a document, a move and a category again, to show when a load
// yields a document handle and which buffers it fills.
TEST_F(IndexDocumentTest, LoadFillsEveryBindingFromTheCurrentEntry) {
    // The current document is no handle until it is loaded.
    EXPECT_EQ(ZKDocumentSave(index_ | 0x80000000u, 0), ZKFAIL_INVALID_DOCUMENT);
    bindSubjectAndAmount();
    // The documents have no item of this name, so the load must report it through the skip flag
    // and leave the buffer alone.
    ASSERT_EQ(ZKIndexBindItem(index_, "Missing", ZKTYPE_TEXT, sizeof missing_, 0, missing_, nullptr,
                              &missingSkip_, nullptr),
              ZKSUCCESS);
    ASSERT_EQ(ZKIndexBindViewcell(index_, 1, 0, sizeof region_, region_, &regionLength_),
              ZKSUCCESS);

    // Starts nonzero so that the check for 0 after the failed load proves the handle was cleared.
    ZKHANDLE document = 7;
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "1"), ZKSUCCESS);
    // Items are bound, and a category has no note to read them from, so the load fails.
    EXPECT_EQ(ZKIndexLoadDocument(index_, 0, &document), ZKFAIL_DATA_UNAVAIL);  // a category
    EXPECT_EQ(document, 0u);

    ASSERT_EQ(ZKIndexSetViewPosition(index_, "1.1"), ZKSUCCESS);
    ASSERT_EQ(ZKIndexLoadDocument(index_, 0, &document), ZKSUCCESS);
    // The current document has no handle of its own: it is the index handle with the top bit set.
    EXPECT_EQ(document, index_ | 0x80000000u);
    EXPECT_STREQ(subject_, "cheese");
    EXPECT_EQ(subjectLength_, 6u);
    EXPECT_EQ(skip_, 0u);
    EXPECT_EQ(changed_, 0u);
    EXPECT_EQ(amount_, 3.0);
    // A skip flag of 1 means no value was delivered, while the bound Subject above got 0.
    EXPECT_EQ(missingSkip_, 1u);
    EXPECT_STREQ(missing_, "untouched");
    EXPECT_EQ(regionLength_, 0u);  // a document row shows no category
    uint16_t vantraHandle = 0;
    EXPECT_EQ(ZKDocumentGetVantraHandle(document, 0x40000000, &vantraHandle), ZKSUCCESS);
    EXPECT_NE(vantraHandle, 0);

    // A move closes the current document.
    ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_NEXT, 0, nullptr, nullptr), ZKSUCCESS);
    // The handle value is the same as before the move, but it no longer refers to a loaded
    // document.
    EXPECT_EQ(ZKDocumentGetVantraHandle(document, 0x40000000, &vantraHandle),
              ZKFAIL_INVALID_DOCUMENT);

    // Only view cells: no document is loaded.
    ASSERT_EQ(ZKIndexUnbindItem(index_, "Subject"), ZKSUCCESS);
    ASSERT_EQ(ZKIndexUnbindItem(index_, "Amount"), ZKSUCCESS);
    ASSERT_EQ(ZKIndexUnbindItem(index_, "Missing"), ZKSUCCESS);
    // The first unbind removed the binding, so a second one finds nothing.
    EXPECT_EQ(ZKIndexUnbindItem(index_, "Missing"), ZKFAIL_INVALID_ITEM);
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "1"), ZKSUCCESS);
    // The same category that failed above now loads, because the one binding left is a view cell,
    // which needs no note.
    ASSERT_EQ(ZKIndexLoadDocument(index_, 0, &document), ZKSUCCESS);
    EXPECT_EQ(document, 0u);
    EXPECT_STREQ(region_, "West");
}

// Only a binding whose changed flag is set is written: Subject is marked and stored, Amount is
// altered in its buffer but not marked and keeps its old value.
TEST_F(IndexDocumentTest, UpdateWritesOnlyWhatChanged) {
    bindSubjectAndAmount();
    EXPECT_EQ(ZKIndexUpdateDocument(index_, 0), ZKFAIL_DATA_UNAVAIL);  // nothing loaded
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "1.1"), ZKSUCCESS);
    ASSERT_EQ(ZKIndexLoadDocument(index_, 0, nullptr), ZKSUCCESS);
    std::strcpy(subject_, "goat cheese");
    // With a length of 0 the text is still stored in full, up to its terminator, as the read-back
    // of "goat cheese" shows.
    subjectLength_ = 0;
    changed_ = 1;
    amount_ = 99;  // changed, but not marked so
    ASSERT_EQ(ZKIndexUpdateDocument(index_, 0), ZKSUCCESS);
    EXPECT_EQ(textItem(cheese_, "Subject"), "goat cheese");
    ZKHANDLE document = 0;
    // Opens the document a second time, through the database handle, to read the stored number.
    ASSERT_EQ(ZKDocumentOpen(handle_, cheese_, 0, &document), ZKSUCCESS);
    VHANDLE note = 0;
    ASSERT_EQ(ZKDocumentGetVantraHandle(document, 0x40000000, &note), ZKSUCCESS);
    VBLOCKID item{}, value{};
    uint32_t length = 0;
    ASSERT_EQ(VSFItemInfo(note, "Amount", 6, &item, nullptr, &value, &length), VNOERROR);
    double stored = 0;
    // The value begins with a 2-byte type word, so the 8 bytes of the number start at offset 2.
    // They are converted to the host's form before the comparison.
    ZKIValueCanonToHost(ZKTYPE_NUMBER,
                        static_cast<const char *>(OSLockObject(value.pool)) + value.offset + 2, 8,
                        &stored);
    // The pool must be unlocked before the document that owns it is closed.
    OSUnlockObject(value.pool);
    EXPECT_EQ(stored, 3.0);
    ZKDocumentClose(document, 0);

    // Discarding only drops the changes.
    std::strcpy(subject_, "blue cheese");
    // The buffer holds a new text at this point, yet the stored note must keep the one from the
    // first update.
    ASSERT_EQ(ZKIndexUpdateDocument(index_, ZKDOCWRITEF_DISCARD_CHANGES), ZKSUCCESS);
    EXPECT_EQ(textItem(cheese_, "Subject"), "goat cheese");
}

// Names a form that does not exist yet, binds items with explicit types, and stores. The result is
// a new document, and the index is then bound to a real form.
TEST_F(IndexDocumentTest, StoreMakesANewDocumentOfANewForm) {
    const char *name = "Quick order";
    ASSERT_EQ(ZKIndexSetProperty(index_, ZKINDEX_NEW_FORM, name), ZKSUCCESS);
    char back[130] = {};
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_NEW_FORM, back), ZKSUCCESS);
    EXPECT_STREQ(back, name);
    // Type 0 leaves the type to be looked up, and there is no existing form to look it up in.
    EXPECT_EQ(ZKIndexBindItem(index_, "Subject", 0, sizeof subject_, 0, subject_, nullptr, nullptr,
                              nullptr),
              ZKFAIL_INVALID_FIELD);  // a new form needs the type
    ASSERT_EQ(ZKIndexBindItem(index_, "Subject", ZKTYPE_TEXT, sizeof subject_, 0, subject_, nullptr,
                              &skip_, nullptr),
              ZKSUCCESS);
    ASSERT_EQ(ZKIndexBindItem(index_, "Region", ZKTYPE_TEXT, sizeof region_, 0, region_, nullptr,
                              &missingSkip_, nullptr),
              ZKSUCCESS);
    std::strcpy(subject_, "figs");
    std::strcpy(region_, "not written");
    // On a store the skip flags are input: 0 has Subject written, 1 leaves Region out although its
    // buffer holds text.
    skip_ = 0;
    missingSkip_ = 1;
    ZKHANDLE document = 0;
    ASSERT_EQ(ZKIndexStoreDocument(index_, &document), ZKSUCCESS);
    ASSERT_NE(document, 0u);
    // The store hands back an open document; the caller saves it and later closes it.
    ASSERT_EQ(ZKDocumentSave(document, 0), ZKSUCCESS);
    VHANDLE note = 0;
    ASSERT_EQ(ZKDocumentGetVantraHandle(document, 0x40000000, &note), ZKSUCCESS);
    NOTEID id = 0;
    // The id must be read while the document is open, because the note handle is gone after the
    // close.
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    ASSERT_EQ(ZKDocumentClose(document, 0), ZKSUCCESS);
    EXPECT_EQ(textItem(id, "Subject"), "figs");
    // An empty text shows that the skipped item did not reach the note.
    EXPECT_EQ(textItem(id, "Region"), "");
    EXPECT_EQ(textItem(id, "Form"), name);
    // The form now exists and is the index's bound form.
    uint32_t formId = 0;
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_FORM, &formId), ZKSUCCESS);
    EXPECT_NE(formId, 0u);
    // The name is now that of an existing form, so it can't be announced as a new one again.
    EXPECT_EQ(ZKIndexSetProperty(index_, ZKINDEX_NEW_FORM, name), ZKFAIL_DUPLICATE);
    // The caller would have no handle to save or close the new document with, so a null pointer is
    // refused.
    EXPECT_EQ(ZKIndexStoreDocument(index_, nullptr), ZKFAIL_NULL_PARAMETER);
}

TEST_F(IndexDocumentTest, BindingRulesWithoutAForm) {
    EXPECT_EQ(ZKIndexBindItem(index_, nullptr, 0, 0, 0, subject_, nullptr, nullptr, nullptr),
              ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKIndexBindItem(index_, "Subject", 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              ZKFAIL_NULL_PARAMETER);
    // 9 is not a known item type, and the call refuses it before any binding is made.
    EXPECT_EQ(ZKIndexBindItem(index_, "Subject", 9, 0, 0, subject_, nullptr, nullptr, nullptr),
              ZKFAIL_ILLEGAL_ENUM);
    // The same name binds once; a view cell of column 7 is no item of name length 7.
    ASSERT_EQ(ZKIndexBindItem(index_, "Subject", 0, 0, 0, subject_, nullptr, nullptr, nullptr),
              ZKSUCCESS);
    // Binding the name again with another type succeeds and replaces the first binding. That is
    // why one unbind below is enough and the second one fails.
    ASSERT_EQ(
        ZKIndexBindItem(index_, "Subject", ZKTYPE_TEXT, 0, 0, subject_, nullptr, nullptr, nullptr),
        ZKSUCCESS);
    EXPECT_EQ(ZKIndexUnbindViewcell(index_, 7), ZKFAIL_INVALID_COLUMN);
    ASSERT_EQ(ZKIndexUnbindItem(index_, "Subject"), ZKSUCCESS);
    EXPECT_EQ(ZKIndexUnbindItem(index_, "Subject"), ZKFAIL_INVALID_ITEM);
}

TEST_F(IndexDocumentTest, TitleOfTheCurrentEntry) {
    // Starts at 9 so that the 0 checked below shows the output was cleared although the call
    // failed on a category.
    uint32_t length = 9;
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "1"), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetProperty(index_, ZKINDEX_TITLE_LENGTH, &length), ZKFAIL_INVALID_DOCUMENT);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "1.1"), ZKSUCCESS);
    // The call must overwrite the "x" with an empty string, and still report success.
    char title[16] = "x";
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_TITLE, title), ZKSUCCESS);
    EXPECT_STREQ(title, "");  // no form, so no window title
}

// A window title whose formula gives special codes (a formula on a note alone cannot know the
// note's place in a view) is filled in for the entry the index stands on.
TEST_F(IndexDocumentTest, TitleFillsInTheCurrentEntrysCodes) {
    const NOTEID form = makeNote(VNOTE_CLASS_FORM, "Order");
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, form, 0, &note), VNOERROR);
    const Bytes info = {ZKI_SIG_FORM_INFO, 10, 1, 0, 0x80, 0, 0, 0, 0, 0};
    // The form declares the items of the orders, so that the title formula can be evaluated for
    // them.
    const Bytes body = join({fieldRecord({.name = "Region"}), fieldRecord({.name = "Subject"}),
                             fieldRecord({.name = "Amount", .type = VTYPE_NUMBER})});
    // Joins an item of the note with its place in the view. For the entry at 1.1 this gives
    // "cheese" + " at " + "1.1".
    const Bytes title = compile("Subject + \" at \" + @DocNumber");
    ASSERT_EQ(VSFItemAppend(note, 0, "$Info", 5, VTYPE_COMPOSITE, info.data(), 10), VNOERROR);
    ASSERT_EQ(VSFItemAppend(note, 0, "$Body", 5, VTYPE_COMPOSITE, body.data(),
                            static_cast<uint32_t>(body.size())),
              VNOERROR);
    ASSERT_EQ(VSFItemAppend(note, 0, "$WindowTitle", 12, VTYPE_FORMULA, title.data(),
                            static_cast<uint32_t>(title.size())),
              VNOERROR);
    // The form has to be stored and closed before the index is opened again below.
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    const uint32_t strict = 1;
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_STRICT_BIND, &strict), ZKSUCCESS);
    const std::pair<const char *, const char *> titles[] = {
        {"1.1", "cheese at 1.1"}, {"1.1.1", "re: cheese at 1.1.1"}, {"1.2", "bread at 1.2"}};
    // Opens the view in two ways and expects the same titles from both.
    for (const uint32_t rows : {1u, 3u}) {
        openOrders(rows);
        // The places include a response, 1.1.1, so the number is tested at two depths.
        for (const auto &[place, expected] : titles) {
            ASSERT_EQ(ZKIndexSetViewPosition(index_, place), ZKSUCCESS);
            char text[64] = {};
            ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_TITLE, text), ZKSUCCESS) << place;
            EXPECT_STREQ(text, expected) << rows;
        }
    }
}

// Copies subtrees into a second database and checks the counts, which include the document itself.
TEST_F(IndexDocumentTest, CopyHierarchyKeepsTheResponses) {
    ASSERT_EQ(VSFDbCreate("b.vsf", 0, VFALSE), VNOERROR);
    ZKHANDLE target = ZKNULLHANDLE;
    ASSERT_EQ(ZKDatabaseOpen(nullptr, "b.vsf", 0, &target), ZKSUCCESS);
    uint32_t newId = 9, count = 9;
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "1"), ZKSUCCESS);
    // A category is not a document, so nothing is copied and the count is reset from 9 to 0.
    EXPECT_EQ(ZKIndexCopyHierarchy(index_, target, &newId, &count), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(count, 0u);
    // The value is no open database handle, and the call reports that as a database error, not an
    // index error.
    EXPECT_EQ(ZKIndexCopyHierarchy(index_, 0x3FFFFF, &newId, &count), ZKFAIL_INVALID_DATABASE);
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "1.1"), ZKSUCCESS);
    ASSERT_EQ(ZKIndexCopyHierarchy(index_, target, &newId, &count), ZKSUCCESS);
    // The cheese order and its one response.
    EXPECT_EQ(count, 2u);
    EXPECT_NE(newId, 0u);
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "1.2"), ZKSUCCESS);
    ASSERT_EQ(ZKIndexCopyHierarchy(index_, target, &newId, &count), ZKSUCCESS);
    // The bread order has no responses, and the walk must not go on to other entries. The count
    // starts afresh for each call.
    EXPECT_EQ(count, 1u);
    ZKDatabaseClose(target, 0);
}

}  // namespace
}  // namespace zkapi_test
