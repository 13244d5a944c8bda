/*
 * Drives whole item writes through _DataConvert and compares what a real note then holds, byte for
 * byte, with expected types, flags and values. The fixture opens a fresh database and note for
 * each test; put() converts a value and writes it as an item, and items() reads back the items of
 * a name in note order. Expected bytes are built least significant first and sources in host
 * order, so the comparisons mean the same on each host. Some tests call _DataConvert or
 * _DataLength directly, where there is no target or the result goes to memory, and one inspects
 * the session's deletion list after a failed write.
 */
#include <cstring>
#include <string>
#include <vector>

#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkconv/engine/engine.h"
#include "zkconv/engine/engine_test_support.h"
#include "zkconv/types/valuetypes.h"

namespace {

using zkconv_test::Bytes;
using zkconv_test::numberList;
using zkconv_test::textList;

// CONVF_NUL_TERMINATED lets put() pass length 0 for a text and have it measured with strlen;
// CONVF_REPLACE makes each write remove earlier items of its name unless a test masks it out.
constexpr uint32_t kPut = CONVF_WRITE_ITEM | CONVF_NUL_TERMINATED | CONVF_REPLACE;

// `width` bytes of `value`, least significant first, as items keep them.
std::string canonical(uint64_t value, int width) {
    std::string bytes;
    // The multiplication binds before the shift, so byte i is bits 8*i and up:
    // canonical(0x01020304, 4) gives 04 03 02 01, whatever the host's own order.
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> 8 * i));
    return bytes;
}

// The bytes of a value in host order.
template <typename T>
Bytes hostBytes(const T &value) {
    // Copies the object's memory as it lies, so T must be a plain value without padding or
    // pointers.
    const auto *raw = reinterpret_cast<const unsigned char *>(&value);
    return Bytes(raw, raw + sizeof value);
}

// A new note in a fresh database, and the conversion engine writing into it.
class ItemWriterTest : public zkconv_test::EngineTest {
  protected:
    // The base class goes first because the session comes from it. A failed ASSERT leaves this
    // method at once, with the handles not yet opened still null.
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(VSFDbCreate("items.vsf", 0, VFALSE), VNOERROR);
        ASSERT_EQ(VSFDbOpen("items.vsf", &db_), VNOERROR);
        ASSERT_EQ(VSFNoteCreate(db_, &note_), VNOERROR);
        target_ = {nullptr, note_, 8192};
        session_ = currentSession();
    }
    // Runs even when SetUp failed part way, hence the null checks. The note goes before the
    // database that holds it, and the base class last, the reverse of SetUp.
    void TearDown() override {
        if (note_ != VNULLHANDLE) VSFNoteClose(note_);
        if (db_ != VNULLHANDLE) VSFDbClose(db_);
        EngineTest::TearDown();
    }

    // Here `target` is the type to convert to, while target_ names the note. With length 0 a text
    // is measured by its terminator and a list by its own counts. No output buffer is given, since
    // the item is the result.
    uint32_t put(const char *name, uint16_t type, const void *value, uint32_t length,
                 uint16_t target, uint32_t mode = kPut, const ZKIVALUEFORMAT *format = nullptr) {
        return _DataConvert(session_, &target_, type, length, value, mode, name, format, target, 0,
                            nullptr, nullptr);
    }

    struct Stored {
        uint16_t type = 0;
        uint16_t flags = 0;
        std::string value;  // without the type word
    };
    // Every item of that name, in the note's order.
    std::vector<Stored> items(const char *name) {
        // An unknown name gives an empty vector, because the first lookup fails and the loop is
        // not entered.
        std::vector<Stored> found;
        VBLOCKID item{};
        VSTATUS status = VSFItemInfo(note_, name, static_cast<uint16_t>(std::strlen(name)), &item,
                                     nullptr, nullptr, nullptr);
        while (status == VNOERROR) {
            Stored stored;
            VBLOCKID value{};
            uint32_t length = 0;
            EXPECT_EQ(VSFItemQuery(note_, item, nullptr, 0, nullptr, &stored.flags, &stored.type,
                                   &value, &length),
                      VNOERROR);
            // The value can be read only while its pool is locked, so it is copied into `stored`
            // before the unlock. The queried length counts the two-byte type word in front, which
            // is why both the start and the length move by 2.
            const auto *bytes = static_cast<const char *>(OSLockObject(value.pool)) + value.offset;
            stored.value.assign(bytes + 2, length - 2);
            OSUnlockObject(value.pool);
            found.push_back(stored);
            status = VSFItemInfoNext(note_, item, name, static_cast<uint16_t>(std::strlen(name)),
                                     &item, nullptr, nullptr, nullptr);
        }
        return found;
    }

    VHANDLE db_ = VNULLHANDLE;
    VHANDLE note_ = VNULLHANDLE;
    ZKIITEMTARGET target_{};
    SESSION *session_ = nullptr;
};

