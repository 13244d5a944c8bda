// Items of a note: order, names, values in place, BLOCKIDs, deletion, texts and text lists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "note/note.h"
#include "store/store_test_support.h"

namespace vantra {
namespace {

using test::appendText;
using test::itemNames;
using test::textOf;
using test::valueAt;

// An open database with one new note in it.
class ItemTest : public test::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("items.vsf");
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    }
    void TearDown() override {
        if (note != VNULLHANDLE) VSFNoteClose(note);
        VSFDbClose(db);
        DatabaseTest::TearDown();
    }
    // Saves the note, closes it and opens it again from the database.
    void reopen() {
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    }
    std::vector<std::string> entries(const char *name) {
        std::vector<std::string> out;
        uint16_t n = VSFItemGetTextListEntries(note, name);
        for (uint16_t i = 0; i < n; ++i) {
            char buffer[255];
            uint16_t length = VSFItemGetTextListEntry(note, name, i, buffer, sizeof buffer);
            out.emplace_back(buffer, length);
        }
        return out;
    }
    VHANDLE db = VNULLHANDLE;
    VHANDLE note = VNULLHANDLE;
};

TEST_F(ItemTest, ItemsKeepAppendOrderFlagsAndCanonicalValuesThroughStorage) {
    const unsigned char number[8] = {0, 0, 0, 0, 0, 0, 0x0C, 0x40};  // 3.5, least significant first
    ASSERT_EQ(appendText(note, "Subject", "hello", VITEM_SUMMARY | VITEM_PROTECTED), VNOERROR);
    ASSERT_EQ(VSFItemAppend(note, VITEM_SUMMARY, "Count", 5, VTYPE_NUMBER, number, 8), VNOERROR);
    ASSERT_EQ(VSFItemAppend(note, VITEM_PLACEHOLDER, "Field", 5, VTYPE_NONE, nullptr, 0), VNOERROR);
    ASSERT_EQ(appendText(note, "$Readers", "CN=Server One/O=Org",  // the ID in use may read it
                         VITEM_SUMMARY | VITEM_NAMES | VITEM_READERS),
              VNOERROR);
    ASSERT_EQ(appendText(note, "subject", "second of the name"), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Empty", "", 0), VNOERROR);
    reopen();

    std::vector<std::string> names = itemNames(note);
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(
        std::vector<std::string>(names.begin(), names.begin() + 6),
        (std::vector<std::string>{"Subject", "Count", "Field", "$Readers", "subject", "Empty"}));
    EXPECT_EQ(names.back(), "$UpdatedBy");  // the saver, recorded by the platform

    struct Case {
        const char *name;
        uint16_t flags;
        uint16_t type;
        std::string value;  // type word first
    };
    const Case cases[] = {
        {"SUBJECT", VITEM_SUMMARY | VITEM_PROTECTED, VTYPE_TEXT, std::string("\x00\x05hello", 7)},
        {"count", VITEM_SUMMARY, VTYPE_NUMBER,
         std::string("\x00\x03", 2) + std::string(reinterpret_cast<const char *>(number), 8)},
        {"Field", VITEM_PLACEHOLDER, VTYPE_NONE, std::string("\x00\x00", 2)},
        {"$readers", VITEM_SUMMARY | VITEM_NAMES | VITEM_READERS, VTYPE_TEXT,
         std::string("\x00\x05", 2) + "CN=Server One/O=Org"},
        {"Empty", VITEM_SUMMARY, VTYPE_TEXT, std::string("\x00\x05", 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VBLOCKID item{}, value{};
        uint16_t type = 0xFFFF, flags = 0;
        uint32_t length = 0;
        ASSERT_EQ(VSFItemInfo(note, c.name, static_cast<uint16_t>(std::strlen(c.name)), &item,
                              &type, &value, &length),
                  VNOERROR);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(length, c.value.size());
        EXPECT_EQ(valueAt(value, length), c.value);
        char name[65];
        uint16_t nameLength = 0;
        ASSERT_EQ(VSFItemQuery(note, item, name, sizeof name, &nameLength, &flags, nullptr, nullptr,
                               nullptr),
                  VNOERROR);
        EXPECT_EQ(flags, c.flags);
    }
    // An empty text is an item; an absent one is not.
    EXPECT_EQ(VERR(VSFItemInfo(note, "Missing", 7, nullptr, nullptr, nullptr, nullptr)),
              VERR_ITEM_NOT_FOUND);
}

TEST_F(ItemTest, ItemsOfOneNameAreWalkedInOrderAndDeletedOnePerCall) {
    for (const char *text : {"one", "two", "three"})
        ASSERT_EQ(appendText(note, "Body", text), VNOERROR);
    ASSERT_EQ(appendText(note, "Other", "x"), VNOERROR);
    std::vector<std::string> walked;
    VBLOCKID item{}, value{};
    uint32_t length = 0;
    VSTATUS st = VSFItemInfo(note, "body", 4, &item, nullptr, &value, &length);
    while (st == VNOERROR) {
        walked.push_back(valueAt(value, length).substr(2));
        st = VSFItemInfoNext(note, item, "BODY", 4, &item, nullptr, &value, &length);
    }
    EXPECT_EQ(st, VERR_ITEM_NOT_FOUND);
    EXPECT_EQ(walked, (std::vector<std::string>{"one", "two", "three"}));

    int deleted = 0;
    while ((st = VSFItemDelete(note, "Body", 4)) == VNOERROR) {
        ++deleted;
        EXPECT_EQ(VSFItemGetTextListEntries(note, "Body"), deleted < 3 ? 1 : 0);
    }
    EXPECT_EQ(st, VERR_ITEM_NOT_FOUND);  // the whole status: the normal end of the loop
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(itemNames(note), (std::vector<std::string>{"Other"}));
}

TEST_F(ItemTest, NamesMatchWithoutRegardToAsciiCaseAndNothingElse) {
    // Names of every length around the 8 bytes a name is hashed by; bytes that differ only in the
    // bit that tells A-Z from a-z, but are not letters, stay apart.
    for (const char *name :
         {"Seven77", "EightB08", "NineBytes", "SixteenBytesName", "At@", "Sp ", "\xC3\x84rger"})
        ASSERT_EQ(appendText(note, name, name), VNOERROR);
    using namespace std::string_view_literals;
    struct Case {
        std::string_view asked;
        const char *found;  // nullptr: no item
    } const cases[] = {{"seven77"sv, "Seven77"},
                       {"EIGHTB08"sv, "EightB08"},
                       {"ninebyteS"sv, "NineBytes"},
                       {"sixteenbytesNAME"sv, "SixteenBytesName"},
                       {"\xC3\x84RGER"sv, "\xC3\x84rger"},
                       {"AT@"sv, "At@"},
                       {"At`"sv, nullptr},
                       {"Sp\0"sv, nullptr},
                       {"\xE3\x84rger"sv, nullptr},
                       {"EightB0"sv, nullptr},
                       {"NineBytess"sv, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.asked));
        VBLOCKID value{};
        uint32_t length = 0;
        const VSTATUS st = VSFItemInfo(note, c.asked.data(), static_cast<uint16_t>(c.asked.size()),
                                       nullptr, nullptr, &value, &length);
        if (c.found == nullptr) {
            EXPECT_EQ(st, VERR_ITEM_NOT_FOUND);
        } else {
            ASSERT_EQ(st, VNOERROR);
            EXPECT_EQ(valueAt(value, length).substr(2), c.found);
        }
    }
}

TEST_F(ItemTest, ValuesStayAtTheirBlockidsUntilTheNoteCloses) {
    struct Kept {
        VBLOCKID item, value;
        uint32_t length;
        std::string bytes;
    };
    std::vector<Kept> kept;
    // Enough values to fill several blocks, some larger than a block.
    for (int i = 0; i < 300; ++i) {
        std::string text =
            "value " + std::to_string(i) + std::string(i % 7 == 0 ? 20000 : 100, 'v');
        std::string name = "N" + std::to_string(i);
        ASSERT_EQ(appendText(note, name, text), VNOERROR);
        Kept k{};
        ASSERT_EQ(VSFItemInfo(note, name.c_str(), static_cast<uint16_t>(name.size()), &k.item,
                              nullptr, &k.value, &k.length),
                  VNOERROR);
        k.bytes = valueAt(k.value, k.length);
        kept.push_back(k);
    }
    // Delete every third item and replace some texts; every value stays readable where it was.
    for (std::size_t i = 0; i < kept.size(); i += 3)
        ASSERT_EQ(VSFItemDeleteByBLOCKID(note, kept[i].item), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "N1", "replaced", 0xFFFF), VNOERROR);
    ASSERT_EQ(VSFItemAppendTextList(note, "N2", "appended", 8, VTRUE), VNOERROR);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        const Kept &k = kept[i];
        ASSERT_EQ(valueAt(k.value, k.length), k.bytes);
        uint16_t flags = 0;
        VSTATUS st =
            VSFItemQuery(note, k.item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr);
        EXPECT_EQ(st, i % 3 == 0 || i == 1 ? VERR_ITEM_NOT_FOUND : VNOERROR);
    }
    // N2 changed in place: same item, its new value elsewhere.
    VBLOCKID item{}, value{};
    ASSERT_EQ(VSFItemInfo(note, "N2", 2, &item, nullptr, &value, nullptr), VNOERROR);
    EXPECT_EQ(std::memcmp(&item, &kept[2].item, sizeof item), 0);
    EXPECT_NE(std::memcmp(&value, &kept[2].value, sizeof value), 0);
    EXPECT_EQ(textOf(note, "N1"), "replaced");
}

