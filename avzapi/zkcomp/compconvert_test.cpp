// Text to rich text and back, reading rich-text items into composites and writing them back.
#include <gtest/gtest.h>

#include "zkcomp/comp_test_support.h"
#include "zkcomp/compconvert.h"
#include "zkconv/engine/engine.h"

namespace {

using namespace zkcomp_test;

// The helpers go through ZKICompConvert, as real requests do, so the tests also cover its choice
// between writing, reading and extracting.
class ConvertTest : public CompositeTest {
  protected:
    // A composite made from text through the conversion.
    COMPOSITE *fromText(const std::string &text, const char *name = "Body") {
        // Outside allocate mode the output is the handle itself, so the reported length is 4
        // however long the text is.
        ZKHANDLE handle = 0;
        uint32_t length = 0;
        EXPECT_EQ(
            ZKICompConvert(session, &doc, ZKTYPE_TEXT, static_cast<uint32_t>(text.size()),
                           text.data(), ZKTYPE_COMPOSITE, 4, &handle, &length, name, 0, nullptr),
            ZKSUCCESS);
        EXPECT_EQ(length, 4u);
        return _GetComposite(session, handle);
    }
    // With no document the text comes from the composite itself, not from the note's items.
    // Capacity 0 selects the default of 65500, which fits the buffer along with its NUL.
    std::string textOf(COMPOSITE *c, uint32_t capacity = 0) {
        char buffer[70000];
        uint32_t length = capacity;
        const ZKHANDLE handle = c->link.handle;
        EXPECT_EQ(ZKICompConvert(session, nullptr, ZKTYPE_COMPOSITE, 4, &handle, ZKTYPE_TEXT,
                                 capacity, buffer, &length, nullptr, 0, nullptr),
                  ZKSUCCESS);
        return std::string(buffer, length);
    }
    // Returns the status unchecked so a test can assert it. An unmodified composite of this note
    // is skipped when the target is rich text.
    uint32_t writeBack(COMPOSITE *c, const char *name, uint32_t mode = CONVF_WRITE_ITEM,
                       uint16_t target = ZKTYPE_COMPOSITE) {
        const ZKHANDLE handle = c->link.handle;
        return ZKICompConvert(session, &doc, ZKTYPE_COMPOSITE, 4, &handle, target, 0, nullptr,
                              nullptr, name, mode, nullptr);
    }
};

// Covers a line break, an empty line and a last line without a break, which must all survive the
// way into records and back.
TEST_F(ConvertTest, TextThroughRichTextComesBack) {
    const std::string text = "first line\r\nsecond\r\n\r\nafter an empty one";
    COMPOSITE *c = fromText(text);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->itemName, nullptr);  // short text makes an unbound composite
    EXPECT_EQ(c->modified, 0u);
    EXPECT_EQ(textOf(c), text);
    // Written as rich text, read back from the items, and as text again.
    c->modified = 1;
    // Without the modified mark set above, this write would return at once, since the composite
    // belongs to the same note.
    ASSERT_EQ(writeBack(c, "Body"), ZKSUCCESS);
    EXPECT_EQ(c->segments->ownsMemory, 0u);  // the block went to the note whole
    char out[256];
    // One byte is kept back for the NUL that the extraction writes behind the text.
    uint32_t length = sizeof out - 1;
    const ZKHANDLE none = 0;
    // The handle is 0 because it is not used here: with a document and a text target, the text is
    // read from the items named "Body".
    ASSERT_EQ(ZKICompConvert(session, &doc, ZKTYPE_COMPOSITE, 4, &none, ZKTYPE_TEXT, sizeof out - 1,
                             out, &length, "Body", 0, nullptr),
              ZKSUCCESS);
    EXPECT_EQ(std::string(out, length), text);
}

TEST_F(ConvertTest, ExtractionTable) {
    // a, tab, b, NUL, c; a paragraph between two runs.
    COMPOSITE *c =
        composite({join({textRun(std::string("a\tb\0c", 5)), paragraph(), textRun("0123456789")})});
    // The tab gives eight spaces, while the NUL inside the run gives a line break just as the
    // paragraph does.
    EXPECT_EQ(textOf(c), "a        b\r\nc\r\n0123456789");
    // The cut may fall inside the spaces of a tab: one letter and four of the eight spaces fill
    // the capacity of 5.
    EXPECT_EQ(textOf(c, 5), "a    ");  // cut at the capacity
    // Counting: two paragraphs of ten characters give 22.
    COMPOSITE *two = composite({join({textRun("0123456789"), paragraph(), textRun("abcdefghij")})});
    uint32_t counted = 0;
    const ZKHANDLE handle = two->link.handle;
    // A null buffer only counts. The paragraph adds the two characters of the newline delimiter:
    // 10 + 2 + 10 = 22.
    EXPECT_EQ(_DataLength(session, ZKTYPE_COMPOSITE, 4, &handle, ZKTYPE_TEXT, 0, nullptr, nullptr,
                          &counted),
              ZKSUCCESS);
    EXPECT_EQ(counted, 22u);
    // Written as text, a paragraph becomes a NUL.
    two->itemName = strdup("Text");
    ASSERT_EQ(writeBack(two, "Text", CONVF_WRITE_ITEM, ZKTYPE_TEXT), ZKSUCCESS);
    const auto values = items("Text");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, VTYPE_TEXT);
    // One character shorter than the count above, because in an item the paragraph is a single
    // NUL: 10 + 1 + 10 = 21.
    EXPECT_EQ(std::string(values[0].second.begin(), values[0].second.end()),
              std::string("0123456789\0abcdefghij", 21));
}