TEST_F(ItemWriterTest, LineBreaksAreStoredAsNulAndReadBackAsTheDelimiter) {
    // Each of the four kinds of line break, CR LF, CR, LF and LF CR, must become a single NUL: 19
    // letters and 4 NULs make the 23 bytes expected below.
    const std::string text = "one\r\ntwo\rthree\nfour\n\rfive";
    ASSERT_EQ(put("Body", ZKTYPE_TEXT, text.c_str(), 0, ZKTYPE_TEXT), ZKSUCCESS);
    const std::vector<Stored> stored = items("Body");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value, std::string("one\0two\0three\0four\0five", 23));

    // Read back as stored item data.
    char back[64];
    uint32_t length = 0;
    // The length is passed explicitly because the stored value contains NULs; strlen would stop
    // after "one". Each NUL comes back as CR LF, so 23 bytes become 27.
    ASSERT_EQ(
        _DataConvert(session_, nullptr, ZKTYPE_TEXT, static_cast<uint32_t>(stored[0].value.size()),
                     stored[0].value.data(), CONVF_FETCH, nullptr, nullptr, ZKTYPE_TEXT,
                     sizeof back - 1, back, &length),
        ZKSUCCESS);
    EXPECT_STREQ(back, "one\r\ntwo\r\nthree\r\nfour\r\nfive");
    // Measuring and converting must agree, or a caller that sizes its buffer from _DataLength
    // would get a wrong size.
    uint32_t counted = 0;
    ASSERT_EQ(
        _DataLength(session_, ZKTYPE_TEXT, static_cast<uint32_t>(stored[0].value.size()),
                    stored[0].value.data(), ZKTYPE_TEXT, CONVF_FETCH, nullptr, nullptr, &counted),
        ZKSUCCESS);
    EXPECT_EQ(counted, length);

    // A long text with line breaks is converted outside the scratch buffer.
    std::string longText;
    // 400 lines of 6 bytes are 2400 bytes in; each CR LF shrinks to one NUL, the last one too, so
    // 2000 bytes are stored.
    for (int i = 0; i < 400; ++i) longText += "line\r\n";
    ASSERT_EQ(put("Long", ZKTYPE_TEXT, longText.c_str(), 0, ZKTYPE_TEXT), ZKSUCCESS);
    EXPECT_EQ(items("Long")[0].value.size(), 400u * 5);
}

