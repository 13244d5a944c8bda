// Composites of a document: creating, opening, closing and describing them, and what saving and
// closing the document does to them.
#include <gtest/gtest.h>

#include <cstring>

#include "zkcomp/comp_test_support.h"
#include "zkcomp/compconvert.h"
#include "zkcomp/composite_core.h"
#include "zkcomp/document_composites.h"

namespace {

using namespace zkcomp_test;

// Calls the cores directly with the fixture's session and its document seam, because there is no
// document handle that the public create and open calls could resolve. Calls that take a composite
// handle go through the public entry points.
class CompositeCallsTest : public CompositeTest {
  protected:
    ZKHANDLE create(const char *name) {
        ZKHANDLE h = ZKNULLHANDLE;
        // The cores are called without the entry points' call object, so the last error is cleared
        // by hand.
        session->lastError = 0;
        EXPECT_EQ(ZKICompositeCreateCore(session, &doc, name, &h), ZKSUCCESS);
        return h;
    }
    uint32_t open(const char *name, ZKHANDLE *h) {
        session->lastError = 0;
        return ZKICompositeOpenCore(session, &doc, name, h);
    }
    void appendText(ZKHANDLE h, const char *text) {
        // Record number 0 appends behind the last record, which is why texts added one after
        // another read back in that order.
        ZKCDTEXT t{ZKFONTSTYLEDEFAULT, static_cast<uint32_t>(std::strlen(text)),
                   const_cast<char *>(text)};
        ASSERT_EQ(ZKCDRecordInsert(h, 0, 5, &t), ZKSUCCESS);
    }
    // Reads what the note's items hold, not what an open composite holds: the source handle is
    // null and the item is given by name. Unsaved changes therefore do not show, which the tests
    // use to tell written from dropped text.
    std::string bodyText() {
        char out[256] = {};
        // Holds the room on the way in and the length of the text on the way out; the result is
        // built from that length and needs no terminator.
        uint32_t length = sizeof out - 1;
        const ZKHANDLE none = 0;
        session->lastError = 0;
        EXPECT_EQ(ZKICompConvert(session, &doc, ZKTYPE_COMPOSITE, 4, &none, ZKTYPE_TEXT,
                                 sizeof out - 1, out, &length, "Body", 0, nullptr),
                  ZKSUCCESS);
        return std::string(out, length);
    }
};

TEST_F(CompositeCallsTest, CreateReplacesWhatTheNameHeld) {
    // A plain text item holds the name at first, so the test also covers replacing an item that is
    // not rich text.
    ASSERT_EQ(VSFItemSetText(note, "Body", "old", 3), VNOERROR);
    const ZKHANDLE first = create("Body");
    // Handles of databases and composites come from one counter.
    EXPECT_EQ(first & 0x3FFFFF, (dbHandle & 0x3FFFFF) + 1);
    // The old item goes at creation already, not at the first write.
    EXPECT_TRUE(items("Body").empty());
    // Creating alone marks the document as changed, before a record is inserted.
    EXPECT_EQ(doc.modified, 1u);
    appendText(first, "one");
    // The other spelling finds the first composite all the same, so names match without regard to
    // case.
    const ZKHANDLE second = create("BODY");
    EXPECT_EQ(_GetComposite(session, first), nullptr);  // dropped unwritten
    EXPECT_TRUE(items("Body").empty());
    appendText(second, "two");
    ASSERT_EQ(ZKCompositeClose(second, 0), ZKSUCCESS);
    EXPECT_EQ(bodyText(), "two");
    // Closing also takes the composite off the document's list.
    EXPECT_EQ(doc.composites, nullptr);
}

TEST_F(CompositeCallsTest, OpenReadsTheItemsAndCloseWritesOnlyChanges) {
    ZKHANDLE h = ZKNULLHANDLE;
    // A missing item and a reserved name give the same status, though they are turned down at
    // different steps.
    EXPECT_EQ(open("Body", &h), ZKFAIL_INVALID_ITEM);
    EXPECT_EQ(open("$FILE", &h), ZKFAIL_INVALID_ITEM);
    const ZKHANDLE made = create("Body");
    appendText(made, "stored");
    ASSERT_EQ(ZKCompositeClose(made, 0), ZKSUCCESS);
    // A copy of the item values, compared again after the unchanged close.
    const auto before = items("Body");
    ASSERT_EQ(open("Body", &h), ZKSUCCESS);
    EXPECT_EQ(ZKCDRecordGetCount(h), 1u);
    ASSERT_EQ(ZKCompositeClose(h, 0), ZKSUCCESS);
    EXPECT_EQ(items("Body"), before);  // unchanged: nothing written

    // Changes discarded on close leave the items alone.
    ASSERT_EQ(open("Body", &h), ZKSUCCESS);
    appendText(h, "more");
    ASSERT_EQ(ZKCompositeClose(h, ZKCOMPWRITEF_DISCARD_CHANGES), ZKSUCCESS);
    EXPECT_EQ(bodyText(), "stored");
    // The handle died with the discarding close, so a second close finds no composite.
    EXPECT_EQ(ZKCompositeClose(h, 0), ZKFAIL_INVALID_COMPOSITE);
}

TEST_F(CompositeCallsTest, CloseCorrectsHotspotEnds) {
    const ZKHANDLE h = create("Body");
    char text[] = "Tip";
    ZKCDHOTSPOT link{11, 0, 3, text};
    ASSERT_EQ(ZKCDRecordInsert(h, 0, 14, &link), ZKSUCCESS);
    // The end record goes in with the first byte 0xAA, which does not fit the hotspot before it.
    // Closing rewrites that byte, so the stored value has 0xAE there.
    unsigned char end[] = {0xAA, 0x02};
    ZKCDRAW raw{2, 0, end};
    ASSERT_EQ(ZKCDRecordInsert(h, 0, 1, &raw), ZKSUCCESS);
    ASSERT_EQ(ZKCompositeClose(h, 0), ZKSUCCESS);
    const auto values = items("Body");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].second[16], 0xAE);
}