TEST_F(ConvertTest, ExtractedTextIsSummaryUpToTheLimit) {
    // The limit is inclusive: 8192 bytes still make a summary item, 8193 do not. The second write
    // replaces the first item "T", so the lookup finds the item of the current round.
    for (uint32_t size : {8192u, 8193u}) {
        COMPOSITE *c = composite({textRun(std::string(size, 'q'))});
        ASSERT_EQ(writeBack(c, "T", CONVF_WRITE_ITEM, ZKTYPE_TEXT), ZKSUCCESS);
        VBLOCKID item{};
        ASSERT_EQ(VSFItemInfo(note, "T", 1, &item, nullptr, nullptr, nullptr), VNOERROR);
        uint16_t flags = 0;
        ASSERT_EQ(VSFItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr),
                  VNOERROR);
        EXPECT_EQ((flags & VITEM_SUMMARY) != 0, size == 8192) << size;
    }
}

TEST_F(ConvertTest, LargeCompositeIsWrittenAsItemsCutBetweenRecords) {
    // 70 records of 1000 bytes in heap memory: items of 60000 and 10000 bytes.
    Bytes all;
    for (int i = 0; i < 70; ++i) {
        // The 8-byte header and 992 characters make exactly 1000 bytes, an even length that needs
        // no pad.
        const Bytes r = textRun(std::string(992, static_cast<char>('a' + i % 26)));
        all.insert(all.end(), r.begin(), r.end());
    }
    COMPOSITE *c = composite(
        {Bytes(all.begin(), all.begin() + 35000), Bytes(all.begin() + 35000, all.end())}, "Body");
    c->modified = 1;
    ASSERT_EQ(VSFItemSetText(note, "Body", "old", 3), VNOERROR);
    // The segments are heap pieces and cannot be handed over, so the records are copied into
    // items. The cut at 60000 ignores the segment border at 35000.
    ASSERT_EQ(ZKICompWriteBack(session, c), ZKSUCCESS);
    EXPECT_EQ(c->modified, 0u);
    const auto values = items("Body");
    // The old text item would make a third value, so the count also shows that it was replaced.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].second.size(), 60000u);
    EXPECT_EQ(values[1].second.size(), 10000u);
    EXPECT_EQ(join({values[0].second, values[1].second}), all);

    // Read back in place: one segment per item, the same text.
    ZKHANDLE handle = 0;
    // The same variable serves as source and output, which works because the source is ignored
    // when a document's items are read.
    ASSERT_EQ(ZKICompConvert(session, &doc, ZKTYPE_COMPOSITE, 4, &handle, ZKTYPE_COMPOSITE, 4,
                             &handle, nullptr, "Body", CONVF_FETCH, nullptr),
              ZKSUCCESS);
    COMPOSITE *read = _GetComposite(session, handle);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->itemName, "Body");
    // The segments read the note's items where they lie, so the composite must not free them.
    EXPECT_EQ(read->segments->ownsMemory, 0u);
    EXPECT_TRUE(textOf(read) == textOf(c));
    // Unchanged and read from this note: writing it back writes nothing.
    ASSERT_EQ(VSFItemSetText(note, "Other", "x", 1), VNOERROR);
    EXPECT_EQ(writeBack(read, "Body"), ZKSUCCESS);
    EXPECT_EQ(items("Body").size(), 2u);
}

TEST_F(ConvertTest, AnUnchangedCompositeIsWrittenIntoAnotherUnsavedDocument) {
    // Two new documents of one database both have note id 0; they are still two notes.
    COMPOSITE *c = composite({textRun("copy me")}, "Body");
    VHANDLE otherNote = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &otherNote), VNOERROR);
    ZKICOMPDOC other{};
    other.note = otherNote;
    other.database = database;
    const ZKHANDLE handle = c->link.handle;
    // The note handles differ and both ids are 0, so sameNote must answer no; otherwise the
    // unmodified composite would be skipped and the other note would stay empty.
    ASSERT_EQ(ZKICompConvert(session, &other, ZKTYPE_COMPOSITE, 4, &handle, ZKTYPE_COMPOSITE, 0,
                             nullptr, nullptr, "Body", CONVF_WRITE_ITEM, nullptr),
              ZKSUCCESS);
    VBLOCKID item{};
    EXPECT_EQ(VSFItemInfo(otherNote, "Body", 4, &item, nullptr, nullptr, nullptr), VNOERROR);
    VSFNoteClose(otherNote);
}