TEST_F(ItemWriterTest, ListsOfAtMostOneValueAreStoredAsPlainValues) {
    const Bytes one = textList({"only"});
    ASSERT_EQ(put("One", ZKTYPE_TEXT_LIST, one.data(), 0, ZKTYPE_TEXT_LIST), ZKSUCCESS);
    // With no values left there is no number to store, so even an empty number list must turn into
    // an empty text.
    const Bytes none = numberList({}, {});
    ASSERT_EQ(put("None", ZKTYPE_NUMBER_LIST, none.data(), 0, ZKTYPE_NUMBER_LIST), ZKSUCCESS);
    const Bytes single = numberList({4.5}, {});
    ASSERT_EQ(put("Single", ZKTYPE_NUMBER_LIST, single.data(), 0, ZKTYPE_NUMBER_LIST), ZKSUCCESS);
    // Two entries are the smallest text list that must stay a list, here 2 bytes of count, 4 of
    // lengths and 2 of text.
    const Bytes two = textList({"a", "b"});
    ASSERT_EQ(put("Two", ZKTYPE_TEXT_LIST, two.data(), 0, ZKTYPE_TEXT_LIST), ZKSUCCESS);
    // Converted on the way: a text that splits into one entry.
    ASSERT_EQ(put("Split", ZKTYPE_TEXT, " lone ", 0, ZKTYPE_TEXT_LIST), ZKSUCCESS);

    EXPECT_EQ(items("One")[0].type, VTYPE_TEXT);
    EXPECT_EQ(items("One")[0].value, "only");
    EXPECT_EQ(items("None")[0].type, VTYPE_TEXT);
    EXPECT_EQ(items("None")[0].value, "");
    EXPECT_EQ(items("Single")[0].type, VTYPE_NUMBER);
    // 4.5 is 1.125 * 2^2, so the exponent field is 1023 + 2 = 0x401 and the fraction begins with
    // 2. The 4 bytes of list counts must be gone.
    EXPECT_EQ(items("Single")[0].value, canonical(0x4012000000000000, 8));  // 4.5
    EXPECT_EQ(items("Two")[0].type, VTYPE_TEXT_LIST);
    EXPECT_EQ(items("Two")[0].value.size(), two.size());
    EXPECT_EQ(items("Split")[0].type, VTYPE_TEXT);
    EXPECT_EQ(items("Split")[0].value, "lone");
}

TEST_F(ItemWriterTest, ValuesAreStoredInCanonicalOrder) {
    const std::string oneAndAHalf = canonical(0x3FF8000000000000, 8);
    // A date-time is two 32-bit words, each ordered on its own. Reversing it as one 8-byte field
    // would swap the words, which the distinct byte values would reveal.
    const ZKDATETIME time{{0x01020304, 0x05060708}};
    const std::string storedTime = canonical(0x01020304, 4) + canonical(0x05060708, 4);
    Bytes times;
    zkconv_test::appendWord(times, 1);  // one single value and one range
    zkconv_test::appendWord(times, 1);
    // Three equal stamps serve as the single value, then the low and high value of the range. The
    // range also keeps this list from being stored as a plain date-time.
    for (int i = 0; i < 3; ++i) {
        const Bytes one = hostBytes(time);
        times.insert(times.end(), one.begin(), one.end());
    }
    struct Case {
        const char *name;
        uint16_t type;
        Bytes host;
        std::string stored;
    } const cases[] = {
        {"Number", ZKTYPE_NUMBER, hostBytes(1.5), oneAndAHalf},
        {"Time", ZKTYPE_DATETIME, hostBytes(time), storedTime},
        {"Texts", ZKTYPE_TEXT_LIST, textList({"ab", "c"}), std::string("\2\0\2\0\1\0abc", 9)},
        {"Numbers", ZKTYPE_NUMBER_LIST, numberList({1.5, 1.5}, {{1.5, 1.5}}),
         std::string("\2\0\1\0", 4) + oneAndAHalf + oneAndAHalf + oneAndAHalf + oneAndAHalf},
        {"Times", ZKTYPE_DATETIME_LIST, times,
         std::string("\1\0\1\0", 4) + storedTime + storedTime + storedTime},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(put(c.name, c.type, c.host.data(), static_cast<uint32_t>(c.host.size()), c.type),
                  ZKSUCCESS);
        const std::vector<Stored> stored = items(c.name);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].type, GetVantraType(c.type));
        EXPECT_EQ(stored[0].value, c.stored);
    }
}

