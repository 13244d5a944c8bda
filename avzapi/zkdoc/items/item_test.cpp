// The item calls: typed reads and writes with conversion, replacing, text-list appends, copies of
// rich text, deletion, listing and counting, bound and unbound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zkdoc/document_test_fixture.h"

namespace zkapi_test {
namespace {

// Gives each test an open, unbound document, with strict binding off so that names without a field
// can be written. The tests go through the item calls and compare the result with the note itself,
// which the helpers read or fill directly when a state cannot be made or seen through the calls. A
// test that creates a second document closes it itself.
class ItemTest : public DocumentTest {
  protected:
    void SetUp() override {
        // The base fixture comes first, since the option and the document need what it sets up;
        // TearDown goes the other way round.
        DocumentTest::SetUp();
        setOption(ZKDATABASE_STRICT_BIND, 0);
        doc_ = createDoc(0);
    }
    void TearDown() override {
        ZKDocumentClose(doc_, ZKDOCWRITEF_DISCARD_CHANGES);
        DocumentTest::TearDown();
    }

    // The number of items of the name in the document's note.
    static int itemsNamed(ZKHANDLE handle, const char *name) {
        // Counts in the note itself, because a fetch by name would not show that further items of
        // the name exist.
        const VHANDLE note = noteOf(handle);
        const auto length = static_cast<uint16_t>(std::strlen(name));
        VBLOCKID item{};
        int count = 0;
        for (VSTATUS st = VSFItemInfo(note, name, length, &item, nullptr, nullptr, nullptr);
             st == VNOERROR;
             st = VSFItemInfoNext(note, item, name, length, &item, nullptr, nullptr, nullptr))
            ++count;
        return count;
    }

    // A failed fetch comes back as "error " and the status, so a test can compare texts and
    // expected failures in the same way. The size must stay below 200, so that the zeroed buffer
    // still ends the text.
    std::string fetchText(const char *name, uint32_t size = 100) const {
        char buffer[200] = {};
        uint32_t length = size;
        uint32_t wanted = ZKTYPE_TEXT;
        const ZKSTATUS status = ZKItemFetch(doc_, name, nullptr, &length, &wanted, buffer);
        if (status != ZKSUCCESS) return "error " + std::to_string(status);
        // The reported length must not count the NUL.
        EXPECT_EQ(length, std::strlen(buffer));
        return buffer;
    }

    // Appends straight to the note, to get several items of one name. Each item holds two
    // paragraph records, 4 bytes in all, which is where the 12 for three items in the listing test
    // comes from.
    void appendRichText(ZKHANDLE handle, const char *name, int items) const {
        const Bytes records = join({paragraph(), paragraph()});
        for (int i = 0; i < items; ++i)
            ASSERT_EQ(VSFItemAppend(noteOf(handle), 0, name,
                                    static_cast<uint16_t>(std::strlen(name)), VTYPE_COMPOSITE,
                                    records.data(), static_cast<uint32_t>(records.size())),
                      VNOERROR);
    }