TEST_F(ConvertTest, RecordLongerThanAnItemIsRefusedAndOldItemsStay) {
    ASSERT_EQ(VSFItemSetText(note, "Body", "old", 3), VNOERROR);
    // The record's length is 60001 (0xEA61), odd, so one pad byte makes it 60002, more than one
    // item holds.
    Bytes big(60001 + 1, 0);
    big[0] = 0x20;  // 6-byte header, 32-bit length
    big[1] = 0x00;
    big[2] = 0x61;
    big[3] = 0xEA;
    COMPOSITE *c = composite({textRun("before"), big}, "Body");
    c->modified = 1;
    // The short run in front could fill an item before the long record is met, so the single
    // remaining value also checks that appended items are taken back.
    EXPECT_EQ(ZKICompWriteBack(session, c), ZKFAIL_PROGRAM);
    const auto values = items("Body");
    ASSERT_EQ(values.size(), 1u);  // the old text, and nothing this write appended
    EXPECT_EQ(values[0].first, VTYPE_TEXT);
    // The mark must survive the failure, or the change would be taken for saved.
    EXPECT_EQ(c->modified, 1u);
}

TEST_F(ConvertTest, SplitBufferTable) {
    const Bytes records =
        join({longRecord(0xFFA7, 30000), longRecord(0xFFA7, 29999), longRecord(0xFFA7, 100)});
    // The pad counts: 29999 takes up 30000 bytes, so the first two records give 60000 and the
    // third no longer fits.
    EXPECT_EQ(CompSplitBuffer(records.data(), static_cast<uint32_t>(records.size())), 60000u);
    const Bytes one = longRecord(0xFFA7, 60002 - 2);  // 16-bit length: 59998 + a 4-byte rest
    // The header claims far more than the 100 bytes offered, so there is no whole record to cut
    // off.
    EXPECT_EQ(CompSplitBuffer(one.data(), 100), 0u);
    Bytes huge(60002, 0);
    huge[0] = 0x20;
    huge[2] = 0x62;
    huge[3] = 0xEA;
    // Here all the bytes are present, but the record of 60002 bytes is longer than an item, which
    // also gives 0.
    EXPECT_EQ(CompSplitBuffer(huge.data(), static_cast<uint32_t>(huge.size())), 0u);
}

TEST_F(ConvertTest, RefusedConversions) {
    const ZKHANDLE unknown = 0x3FFFFF;
    char out[8] = {};
    uint32_t length = 0;
    // A number is neither text nor rich text, so the type check refuses it before the document or
    // the mode matters.
    EXPECT_EQ(ZKICompConvert(session, &doc, ZKTYPE_NUMBER, 8, out, ZKTYPE_COMPOSITE, 4, out,
                             &length, "x", 0, nullptr),
              ZKFAIL_PROGRAM);
    session->lastError = 0;
    // Making a composite needs a document to own it, so text without one is refused.
    EXPECT_EQ(ZKICompConvert(session, nullptr, ZKTYPE_TEXT, 1, "a", ZKTYPE_COMPOSITE, 4, out,
                             &length, nullptr, 0, nullptr),
              ZKFAIL_INVALID_CONVERT);
    session->lastError = 0;
    EXPECT_EQ(ZKICompConvert(session, nullptr, ZKTYPE_COMPOSITE, 4, &unknown, ZKTYPE_TEXT, 8, out,
                             &length, nullptr, 0, nullptr),
              ZKFAIL_INVALID_COMPOSITE);
    // A write without an item name does nothing.
    EXPECT_EQ(ZKICompConvert(session, &doc, ZKTYPE_TEXT, 1, "a", ZKTYPE_COMPOSITE, 0, nullptr,
                             nullptr, nullptr, CONVF_WRITE_ITEM, nullptr),
              ZKSUCCESS);
}

TEST_F(ConvertTest, LongTextBecomesBoundHeapPieces) {
    std::string text;
    // 62 lines of 992 characters are 61504 bytes before any record header, already more than one
    // item holds.
    for (int i = 0; i < 62; ++i) text += std::string(990, 'k') + "\r\n";
    COMPOSITE *c = fromText(text, "Body");
    ASSERT_NE(c, nullptr);
    // Unlike short text, text that has to be cut into pieces keeps the item name, so this
    // composite can be written back.
    EXPECT_STREQ(c->itemName, "Body");
    ASSERT_NE(c->segments, nullptr);
    EXPECT_NE(c->segments->next, nullptr);
    // The pieces are heap copies, which means that writing them back copies the records instead of
    // handing blocks to the note.
    EXPECT_NE(c->segments->direct, nullptr);
    EXPECT_TRUE(textOf(c) == text);
}

}  // namespace