TEST_F(ItemWriterTest, SummaryFlagFollowsTheLimitAndTheCallersOverrides) {
    // The limit is inclusive: a value of 10 bytes is still a summary item and one of 11 is not, as
    // the first two cases check.
    target_.summaryLimit = 10;
    // A copy of the session's format, so that only the item flags differ from what the other cases
    // use.
    ZKIVALUEFORMAT withFlags = session_->format;
    withFlags.itemFlags = ZKITEMF_NAMES;
    struct Case {
        const char *name;
        std::string text;
        uint16_t target;
        uint32_t modeFlags;
        const ZKIVALUEFORMAT *format;
        uint16_t flags;
    } cases[] = {
        {"AtLimit", std::string(10, 'a'), ZKTYPE_TEXT, 0, nullptr, ZKITEMF_SUMMARY},
        {"OverLimit", std::string(11, 'a'), ZKTYPE_TEXT, 0, nullptr, 0},
        {"ForcedOn", std::string(11, 'a'), ZKTYPE_TEXT, ZKITEMF_OVERRIDE_SUMMARY | ZKITEMF_SUMMARY,
         nullptr, ZKITEMF_SUMMARY},
        {"ForcedOff", "a", ZKTYPE_TEXT, ZKITEMF_OVERRIDE_SUMMARY, nullptr, 0},
        {"FlagsWithoutOverrideIgnored", "a", ZKTYPE_TEXT, ZKITEMF_READERS, nullptr,
         ZKITEMF_SUMMARY},
        {"OverrideFlags", "a", ZKTYPE_TEXT, ZKITEMF_OVERRIDE_FLAGS | ZKITEMF_READERS, nullptr,
         ZKITEMF_READERS},
        {"FormatFlagsAdded", "a", ZKTYPE_TEXT, 0, &withFlags, ZKITEMF_SUMMARY | ZKITEMF_NAMES},
        {"FormulaNeverSummary", "1", ZKTYPE_FORMULA, 0, nullptr, 0},
    };
    // The cases with a one-byte text would be summary items by size, so a result without that flag
    // shows that the override took it away. The formula loses it by its type, whatever its length.
    for (const Case &c : cases) {
        ASSERT_EQ(
            put(c.name, ZKTYPE_TEXT, c.text.c_str(), 0, c.target, kPut | c.modeFlags, c.format),
            ZKSUCCESS)
            << c.name;
        const std::vector<Stored> stored = items(c.name);
        ASSERT_EQ(stored.size(), 1u) << c.name;
        EXPECT_EQ(stored[0].flags, c.flags) << c.name;
    }
}

TEST_F(ItemWriterTest, ReplaceLeavesExactlyTheNewItem) {
    for (const char *old : {"first", "second", "third"})
        ASSERT_EQ(VSFItemAppend(note_, 0, "Name", 4, VTYPE_TEXT, old, 5), VNOERROR);
    ASSERT_EQ(VSFItemAppend(note_, 0, "Other", 5, VTYPE_TEXT, "keep", 4), VNOERROR);

    const double value = 7;
    // The lower-case name must match the "Name" items, since item names ignore case. The old items
    // are recorded before the append and deleted after it, so the new one, though it has the same
    // name, survives.
    ASSERT_EQ(put("name", ZKTYPE_NUMBER, &value, 8, ZKTYPE_TEXT), ZKSUCCESS);
    const std::vector<Stored> stored = items("Name");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value, "7");
    EXPECT_EQ(items("Other").size(), 1u);

    // Without CONVF_REPLACE the write appends.
    ASSERT_EQ(put("Name", ZKTYPE_TEXT, "more", 0, ZKTYPE_TEXT, kPut & ~CONVF_REPLACE), ZKSUCCESS);
    EXPECT_EQ(items("Name").size(), 2u);
}