    ZKHANDLE doc_ = ZKNULLHANDLE;
};

TEST_F(ItemTest, PutAndFetchAcrossTypes) {
    const double number = 12.5;
    // An item type of 0 stores the value in the buffer's type. The texts below are given with
    // length 0 and are read up to their NUL.
    ASSERT_EQ(ZKItemPut(doc_, "Amount", 0, 8, ZKTYPE_NUMBER, &number, 0), ZKSUCCESS);
    ASSERT_EQ(ZKItemPut(doc_, "Subject", 0, 0, ZKTYPE_TEXT, "Hello", 0), ZKSUCCESS);
    // With an item type that differs from the buffer's, the text is converted before it is stored:
    // the semicolon separates two entries, and "42" becomes a number.
    ASSERT_EQ(ZKItemPut(doc_, "Tags", ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, "red;green", 0), ZKSUCCESS);
    ASSERT_EQ(ZKItemPut(doc_, "Count", ZKTYPE_NUMBER, 0, ZKTYPE_TEXT, "42", 0), ZKSUCCESS);
    EXPECT_EQ(doc(doc_)->comp.modified, 1u);

    double read = 0;
    // Both types start at 0, so the call accepts any type and has to report the stored one in
    // each.
    uint32_t type = 0;
    uint32_t wanted = 0;
    uint32_t length = 0;
    ASSERT_EQ(ZKItemFetch(doc_, "Amount", &type, &length, &wanted, &read), ZKSUCCESS);
    EXPECT_EQ(read, 12.5);
    EXPECT_EQ(type, uint32_t{ZKTYPE_NUMBER});
    EXPECT_EQ(wanted, uint32_t{ZKTYPE_NUMBER});
    EXPECT_EQ(length, 8u);
    wanted = ZKTYPE_NUMBER;
    ASSERT_EQ(ZKItemFetch(doc_, "Count", nullptr, nullptr, &wanted, &read), ZKSUCCESS);
    EXPECT_EQ(read, 42);
    EXPECT_EQ(fetchText("Subject"), "Hello");
    // Just the first four characters are compared, which leaves open how the number's text goes
    // on.
    EXPECT_EQ(fetchText("Amount").substr(0, 4), "12.5");
    EXPECT_EQ(fetchText("Tags"), "red, green");

    // Lengths and information agree with what a fetch delivers.
    uint32_t measured = 0;
    wanted = ZKTYPE_TEXT;
    ASSERT_EQ(ZKItemGetLength(doc_, "Subject", nullptr, &wanted, &measured), ZKSUCCESS);
    // Five characters, without a NUL, the same length the fetch reports.
    EXPECT_EQ(measured, 5u);
    uint32_t flags = 0;
    ASSERT_EQ(ZKItemGetInfo(doc_, "Tags", &type, &flags, &measured), ZKSUCCESS);
    EXPECT_EQ(type, uint32_t{ZKTYPE_TEXT_LIST});
    EXPECT_NE(flags & ZKITEMF_SUMMARY, 0u);

    // Names compare case-blind; "$FILE" and "$REF" are not items here.
    EXPECT_EQ(fetchText("subject"), "Hello");
    // The put above never wrote a "$REF"; the read must fail as for any item that is not there.
    EXPECT_EQ(fetchText("$REF"), "error " + std::to_string(ZKFAIL_INVALID_ITEM));
}

TEST_F(ItemTest, DateTimesAndNumberListsRoundTrip) {
    ZKDATETIME now{};
    ASSERT_EQ(ZKDatetimeGetCurrent(&now), ZKSUCCESS);
    ASSERT_EQ(ZKItemPut(doc_, "When", 0, 8, ZKTYPE_DATETIME, &now, 0), ZKSUCCESS);
    ZKDATETIME read{};
    uint32_t type = 0;
    ASSERT_EQ(ZKItemFetch(doc_, "When", &type, nullptr, nullptr, &read), ZKSUCCESS);
    EXPECT_EQ(type, uint32_t{ZKTYPE_DATETIME});
    // The bytes are compared, so the date-time must come back exactly as stored.
    EXPECT_EQ(std::memcmp(&read, &now, sizeof now), 0);
    ASSERT_EQ(ZKItemPut(doc_, "Numbers", ZKTYPE_NUMBER_LIST, 0, ZKTYPE_TEXT, "1;2;3", 0),
              ZKSUCCESS);
    EXPECT_EQ(fetchText("Numbers"), "1, 2, 3");
    uint32_t measured = 0;
    uint32_t wanted = 0;
    type = 0;
    ASSERT_EQ(ZKItemGetLength(doc_, "Numbers", &type, &wanted, &measured), ZKSUCCESS);
    EXPECT_EQ(wanted, uint32_t{ZKTYPE_NUMBER_LIST});
    // Four bytes of list header and three numbers of 8 bytes: 28.
    EXPECT_EQ(measured, 4u + 3 * 8);
}

TEST_F(ItemTest, FetchFailuresClearTheBufferAndTruncateOnlyWhenAsked) {
    const double number = 1234.5678;
    ASSERT_EQ(ZKItemPut(doc_, "Amount", 0, 8, ZKTYPE_NUMBER, &number, 0), ZKSUCCESS);
    unsigned char buffer[16];
    // The fill pattern shows which bytes the failed fetch writes.
    std::memset(buffer, 0xAA, sizeof buffer);
    uint32_t wanted = ZKTYPE_NUMBER;
    EXPECT_EQ(ZKItemFetch(doc_, "Missing", nullptr, nullptr, &wanted, buffer), ZKFAIL_INVALID_ITEM);
    // Nine bytes are compared: the eight of a number must be zero and the ninth must still hold
    // the pattern, so clearing goes no further than the wanted type.
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 9),
              (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 0, 0xAA}));
    uint32_t errorCode = 0;
    // The failure must also be recorded for the session, not just returned.
    ZKErrorFetch(&errorCode, nullptr, nullptr);
    EXPECT_EQ(errorCode, uint32_t{ZKFAIL_INVALID_ITEM});

    // The number's text does not fit in 4 bytes. That is an overflow at first; once the truncate
    // option is set, the same fetch gives the first four characters.
    EXPECT_EQ(fetchText("Amount", 4), "error " + std::to_string(ZKFAIL_OVERFLOW));
    uint32_t on = 1;
    ASSERT_EQ(ZKSetProperty(ZKSESSION_TRUNCATE_TEXT, &on), ZKSUCCESS);
    EXPECT_EQ(fetchText("Amount", 4), "1234");
    // A missing buffer and an empty name are both refused in the shared frame, before the item is
    // looked up.
    EXPECT_EQ(ZKItemFetch(doc_, "Amount", nullptr, nullptr, nullptr, nullptr),
              ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKItemFetch(doc_, "", nullptr, nullptr, nullptr, buffer), ZKFAIL_NULL_PARAMETER);
}