TEST_F(CompositeCallsTest, Properties) {
    // Fifty characters lie between the two limits of 33 and 64, so the same name shows both the
    // full and the cut result.
    const std::string name(50, 'n');
    const ZKHANDLE h = create(name.c_str());
    char text[80];
    ASSERT_EQ(ZKCompositeGetProperty(h, 1, text), ZKSUCCESS);
    EXPECT_EQ(std::strlen(text), 50u);
    session->interfaceVersion = 0x20000;
    ASSERT_EQ(ZKCompositeGetProperty(h, 1, text), ZKSUCCESS);
    EXPECT_EQ(std::strlen(text), 33u);
    unsigned char word[5];
    // Writing from the second byte of the array makes the address odd.
    ASSERT_EQ(ZKCompositeGetProperty(h, 2, word + 1), ZKSUCCESS);  // any alignment
    uint32_t count = 0;
    std::memcpy(&count, word + 1, sizeof count);  // host order
    EXPECT_EQ(count, 1u);
    doc.handle = 0x1234;
    uint32_t value = 0;
    ASSERT_EQ(ZKCompositeGetProperty(h, 3, &value), ZKSUCCESS);
    EXPECT_EQ(value, 0x1234u);
    ASSERT_EQ(ZKCompositeGetProperty(h, 4, &value), ZKSUCCESS);
    EXPECT_EQ(value, dbHandle);
    EXPECT_EQ(ZKCompositeGetProperty(h, 5, &value), ZKFAIL_INVALID_PROPERTY);
    EXPECT_EQ(ZKCompositeGetProperty(h, 1, nullptr), ZKFAIL_NULL_PARAMETER);
    const ZKHANDLE unbound = create(nullptr);
    ASSERT_EQ(ZKCompositeGetProperty(unbound, 1, text), ZKSUCCESS);
    EXPECT_STREQ(text, "");
    // Without documents no document handle is known yet.
    ZKHANDLE none = 1;
    // The output starts at 1, so the null handle checked next proves that the failing call reset
    // it.
    EXPECT_EQ(ZKCompositeCreate(0x3FFFFF, "Body", &none), ZKFAIL_INVALID_DOCUMENT);
    EXPECT_EQ(none, ZKNULLHANDLE);
    // Both arguments are bad; the status shows that the name is tested before the document.
    EXPECT_EQ(ZKCompositeOpen(0x3FFFFF, "", &none), ZKFAIL_NULL_PARAMETER);
}

TEST_F(CompositeCallsTest, SaveThenChangeThenCloseKeepsEverything) {
    // Open, insert, save, insert, close: the composite reads the items it wrote at the save,
    // which the later write replaces.
    const ZKHANDLE made = create("Body");
    appendText(made, "a");
    ASSERT_EQ(ZKCompositeClose(made, 0), ZKSUCCESS);
    ZKHANDLE h = ZKNULLHANDLE;
    ASSERT_EQ(open("Body", &h), ZKSUCCESS);
    appendText(h, "b");
    // Saving writes the items and clears the modified mark but leaves the composite open under its
    // handle.
    ASSERT_EQ(ZKICompositesSave(session, &doc), ZKSUCCESS);
    EXPECT_EQ(_GetComposite(session, h)->modified, 0u);
    EXPECT_EQ(bodyText(), "ab");
    appendText(h, "c");
    // Removes the "a" that was read from the item, so "bc" can only come out right if the records
    // kept across the save are still readable.
    ASSERT_EQ(ZKCDRecordDelete(h, 1, 1), ZKSUCCESS);
    ASSERT_EQ(ZKICompositesClose(session, &doc, 0), ZKSUCCESS);
    EXPECT_EQ(_GetComposite(session, h), nullptr);
    EXPECT_EQ(bodyText(), "bc");
    // Closing with the changes discarded frees without writing.
    ASSERT_EQ(open("Body", &h), ZKSUCCESS);
    appendText(h, "d");
    // The last argument 1 drops the changes, where 0 above wrote them.
    ASSERT_EQ(ZKICompositesClose(session, &doc, 1), ZKSUCCESS);
    EXPECT_EQ(bodyText(), "bc");
}

}  // namespace
