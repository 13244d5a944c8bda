// The activity log: its first line, the move to the next log item at 14000 bytes, and the archive
// of all ten items that keeps the earlier archive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "avutil/failures.h"
#include "taddin/services_test_fixture.h"

namespace avmtran_test {
namespace {

// A text-list value as the library keeps it: count, lengths, then the entries (host order).
std::vector<char> textList(const std::vector<std::string> &entries) {
    // The count and all lengths are sized up front, so the appended texts land behind them:
    // {"one", "two"} gives 2 + 4 header bytes and 6 text bytes, 12 in all.
    std::vector<char> value(2 + 2 * entries.size());
    const auto count = static_cast<uint16_t>(entries.size());
    std::memcpy(value.data(), &count, 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto length = static_cast<uint16_t>(entries[i].size());
        // The address is taken anew in each round because the insert below may move the vector's
        // storage.
        std::memcpy(value.data() + 2 + 2 * i, &length, 2);
        value.insert(value.end(), entries[i].begin(), entries[i].end());
    }
    return value;
}

// Gives each test a fresh binder, held open in `open`. The helpers write and read log items
// through that handle, while archiveText asks by note id. Log lines go through LogEntries, so the
// tests see its append, overflow check and save together.
class ActivityLogTest : public TransServicesTest {
  protected:
    void SetUp() override {
        TransServicesTest::SetUp();
        document = archivon_test::createDocument(library, {{"Form", "Binder"}});
        ASSERT_EQ(ZKDocumentOpen(library, document, 0, &open), 0u);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, so the handle may still be 0. The
        // document is closed before the base fixture is torn down, and changes not yet saved are
        // dropped.
        if (open != 0) ZKDocumentClose(open, ZKDOCWRITEF_DISCARD_CHANGES);
        TransServicesTest::TearDown();
    }

    // Logs one line through a transaction object, as the transaction classes do.
    void logLine(const std::string &text) {
        // A new object for each line holds no log number, so LogEntries must find the current item
        // from CurrActivityLog in the document. With `entries` null and `entriesIsList` 0 it takes
        // the text from msgBuffer, which keeps at most 511 bytes.
        AddinTransMgmt logger;
        logger.LoadMsgBuffer(text.c_str());
        logger.LogEntries(open);
    }
    void putNumber(const char *name, double value) {
        ASSERT_EQ(ZKItemPut(open, name, ZKTYPE_NUMBER, sizeof value, ZKTYPE_NUMBER, &value, 0), 0u);
    }
    double number(const char *name) {
        // Lies outside the log numbers 1 to 10, so a fetch that writes nothing cannot pass for a
        // real one.
        double value = -1;
        uint32_t length = sizeof value;
        uint32_t wanted = ZKTYPE_NUMBER;
        ZKItemFetch(open, name, nullptr, &length, &wanted, &value);
        return value;
    }
    std::vector<std::string> lines(const std::string &name) {
        std::vector<std::string> entries;
        uint32_t length = 0;
        uint32_t wanted = ZKTYPE_TEXT_LIST;
        const void *list = nullptr;
        if (ZKItemGetPointer(open, name.c_str(), nullptr, &length, &wanted, &list) != 0) {
            // Keeps a missing item apart from an existing item with an empty list, which gives an
            // empty vector.
            return {"<none>"};
        }
        for (uint32_t i = 1; i <= ZKTextListGetCount(list); ++i) {
            uint32_t entryLength = 0;
            const char *entry = ZKTextListGetPointer(list, i, &entryLength);
            entries.emplace_back(entry, entryLength);
        }
        return entries;
    }
    std::string archiveText() { return archivon_test::itemText(library, document, "ActivityLog"); }
    uint32_t storedLength(const std::string &name) {
        uint32_t length = 0;
        uint32_t wanted = ZKTYPE_TEXT_LIST;
        // The same length query that PreventLogOverflow compares with 14000; `length` starts at 0
        // for an item not yet there.
        ZKItemGetLength(open, name.c_str(), nullptr, &wanted, &length);
        return length;
    }
    // Fills the log item with lines of 100 characters until it holds just under 14000 bytes.
    void fillNearlyFull(const std::string &name) {
        const std::string line(100, 'x');
        // Each line takes 2 length bytes and 100 characters. Counted in textList's layout, 137
        // lines make 2 + 137 * 102 = 13976 bytes and one more would reach 14078, so the loop stops
        // and the next logged line has to cross the limit.
        while (storedLength(name) + 2 + line.size() < 14000) {
            // A failed append leaves the function here; otherwise the length might never grow and
            // the loop would not end.
            ASSERT_EQ(ZKItemAppendTextList(open, name.c_str(), line.c_str(), 0, 1), 0u);
        }
    }