TEST_F(ItemTest, ReplaceLeavesExactlyOneItem) {
    // Three items of one name are put into the note directly, since ZKItemPut replaces the items
    // of a name and would leave one.
    for (const char *value : {"a", "b", "c"})
        ASSERT_EQ(VSFItemAppend(noteOf(doc_), 0, "Many", 4, VTYPE_TEXT, value, 1), VNOERROR);
    ASSERT_EQ(ZKItemPut(doc_, "Many", 0, 0, ZKTYPE_TEXT, "one", 0), ZKSUCCESS);
    EXPECT_EQ(itemsNamed(doc_, "Many"), 1);
    EXPECT_EQ(fetchText("Many"), "one");
    // A text that is nothing but a split character is refused and changes nothing.
    const char split[] = "\x05";  // the lead byte of a two-byte character
    EXPECT_EQ(ZKItemPut(doc_, "Many", 0, 1, ZKTYPE_TEXT, split, 0), ZKFAIL_DATA_UNAVAIL);
    // The refusal has to come before the old items are removed, or the value would be lost.
    EXPECT_EQ(fetchText("Many"), "one");
}

TEST_F(ItemTest, AppendTextListWithAndWithoutDuplicates) {
    ASSERT_EQ(ZKItemAppendTextList(doc_, "List", "a", 0, 0), ZKSUCCESS);
    // Length 1 takes just "b" from "bcd", while a length of 0 takes the text up to its NUL. The
    // last argument says whether a duplicate is allowed: "a" is refused with 0 and added a second
    // time with 1.
    ASSERT_EQ(ZKItemAppendTextList(doc_, "List", "bcd", 1, 0), ZKSUCCESS);
    EXPECT_EQ(ZKItemAppendTextList(doc_, "List", "a", 0, 0), ZKFAIL_DUPLICATE);
    ASSERT_EQ(ZKItemAppendTextList(doc_, "List", "a", 0, 1), ZKSUCCESS);
    EXPECT_EQ(fetchText("List"), "a, b, a");
    EXPECT_EQ(ZKItemAppendTextList(doc_, "List", "", 0, 1), ZKFAIL_NULL_PARAMETER);
    const double number = 1;
    ASSERT_EQ(ZKItemPut(doc_, "Number", 0, 8, ZKTYPE_NUMBER, &number, 0), ZKSUCCESS);
    // An existing item that is no text list is not converted for the append; the platform's type
    // error comes back.
    EXPECT_EQ(ZKItemAppendTextList(doc_, "Number", "x", 0, 1), VERR_ITEM_TYPE);
    const std::string tooLong(65501, 'x');
    EXPECT_EQ(ZKItemAppendTextList(doc_, "List", tooLong.c_str(), 0, 1), ZKFAIL_OVERFLOW);
}