TEST_F(ItemWriterTest, FailedWriteKeepsTheOldItems) {
    ASSERT_EQ(VSFItemAppend(note_, 0, "Count", 5, VTYPE_TEXT, "old", 3), VNOERROR);
    // A text that is no number list: nothing is appended and nothing deleted.
    EXPECT_EQ(put("Count", ZKTYPE_TEXT, "1, x", 0, ZKTYPE_NUMBER_LIST), ZKFAIL_BAD_FORMAT);
    // A name the platform refuses: the append fails after the old items were recorded.
    const std::string tooLong(300, 'n');
    // 300 is below the 0xFFFF cap of ZKIWriteItem, so the full length reaches the platform and the
    // refusal comes from there.
    EXPECT_NE(put(tooLong.c_str(), ZKTYPE_TEXT, "x", 0, ZKTYPE_TEXT), ZKSUCCESS);
    const std::vector<Stored> stored = items("Count");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value, "old");
    // The recording of the failed write does not reach the next one.
    EXPECT_EQ(session_->itemDeletionList, static_cast<void *>(session_->itemDeletionArea));
    // An empty list is the session's own area starting with 0; anything left recorded here could
    // make the next write delete items it never looked up.
    EXPECT_EQ(session_->itemDeletionArea[0], 0);
    EXPECT_EQ(put("Count", ZKTYPE_TEXT, "new", 0, ZKTYPE_TEXT), ZKSUCCESS);
    EXPECT_EQ(items("Count").size(), 1u);
}

TEST_F(ItemWriterTest, LargeResultsAndConvertedValuesAreStoredWhole) {
    // Beyond the scratch buffer: a long list of numbers becomes one number-list item.
    std::string text;
    // The text ends in a separator, which must not add an element: 300 numbers give 4 + 300 * 8 =
    // 2404 bytes.
    for (int i = 0; i < 300; ++i) text += std::to_string(i) + ", ";
    ASSERT_EQ(put("Numbers", ZKTYPE_TEXT, text.c_str(), 0, ZKTYPE_NUMBER_LIST), ZKSUCCESS);
    const std::vector<Stored> stored = items("Numbers");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].type, VTYPE_NUMBER_RANGE);
    EXPECT_EQ(stored[0].value.size(), 4u + 300 * 8);

    // A source lying in the scratch buffer itself is not overwritten by its result.
    std::strcpy(session_->scratch, "5, 6");
    ASSERT_EQ(put("FromScratch", ZKTYPE_TEXT, session_->scratch, 0, ZKTYPE_TEXT_LIST), ZKSUCCESS);
    // "5" and "6" as a text list: 2 bytes of count, two 2-byte lengths and 2 characters.
    EXPECT_EQ(items("FromScratch")[0].value.size(), 2u + 4 + 2);
}

TEST_F(ItemWriterTest, WriteNeedsANoteAndAName) {
    // Called directly because put() always passes target_. An empty name, tried next, counts as a
    // missing one.
    EXPECT_EQ(_DataConvert(session_, nullptr, ZKTYPE_TEXT, 1, "a", kPut, "X", nullptr, ZKTYPE_TEXT,
                           0, nullptr, nullptr),
              ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(put("", ZKTYPE_TEXT, "a", 1, ZKTYPE_TEXT), ZKFAIL_NULL_PARAMETER);
}

TEST_F(ItemWriterTest, AllocatedResultsBelongToTheCaller) {
    void *result = nullptr;
    uint32_t length = 0;
    const Bytes list = numberList({1, 2}, {{3, 4}});
    // With CONVF_ALLOCATE the output argument is the address of a pointer that receives the block,
    // which the caller releases with free.
    ASSERT_EQ(_DataConvert(session_, nullptr, ZKTYPE_NUMBER_LIST, 0, list.data(),
                           CONVF_FETCH | CONVF_ALLOCATE, nullptr, nullptr, ZKTYPE_TEXT, 0, &result,
                           &length),
              ZKSUCCESS);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(static_cast<char *>(result), "1, 2, 3-4");
    // The returned length leaves out the terminator that EXPECT_STREQ relies on.
    EXPECT_EQ(length, 9u);
    std::free(result);
}

}  // namespace