    uint32_t document = 0;
    ZKHANDLE open = 0;
};

TEST_F(ActivityLogTest, TheFirstEntryStartsTheLogAtItemOne) {
    logLine("Checked out by CN=Alice/O=Test");
    EXPECT_EQ(number("CurrActivityLog"), 1.0);
    const std::vector<std::string> first = lines("ActivityLog1");
    ASSERT_EQ(first.size(), 1u);
    const std::string suffix = ":  Checked out by CN=Alice/O=Test";
    ASSERT_GT(first[0].size(), suffix.size() + 10) << "a date and time come first";
    EXPECT_EQ(first[0].substr(first[0].size() - suffix.size()), suffix);
    EXPECT_EQ(archivon_test::itemText(library, document, "ActivityLog1"), first[0]);

    // A list of entries, each with the prefix; an empty list adds nothing.
    AddinTransMgmt list;
    std::vector<char> entries = textList({"one", "two"});
    list.entriesIsList = 1;
    // The object only borrows the list: its destructor frees nothing, so the vector has to outlive
    // the LogEntries call.
    list.entries = entries.data();
    list.LogEntries(open);
    std::vector<char> none = textList({});
    list.entries = none.data();
    list.LogEntries(open);
    const std::vector<std::string> after = lines("ActivityLog1");
    ASSERT_EQ(after.size(), 3u);
    // Six characters cover the colon, two spaces and the three-letter entry.
    EXPECT_EQ(after[1].substr(after[1].size() - 6), ":  one");
    EXPECT_EQ(after[2].substr(after[2].size() - 6), ":  two");
}

TEST_F(ActivityLogTest, AnItemPastFourteenThousandBytesHandsOverToTheNext) {
    putNumber("CurrActivityLog", 3);
    fillNearlyFull("ActivityLog3");
    const std::size_t before = lines("ActivityLog3").size();
    // The size is tested after the append, so this line still lands in item 3 and only then does
    // the number move to 4. Item 4 itself is created by the next LogEntries call.
    logLine("Checked in");
    EXPECT_EQ(lines("ActivityLog3").size(), before + 1) << "the line still goes to item 3";
    EXPECT_GE(storedLength("ActivityLog3"), 14000u);
    EXPECT_EQ(number("CurrActivityLog"), 4.0);
    logLine("Checked out again");
    EXPECT_EQ(lines("ActivityLog4").size(), 1u);
}

TEST_F(ActivityLogTest, TheTenthFullItemArchivesTheLogKeepingTheEarlierArchive) {
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 1; i <= 9; ++i) {
            if (round == 1 && i == 5) continue;  // a gap: the items after it are archived too
            const std::string name = "ActivityLog" + std::to_string(i);
            const std::string line = "round " + std::to_string(round) + " item " + std::to_string(i);
            ASSERT_EQ(ZKItemAppendTextList(open, name.c_str(), line.c_str(), 0, 1), 0u);
        }
        // With the number at 10 there is no next item, so the line that fills item 10 triggers the
        // archive instead of a move.
        putNumber("CurrActivityLog", 10);
        fillNearlyFull("ActivityLog10");
        logLine("round " + std::to_string(round) + " last");
        EXPECT_EQ(number("CurrActivityLog"), 1.0);
        for (int i = 1; i <= 10; ++i) {
            // The archive step deletes the items instead of emptying them, hence the missing-item
            // marker and not an empty list.
            EXPECT_EQ(lines("ActivityLog" + std::to_string(i)), std::vector<std::string>{"<none>"})
                << i;
        }
    }
    const std::string archive = archiveText();
    std::size_t at = 0;
    for (const char *expected : {"round 1 item 1", "round 1 item 6", "round 1 item 9", "round 1 last",
                                 "round 2 item 1", "round 2 item 9", "round 2 last"}) {
        // Each search starts where the last one matched, so finding the round 2 lines after "round
        // 1 last" proves that the second archive kept the first one ahead of its own lines.
        const std::size_t found = archive.find(expected, at);
        ASSERT_NE(found, std::string::npos) << expected << " in order";
        at = found;
    }
    logLine("after the archive");
    EXPECT_EQ(lines("ActivityLog1").size(), 1u);
}

TEST_F(ActivityLogTest, ALineTooLongForTheLogIsRefusedAndNothingIsWritten) {
    bool refused = false;
    try {
        // 500 characters fit msgBuffer uncut, but the date and time prefix takes the line past the
        // 511 bytes a log line may have, so appendLine raises the failure before anything is
        // appended.
        logLine(std::string(500, 'y'));
    } catch (const LibraryFailure &) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(lines("ActivityLog1").empty());
}

}  // namespace
}  // namespace avmtran_test