// Text handed over in UTF-8 where KMBCS belongs is refused with a status that says so, by every
// write that takes a caller's text, and leaves the item as it was; the same text translated (and
// KMBCS beyond ASCII in general) is stored and reads back as given.
TEST_F(ItemTest, TextInUtf8IsRefusedAndTranslatedTextIsStored) {
    // Seven bytes in UTF-8, as the two middle letters take two bytes each; translated, the text
    // has five.
    const char utf8[] = "Gr\xC3\xBC\xC3\x9F\x65";  // "Grüße" as the machine writes it
    char kmbcs[16] = {};
    uint32_t written = 0;
    ASSERT_EQ(ZKTranslate(0, sizeof utf8 - 1, utf8, sizeof kmbcs, kmbcs, &written), ZKSUCCESS);
    ASSERT_EQ(std::string(kmbcs, written), "Gr\xFC\xDF\x65");

    // A known value that each refused write below must leave in place.
    ASSERT_EQ(ZKItemPut(doc_, "Subject", 0, 0, ZKTYPE_TEXT, "before", 0), ZKSUCCESS);
    // A packed text list: count 2, lengths 1 and 6, then the entries.
    std::vector<char> list(2 + 2 * 2);
    // Words are copied in byte by byte because the list is a plain char buffer.
    const auto putWord = [&](std::size_t at, uint16_t word) { std::memcpy(&list[at], &word, 2); };
    putWord(0, 2);
    putWord(2, 1);
    // This is 7, the UTF-8 text without its NUL. The packed list is 6 bytes of count and lengths,
    // then 1 + 7 bytes of text: 14 in all.
    putWord(4, static_cast<uint16_t>(sizeof utf8 - 1));
    list.push_back('a');
    list.insert(list.end(), utf8, utf8 + sizeof utf8 - 1);
    const struct {
        const char *what;
        ZKSTATUS status;
    } refused[] = {
        {"put", ZKItemPut(doc_, "Subject", 0, 0, ZKTYPE_TEXT, utf8, 0)},
        {"put with a length", ZKItemPut(doc_, "Subject", 0, 4, ZKTYPE_TEXT, utf8, 0)},
        {"put as a list", ZKItemPut(doc_, "Subject", ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, utf8, 0)},
        {"put a packed list", ZKItemPut(doc_, "Subject", 0, static_cast<uint32_t>(list.size()),
                                        ZKTYPE_TEXT_LIST, list.data(), 0)},
        {"append", ZKItemAppendTextList(doc_, "Subject", utf8, 0, 1)},
    };
    // All five writes have run by now, as they are made while the array is filled; the loop checks
    // each status and that the item came through the whole series unchanged.
    for (const auto &r : refused) {
        EXPECT_EQ(r.status, ZKFAIL_BAD_FORMAT) << r.what;
        EXPECT_EQ(fetchText("Subject"), "before") << r.what;
    }
    ZKSTATUS code = 0;
    char text[ZKMAXLEN_ERROR] = {};
    // Repeated so that the error fetched next belongs to this put and not to a call made in the
    // loop.
    ASSERT_EQ(ZKItemPut(doc_, "Subject", 0, 0, ZKTYPE_TEXT, utf8, 0), ZKFAIL_BAD_FORMAT);
    ZKErrorFetch(&code, nullptr, text);
    EXPECT_EQ(code, ZKFAIL_BAD_FORMAT);
    // The message has to name both the encoding found and the call that translates it, so the
    // caller can tell what to do.
    EXPECT_NE(std::strstr(text, "UTF-8"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "ZKTranslate"), nullptr) << text;

    ASSERT_EQ(ZKItemPut(doc_, "Subject", 0, 0, ZKTYPE_TEXT, kmbcs, 0), ZKSUCCESS);
    EXPECT_EQ(fetchText("Subject"), kmbcs);
    ASSERT_EQ(ZKItemAppendTextList(doc_, "Tags", kmbcs, 0, 1), ZKSUCCESS);
    EXPECT_EQ(fetchText("Tags"), kmbcs);
    // ASCII is the same in both; a list whose lengths run past its buffer is the conversion's
    // to refuse, read no further than the buffer and not taken for UTF-8.
    ASSERT_EQ(ZKItemPut(doc_, "Plain", 0, 0, ZKTYPE_TEXT, "plain", 0), ZKSUCCESS);
    // The second entry now claims 200 bytes while 7 are left for it. The status is the same as for
    // UTF-8 text, so the message is what tells the two refusals apart.
    putWord(4, 200);
    EXPECT_EQ(ZKItemPut(doc_, "Broken", 0, static_cast<uint32_t>(list.size()), ZKTYPE_TEXT_LIST,
                        list.data(), 0),
              ZKFAIL_BAD_FORMAT);
    ZKErrorFetch(&code, nullptr, text);
    EXPECT_EQ(std::strstr(text, "UTF-8"), nullptr) << text;
}

