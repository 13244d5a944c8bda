// Entry buffers byte by byte for every read mask the platform's callers pass (fields in host
// order, item values canonical), and VIFReadEntries handing them out in memory blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/handles.h"
#include "store/store_test_support.h"
#include "vantra/vantra.h"
#include "vantra/vcollection.h"
#include "views/navigate/navigate_test_rows.h"
#include "views/navigate/read_entries.h"

namespace vantra::views::navigate {
namespace {

using Bytes = std::vector<uint8_t>;
using test::positionFrom;
using test::sampleView;

// A field of the buffer: the value's bytes in host order.
template <typename T>
Bytes host(T value) {
    // The type of the value sets how many bytes come out, so callers name it: host<uint16_t>(1)
    // gives two bytes, where a bare 1 would give the size of an int.
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Calls readEntries directly, with no handle or memory block in between, so a test compares the
// raw bytes. The position is a local copy, and where the read leaves it is not looked at. A
// failing status is reported without stopping the test, and whatever bytes were gathered are still
// returned.
Bytes readOne(const std::string &at, uint32_t mask, uint32_t returnCount = 1,
              const std::vector<std::string> *names = nullptr) {
    NavSource source;
    source.rows = sampleView();
    source.valueNames = names;
    VCOLLECTIONPOSITION position = positionFrom(at);
    ReadResult result;
    ReadRequest request;
    request.returnCount = returnCount;
    request.readMask = mask;
    EXPECT_EQ(readEntries(source, position, request, result), VNOERROR);
    return result.bytes;
}

// The response 0x108 at 1.1.1.1: values "reply" (text) and 0 (number).
const Bytes kNoteId = host<uint32_t>(0x108);
const Bytes kClass = host<uint16_t>(1);
const Bytes kIndent = host<uint16_t>(1);
// The total counts its own two bytes: 4 of head, 2 x 2 of lengths, 7 for the text and 10 for the
// number make 25. Each value's length includes its two-byte type word.
const Bytes kValueTable = join({
    host<uint16_t>(25),  // total length
    host<uint16_t>(2),   // two values
    host<uint16_t>(7),
    host<uint16_t>(10),                     // their lengths
    {0x00, 0x05, 'r', 'e', 'p', 'l', 'y'},  // canonical text
    {0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0},   // canonical number 0
});
// A position at level 3 carries four tumblers, one more than its level, so this part takes 4 + 4 x
// 4 = 20 bytes.
const Bytes kPosition = join({host<uint16_t>(3),
                              {0x00, 0x03},  // level 3, minLevel 0, maxLevel 3
                              host<uint32_t>(1),
                              host<uint32_t>(1),
                              host<uint32_t>(1),
                              host<uint32_t>(1)});

TEST(EntryBuffer, LayoutOfEachReadMask) {
    EXPECT_EQ(readOne("1.1.1.1", 0x1), kNoteId);
    EXPECT_EQ(readOne("1.1.1.1", 0x81), join({kNoteId, kIndent}));
    // 0x2085 is 0x2000 + 0x80 + 0x4 + 0x1: value table, indent, class and note id.
    EXPECT_EQ(readOne("1.1.1.1", 0x2085), join({kNoteId, kClass, kIndent, kValueTable}));
    // The position stands ahead of the value table although its bit (0x4000) is higher than the
    // table's (0x2000), so the order of the parts is not the order of the bits.
    EXPECT_EQ(readOne("1.1.1.1", 0x6085), join({kNoteId, kClass, kIndent, kPosition, kValueTable}));
    // 0x4079: siblings 1, children 1 (0x10C), descendants 1, any-unread 0, position.
    const Bytes counts =
        join({host<uint32_t>(1), host<uint32_t>(1), host<uint32_t>(1), host<uint16_t>(0)});
    EXPECT_EQ(readOne("1.1.1.1", 0x4079), join({kNoteId, counts, kPosition}));
    // 0x2081 on a category row: its note id carries the indent in bits 24-29.
    const Bytes north = join({host<uint32_t>(0x81000002),
                              host<uint16_t>(1),
                              host<uint16_t>(17),
                              host<uint16_t>(2),
                              host<uint16_t>(7),
                              host<uint16_t>(2),
                              {0x00, 0x05, 'N', 'o', 'r', 't', 'h'},
                              {0x00, 0x00}});
    // The total is 8 + 7 + 2 = 17. The category's second value is a bare type word, which the
    // value table keeps with length 2; a summary buffer would leave it out.
    EXPECT_EQ(readOne("1.1", 0x2081), north);
}

TEST(EntryBuffer, StatisticsAheadOfTheEntries) {
    // Two top-level categories; the grand total is left out (callers add it).
    const Bytes stats = join({host<uint32_t>(2), host<uint32_t>(0)});
    // With a return count of 0 the statistics are the whole buffer.
    EXPECT_EQ(readOne("1", 0x100, 0), stats);
    EXPECT_EQ(readOne("1.1.1.1", 0x101, 1), join({stats, kNoteId}));
    // Statistics come even where no entry stands.
    EXPECT_EQ(readOne("7", 0x100, 1), stats);
}

// Both ways of naming values are checked: by the names the source gives, and by number when it
// gives none.
TEST(EntryBuffer, SummaryWithItemNames) {
    const std::vector<std::string> names = {"Subject", "Amount"};
    const Bytes bytes = readOne("1.1.1.1", 0x8000, 1, &names);
    const char *name = nullptr;
    uint16_t nameLength = 0, type = 0;
    const void *value = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(VSFSummaryEntry(bytes.data(), 0, &name, &nameLength, &type, &value, &length));
    EXPECT_EQ(std::string(name, nameLength), "Subject");
    EXPECT_EQ(type, VTYPE_TEXT);
    // Two bytes of type word and five letters; the comparison below steps over the type word.
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(std::memcmp(static_cast<const char *>(value) + 2, "reply", 5), 0);
    ASSERT_TRUE(VSFSummaryFind(bytes.data(), "Amount", 6, &type, &value, &length));
    EXPECT_EQ(type, VTYPE_NUMBER);
    // The row has two values, so index 2 is the first one past the end.
    EXPECT_FALSE(VSFSummaryEntry(bytes.data(), 2, nullptr, nullptr, nullptr, nullptr, nullptr));
    // The buffer opens with its own size as a u32, which counts those four bytes too.
    uint32_t size;
    std::memcpy(&size, bytes.data(), 4);
    EXPECT_EQ(size, bytes.size());
    // Without names the values go by number; a total row's empty first value is left out.
    const Bytes total = readOne("1.3", 0x8000);
    // The amount is entry 0 because the empty value before it was skipped, yet its name still
    // comes from its place in the row, the second.
    ASSERT_TRUE(VSFSummaryEntry(total.data(), 0, &name, &nameLength, &type, &value, &length));
    EXPECT_EQ(std::string(name, nameLength), "$0002");
    EXPECT_EQ(type, VTYPE_NUMBER);
}

// VIFReadEntries over a collection handle: memory blocks, outputs, the position, failures.
class ReadEntriesCall : public vantra::test::DatabaseTest {
  protected:
    // The base fixture is set up first and, in TearDown, taken down last, so the collection's
    // handle lives wholly within it.
    void SetUp() override {
        DatabaseTest::SetUp();
        auto collection = std::make_shared<Collection>();
        collection->rows = sampleView();
        ASSERT_EQ(store::addHandle(collection, handle), VNOERROR);
    }
    void TearDown() override {
        store::removeHandle(handle);
        DatabaseTest::TearDown();
    }
    VHANDLE handle = VNULLHANDLE;
};

TEST_F(ReadEntriesCall, HandsOutBlocksAndLoopsOnTheMoreSignal) {
    // Counted before the first buffer is handed out, so an equal count at the end shows that every
    // block was freed and that the empty read left none behind.
    const uint32_t live = OSMemLiveHandles();
    VCOLLECTIONPOSITION position{};
    std::vector<NOTEID> seen;
    uint16_t signal = 0;
    // The zeroed position stands before the first entry. Each round moves one entry on from where
    // the last one stopped, so no entry is read twice or missed between buffers.
    do {
        VHANDLE buffer = VNULLHANDLE;
        uint32_t length = 0, skipped = 0, returned = 0;
        ASSERT_EQ(VIFReadEntries(handle, &position, VNAV_NEXT, 1, VNAV_NEXT, 0xFFFFFFFF, 0x2085,
                                 &buffer, &length, &skipped, &returned, &signal),
                  VNOERROR);
        ASSERT_NE(buffer, VNULLHANDLE);
        EXPECT_EQ(OSMemGetSize(buffer), length);
        EXPECT_EQ(skipped, 1u);
        const uint8_t *at = static_cast<const uint8_t *>(OSLockObject(buffer));
        const uint8_t *end = at + length;
        for (uint32_t i = 0; i < returned; ++i) {
            NOTEID id;
            uint16_t table;
            // Copied out byte by byte because entries follow one another without padding: a value
            // table of odd length, such as 25, leaves the next note id unaligned.
            std::memcpy(&id, at, 4);
            std::memcpy(&table, at + 8, 2);
            seen.push_back(id);
            // Note id, class and indent take 8 bytes. The table's first u16 is its whole length,
            // itself included, so 8 + 25 = 33 leads from the response 0x108 to the next entry.
            at += 8 + table;
        }
        // The entries must fill the block exactly; a wrong length in one of them would show here.
        EXPECT_EQ(at, end);
        OSUnlockObject(buffer);
        OSMemFree(buffer);
    } while (signal & VSIGNAL_MORE);
    EXPECT_EQ(seen.size(), 13u);
    // At the end: no buffer, no entries.
    VHANDLE buffer = 0x7777;
    // This count and the handle above start with values the call must overwrite, so outputs left
    // untouched would fail the checks.
    uint32_t returned = 9;
    ASSERT_EQ(VIFReadEntries(handle, &position, VNAV_NEXT, 1, VNAV_NEXT, 1, 0x1, &buffer, nullptr,
                             nullptr, &returned, nullptr),
              VNOERROR);
    EXPECT_EQ(buffer, VNULLHANDLE);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

// Three refusals, each with its own status: no position, a handle that was not added, and a skip
// navigator that does not exist. The buffer handle is looked at once, after all of them.
TEST_F(ReadEntriesCall, RefusesWhatItCannotRead) {
    VCOLLECTIONPOSITION position{};
    VHANDLE buffer = VNULLHANDLE;
    EXPECT_EQ(
        VIFReadEntries(handle, nullptr, 1, 1, 1, 1, 1, &buffer, nullptr, nullptr, nullptr, nullptr),
        VERR_BAD_PARAM);
    EXPECT_EQ(VIFReadEntries(0x7FF0, &position, 1, 1, 1, 1, 1, &buffer, nullptr, nullptr, nullptr,
                             nullptr),
              VERR_INVALID_HANDLE);
    EXPECT_EQ(VIFReadEntries(handle, &position, 3, 1, 1, 1, 1, &buffer, nullptr, nullptr, nullptr,
                             nullptr),
              VERR_VIEW_NAVIGATOR);
    EXPECT_EQ(buffer, VNULLHANDLE);
}

}  // namespace
}  // namespace vantra::views::navigate