TEST_F(ItemTest, ItemBlockidsOfEveryRangeComeWhenFirstAskedForAndLastUntilClose) {
    // Item BLOCKIDs are numbered in ranges of 65536 items, each made when a BLOCKID in it is first
    // asked for: here the second range's before the first's, then more items after both.
    VSFNoteClose(note);
    note = VNULLHANDLE;
    const uint32_t before = OSMemLiveHandles();
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    const unsigned char zero[8] = {};
    for (int i = 0; i <= 65536; ++i) {
        const std::string name = i == 0 ? "First" : i == 65536 ? "Last" : "Many";
        ASSERT_EQ(VSFItemAppend(note, 0, name.c_str(), static_cast<uint16_t>(name.size()),
                                VTYPE_NUMBER, zero, sizeof zero),
                  VNOERROR);
    }
    VBLOCKID last{}, first{};
    ASSERT_EQ(VSFItemInfo(note, "Last", 4, &last, nullptr, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFItemInfo(note, "First", 5, &first, nullptr, nullptr, nullptr), VNOERROR);
    EXPECT_NE(first.pool, last.pool);
    ASSERT_EQ(appendText(note, "Later", "after both"), VNOERROR);
    for (const auto &[item, name] : {std::pair{first, "First"}, std::pair{last, "Last"}}) {
        char found[16] = {};
        ASSERT_EQ(VSFItemQuery(note, item, found, sizeof found, nullptr, nullptr, nullptr, nullptr,
                               nullptr),
                  VNOERROR);
        EXPECT_STREQ(found, name);
    }
    VSFNoteClose(note);
    note = VNULLHANDLE;
    EXPECT_EQ(OSMemLiveHandles(), before);
}

TEST_F(ItemTest, ClosingTheNoteFreesEveryValueIncludingTakenBlocks) {
    VSFNoteClose(note);
    note = VNULLHANDLE;
    const uint32_t before = OSMemLiveHandles();
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(appendText(note, "Body", std::string(3000, 'b')), VNOERROR);
    VHANDLE block = VNULLHANDLE;
    ASSERT_EQ(OSMemAlloc(0, 12, &block), VNOERROR);
    auto *bytes = static_cast<unsigned char *>(OSLockObject(block));
    std::memcpy(bytes, "\x01\x00rich text!", 12);
    OSUnlockObject(block);
    VBLOCKID item{};
    ASSERT_EQ(VSFItemAppendByBLOCKID(note, 0, "$Body", 5, {block, 0}, 12, &item), VNOERROR);
    VBLOCKID value{};
    uint16_t type = 0;
    ASSERT_EQ(VSFItemInfo(note, "$Body", 5, nullptr, &type, &value, nullptr), VNOERROR);
    EXPECT_EQ(type, VTYPE_COMPOSITE);
    EXPECT_EQ(value.pool, block);  // read where the caller put it
    // A block the note already holds cannot be given to it twice.
    EXPECT_NE(VSFItemAppendByBLOCKID(note, 0, "$Body", 5, {block, 0}, 12, nullptr), VNOERROR);
    reopen();
    EXPECT_EQ(textOf(note, "$Body"), "rich text!");
    VSFNoteClose(note);
    note = VNULLHANDLE;
    EXPECT_EQ(OSMemLiveHandles(), before);
}

TEST_F(ItemTest, TextListsGrowWithAndWithoutDuplicates) {
    struct Step {
        const char *entry;
        VBOOL allowDuplicates;
        std::vector<std::string> expected;
    };
    const Step steps[] = {
        {"Ann", VFALSE, {"Ann"}},
        {"Bob", VFALSE, {"Ann", "Bob"}},
        {"Ann", VFALSE, {"Ann", "Bob"}},  // present: nothing added
        {"Ann", VTRUE, {"Ann", "Bob", "Ann"}},
        {"", VTRUE, {"Ann", "Bob", "Ann", ""}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.entry);
        uint32_t before = 0, after = 0;
        VSFItemInfo(note, "Names", 5, nullptr, nullptr, nullptr, &before);
        ASSERT_EQ(
            VSFItemAppendTextList(note, "Names", s.entry,
                                  static_cast<uint16_t>(std::strlen(s.entry)), s.allowDuplicates),
            VNOERROR);
        VSFItemInfo(note, "Names", 5, nullptr, nullptr, nullptr, &after);
        EXPECT_EQ(entries("Names"), s.expected);
        if (s.expected.size() == 2 && s.entry == std::string("Ann")) {
            EXPECT_EQ(after, before);
        }
    }
    EXPECT_EQ(itemNames(note), (std::vector<std::string>{"Names"}));

    // A text item becomes a list: the empty text is the empty list, any other text its entry.
    ASSERT_EQ(VSFItemSetText(note, "Reset", "", 0), VNOERROR);
    ASSERT_EQ(VSFItemAppendTextList(note, "Reset", "first", 5, VFALSE), VNOERROR);
    EXPECT_EQ(entries("Reset"), (std::vector<std::string>{"first"}));
    ASSERT_EQ(VSFItemSetText(note, "Single", "only", 0xFFFF), VNOERROR);
    ASSERT_EQ(VSFItemAppendTextList(note, "Single", "more", 4, VFALSE), VNOERROR);
    EXPECT_EQ(entries("Single"), (std::vector<std::string>{"only", "more"}));
    char text[32];
    EXPECT_EQ(VSFItemGetText(note, "Single", text, sizeof text), 9);
    EXPECT_STREQ(text, "only;more");
    EXPECT_EQ(VSFItemGetText(note, "Single", text, 5), 4);
    EXPECT_STREQ(text, "only");

    const unsigned char number[8] = {};
    ASSERT_EQ(VSFItemAppend(note, 0, "Number", 6, VTYPE_NUMBER, number, 8), VNOERROR);
    EXPECT_EQ(VERR(VSFItemAppendTextList(note, "Number", "x", 1, VTRUE)), VERR_ITEM_TYPE);
    EXPECT_EQ(VSFItemGetTextListEntries(note, "Number"), 0);
    EXPECT_EQ(VSFItemGetTextListEntries(note, "Absent"), 0);
}

// Appending to a text list again and again costs memory in proportion to the list (not to its
// square), and a value whose address a caller was given keeps its bytes while the list grows.
TEST_F(ItemTest, RepeatedTextListAppendsCostMemoryInProportionToTheList) {
    std::shared_ptr<note::Note> open;
    ASSERT_EQ(note::findNote(note, open), VNOERROR);
    const std::size_t before = open->valueBytes();
    std::vector<std::string> expected;
    auto append = [&](int count) {
        for (int i = 0; i < count; ++i) {
            expected.push_back("entry " + std::to_string(expected.size()));
            ASSERT_EQ(VSFItemAppendTextList(note, "Names", expected.back().data(),
                                            static_cast<uint16_t>(expected.back().size()), VTRUE),
                      VNOERROR);
        }
    };
    append(1000);
    // Given out once through VSFItemInfo and once to a scan routine: both stay as they were.
    VBLOCKID held{};
    uint32_t heldLength = 0;
    ASSERT_EQ(VSFItemInfo(note, "Names", 5, nullptr, nullptr, &held, &heldLength), VNOERROR);
    const std::string heldBytes = valueAt(held, heldLength);
    append(1000);
    struct Scanned {
        const void *data = nullptr;
        uint32_t length = 0;
    } scanned;
    ASSERT_EQ(VSFItemScan(
                  note,
                  [](uint16_t, const char *, uint16_t, const void *value, uint32_t length,
                     void *context) -> VSTATUS {
                      *static_cast<Scanned *>(context) = {value, length};
                      return VNOERROR;
                  },
                  &scanned),
              VNOERROR);
    const std::string scannedBytes(static_cast<const char *>(scanned.data), scanned.length);
    append(2000);

    EXPECT_EQ(valueAt(held, heldLength), heldBytes);
    EXPECT_EQ(std::string(static_cast<const char *>(scanned.data), scanned.length), scannedBytes);
    EXPECT_EQ(entries("Names"), expected);
    uint32_t length = 0;
    ASSERT_EQ(VSFItemInfo(note, "Names", 5, nullptr, nullptr, nullptr, &length), VNOERROR);
    // Each append keeping its own copy would hold about 2000 lists of this length.
    EXPECT_LT(open->valueBytes() - before, std::size_t{16} * length);
    reopen();
    EXPECT_EQ(entries("Names"), expected);
}

TEST_F(ItemTest, ItemsCopyBetweenNotesOfDifferentDatabases) {
    VHANDLE other = createOpen("other.vsf");
    VHANDLE target = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(other, &target), VNOERROR);
    ASSERT_EQ(appendText(note, "$TITLE", "Form title", VITEM_SUMMARY | VITEM_PROTECTED), VNOERROR);
    VBLOCKID item{};
    ASSERT_EQ(VSFItemInfo(note, "$TITLE", 6, &item, nullptr, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFItemCopy(target, item), VNOERROR);
    ASSERT_EQ(VSFItemCopy(note, item), VNOERROR);  // into its own note too
    VBLOCKID copied{};
    uint16_t flags = 0;
    ASSERT_EQ(VSFItemInfo(target, "$title", 6, &copied, nullptr, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFItemQuery(target, copied, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr),
              VNOERROR);
    EXPECT_EQ(flags, VITEM_SUMMARY | VITEM_PROTECTED);
    EXPECT_EQ(textOf(target, "$TITLE"), "Form title");
    EXPECT_EQ(itemNames(note), (std::vector<std::string>{"$TITLE", "$TITLE"}));
    VSFNoteClose(target);
    // An item of a closed note cannot be copied.
    EXPECT_EQ(VERR(VSFItemCopy(note, copied)), VERR_INVALID_HANDLE);
    VSFDbClose(other);
}

TEST_F(ItemTest, BadNamesAndHandlesAreRefused) {
    EXPECT_EQ(VERR(appendText(note, "", "x")), VERR_ITEM_NAME);
    EXPECT_EQ(VERR(appendText(note, std::string(256, 'n'), "x")), VERR_ITEM_NAME);
    EXPECT_EQ(appendText(note, std::string(255, 'n'), "x"), VNOERROR);
    EXPECT_EQ(VERR(appendText(db, "Name", "x")), VERR_INVALID_HANDLE);  // a database handle
    VBLOCKID bogus{note, 3};
    EXPECT_EQ(VERR(VSFItemDeleteByBLOCKID(note, bogus)), VERR_ITEM_NOT_FOUND);
}

// Note handles are looked up without a lock: a note closed on one thread while others read its
// items is, for each of their calls, either still there whole or gone (an invalid handle), never
// half destroyed (the memory checker of the sanitizer build would catch a look at freed memory).
TEST_F(ItemTest, ANoteClosedWhileOtherThreadsReadItIsWholeOrGoneForThem) {
    ASSERT_EQ(appendText(note, "Subject", "read while closed"), VNOERROR);
    ASSERT_NO_FATAL_FAILURE(reopen());
    NOTEID id = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);

    constexpr int kReaders = 3, kRounds = 300;
    std::atomic<VHANDLE> open{VNULLHANDLE};
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&] {
            while (!done.load()) {
                const VHANDLE h = open.load();
                uint16_t type = 0;
                uint32_t length = 0;
                VSTATUS st = VSFItemInfo(h, "Subject", 7, nullptr, &type, nullptr, &length);
                if (st == VNOERROR && (type != VTYPE_TEXT || length != 2 + 17)) ++wrong;
                if (st != VNOERROR && VERR(st) != VERR_INVALID_HANDLE) ++wrong;
                NOTEID seen = 0;
                st = VSFNoteGetInfo(h, VNOTE_INFO_ID, &seen);
                if ((st == VNOERROR && seen != id) ||
                    (st != VNOERROR && VERR(st) != VERR_INVALID_HANDLE))
                    ++wrong;
                ++reads;
            }
        });
    for (int round = 0; round < kRounds; ++round) {
        VHANDLE h = VNULLHANDLE;
        ASSERT_EQ(VSFNoteOpen(db, id, 0, &h), VNOERROR);
        open.store(h);
        // Closed once the readers have had a go at it, sometimes in the middle of a call.
        for (const int from = reads.load(); reads.load() < from + kReaders;)
            std::this_thread::yield();
        EXPECT_EQ(VSFNoteClose(h), VNOERROR);
    }
    done.store(true);
    for (std::thread &reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace vantra