TEST_F(ItemTest, CopyTakesRichTextWholeAndOtherValuesOnce) {
    const ZKHANDLE target = createDoc(0);
    appendRichText(doc_, "Body", 3);
    // Two items of one name that are not rich text: a copy must take the first and leave the
    // second.
    for (const char *value : {"first", "second"})
        ASSERT_EQ(VSFItemAppend(noteOf(doc_), 0, "Text", 4, VTYPE_TEXT, value,
                                static_cast<uint32_t>(std::strlen(value))),
                  VNOERROR);
    ASSERT_EQ(ZKItemPut(target, "Text", 0, 0, ZKTYPE_TEXT, "old", 0), ZKSUCCESS);
    ASSERT_EQ(ZKItemCopy(doc_, "Body", target), ZKSUCCESS);
    ASSERT_EQ(ZKItemCopy(doc_, "Text", target), ZKSUCCESS);
    // All three rich-text items arrive, while "Text" replaces the target's "old" with a single
    // item.
    EXPECT_EQ(itemsNamed(target, "Body"), 3);
    EXPECT_EQ(itemsNamed(target, "Text"), 1);
    EXPECT_EQ(textOf(noteOf(target), "Text"), "first");
    EXPECT_EQ(ZKItemCopy(doc_, "Missing", target), ZKFAIL_INVALID_ITEM);
    // A handle that belongs to no document, so the target is checked as well as the source.
    EXPECT_EQ(ZKItemCopy(doc_, "Text", target + 100), ZKFAIL_INVALID_DOCUMENT);

    // Rich text in three items counts and lists once, with the length of all three.
    EXPECT_EQ(ZKItemGetCount(doc_), 3u);
    ZKITEM item{};
    ASSERT_EQ(ZKItemList(doc_, ZKLIST_FIRST, 1, &item), ZKSUCCESS);
    EXPECT_STREQ(item.name, "Body");
    EXPECT_EQ(item.value_type, uint32_t{ZKTYPE_COMPOSITE});
    EXPECT_EQ(item.length, 12u);
    // Values were asked for, but rich text is listed without one.
    EXPECT_EQ(item.value, nullptr);
    ASSERT_EQ(ZKItemList(doc_, ZKLIST_NEXT, 1, &item), ZKSUCCESS);
    EXPECT_STREQ(item.name, "Text");
    EXPECT_STREQ(static_cast<const char *>(item.value), "first");
    // The second "Text" item has its own entry, as merging is for rich text alone.
    ASSERT_EQ(ZKItemList(doc_, ZKLIST_NEXT, 0, &item), ZKSUCCESS);
    EXPECT_STREQ(item.name, "Text");
    EXPECT_EQ(ZKItemList(doc_, ZKLIST_NEXT, 1, &item), ZKFAIL_END_OF_DATA);
    uint32_t type = 0;
    uint32_t length = 0;
    ASSERT_EQ(ZKItemGetInfo(doc_, "Body", &type, nullptr, &length), ZKSUCCESS);
    // The information call gives the size of a handle for rich text, not the 12 bytes of its
    // records that the listing gives.
    EXPECT_EQ(length, 4u);
    // TearDown closes doc_ alone.
    ZKDocumentClose(target, ZKDOCWRITEF_DISCARD_CHANGES);
}

TEST_F(ItemTest, DeleteRemovesEveryItemOfTheName) {
    for (const char *value : {"a", "b"})
        ASSERT_EQ(VSFItemAppend(noteOf(doc_), 0, "Twice", 5, VTYPE_TEXT, value, 1), VNOERROR);
    // The name is given in another case than the items were stored with, and both must go.
    ASSERT_EQ(ZKItemDelete(doc_, "twice"), ZKSUCCESS);
    EXPECT_EQ(itemsNamed(doc_, "Twice"), 0);
    // A second delete finds nothing and says so.
    EXPECT_EQ(ZKItemDelete(doc_, "Twice"), ZKFAIL_INVALID_ITEM);
}

TEST_F(ItemTest, PointerServesUntilTheItemChanges) {
    ASSERT_EQ(ZKItemPut(doc_, "Subject", 0, 0, ZKTYPE_TEXT, "first", 0), ZKSUCCESS);
    const void *pointer = nullptr;
    uint32_t wanted = ZKTYPE_TEXT;
    ASSERT_EQ(ZKItemGetPointer(doc_, "Subject", nullptr, nullptr, &wanted, &pointer), ZKSUCCESS);
    EXPECT_STREQ(static_cast<const char *>(pointer), "first");
    const void *again = nullptr;
    ASSERT_EQ(ZKItemGetPointer(doc_, "Subject", nullptr, nullptr, &wanted, &again), ZKSUCCESS);
    // The same address shows that the cached value was reused, not built again.
    EXPECT_EQ(again, pointer);
    ASSERT_EQ(ZKItemPut(doc_, "Subject", 0, 0, ZKTYPE_TEXT, "second", 0), ZKSUCCESS);
    ASSERT_EQ(ZKItemGetPointer(doc_, "Subject", nullptr, nullptr, &wanted, &again), ZKSUCCESS);
    // The first pointer is not read any more, since the put changed the item and the lookup drops
    // the value it pointed to.
    EXPECT_STREQ(static_cast<const char *>(again), "second");

    // An entry appended to a text list changes the item where it is stored.
    ASSERT_EQ(ZKItemAppendTextList(doc_, "Log", "one", 0, 1), ZKSUCCESS);
    uint32_t listType = ZKTYPE_TEXT_LIST;
    const void *list = nullptr;
    ASSERT_EQ(ZKItemGetPointer(doc_, "Log", nullptr, nullptr, &listType, &list), ZKSUCCESS);
    EXPECT_EQ(ZKTextListGetCount(list), 1u);
    ASSERT_EQ(ZKItemAppendTextList(doc_, "Log", "two", 0, 1), ZKSUCCESS);
    uint32_t length = 0;
    // The length is asked for before a new pointer, while the list with one entry may still be
    // cached; it must not be taken for the current one.
    ASSERT_EQ(ZKItemGetLength(doc_, "Log", nullptr, &listType, &length), ZKSUCCESS);
    // The count word, two length words and the six characters of "one" and "two": 2 + 4 + 6 = 12.
    EXPECT_EQ(length, 2u + 2u * 2u + 6u);
    ASSERT_EQ(ZKItemGetPointer(doc_, "Log", nullptr, nullptr, &listType, &list), ZKSUCCESS);
    EXPECT_EQ(ZKTextListGetCount(list), 2u);
}

TEST_F(ItemTest, BoundDocumentTakesOnlyItsFields) {
    // One number field, one display-only field with a formula, and a field that gets no value in
    // this test.
    const NOTEID form =
        makeDocForm("Typed", {{.name = "Amount", .type = VTYPE_NUMBER, .formula = "1"},
                              {.name = "Shown", .flags = 0x100, .formula = "\"display\""},
                              {.name = "Title"}});
    // SetUp turned strict binding off; it is turned on before the bound document is created, so
    // names without a field are refused.
    setOption(ZKDATABASE_STRICT_BIND, 1);
    const ZKHANDLE bound = createDoc(form);
    EXPECT_EQ(ZKItemPut(bound, "Other", 0, 0, ZKTYPE_TEXT, "x", 0), ZKFAIL_INVALID_FIELD);
    EXPECT_EQ(ZKItemDelete(bound, "Other"), ZKFAIL_INVALID_FIELD);
    // The field's type wins: a text written to a number field is stored as a number.
    ASSERT_EQ(ZKItemPut(bound, "Amount", 0, 0, ZKTYPE_TEXT, "7", 0), ZKSUCCESS);
    double read = 0;
    uint32_t type = 0;
    ASSERT_EQ(ZKItemFetch(bound, "Amount", &type, nullptr, nullptr, &read), ZKSUCCESS);
    EXPECT_EQ(read, 7);
    // The expectation contradicts the field's number type, so the read fails even though the item
    // exists.
    type = ZKTYPE_DATETIME;
    EXPECT_EQ(ZKItemFetch(bound, "Amount", &type, nullptr, nullptr, &read), ZKFAIL_INVALID_FIELD);
    // Display-only fields are not written; reading one gives its computed value.
    ASSERT_EQ(ZKItemPut(bound, "Shown", 0, 0, ZKTYPE_TEXT, "typed", 0), ZKSUCCESS);
    char text[32] = {};
    ASSERT_EQ(ZKItemFetch(bound, "Shown", nullptr, nullptr, nullptr, text), ZKSUCCESS);
    EXPECT_STREQ(text, "display");
    // Listing shows fields only.
    ASSERT_EQ(VSFItemSetText(noteOf(bound), "Stray", "x", 65535), VNOERROR);
    std::vector<std::string> listed;
    ZKITEM item{};
    // FIRST loads the table, which takes in the item just added; NEXT then runs until a step fails
    // at the end.
    for (uint32_t mode = ZKLIST_FIRST; ZKItemList(bound, mode, 0, &item) == ZKSUCCESS;
         mode = ZKLIST_NEXT)
        listed.emplace_back(item.name);
    // "Stray" is passed over as no field. "Title" is a field but is missing too, because the
    // listing walks the note's items and not the form's fields.
    EXPECT_EQ(listed, (std::vector<std::string>{"Shown", "Amount"}));
    // The count applies the same form filter as the listing.
    EXPECT_EQ(ZKItemGetCount(bound), 2u);
    ZKDocumentClose(bound, ZKDOCWRITEF_DISCARD_CHANGES);
}

}  // namespace
}  // namespace zkapi_test
