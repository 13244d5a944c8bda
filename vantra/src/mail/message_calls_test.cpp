// The mail header calls: items by number, lists handed over by handle, mail files and local
// transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/store_test_support.h"
#include "vantra/vmail.h"

namespace vantra {
namespace {

// Gives each test an unsaved message in a freshly created, open database. The tests call the mail
// functions on it and check the result through the note calls.
class MailMessageTest : public test::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("mail/ann.vsf");
        // A failed assertion ends SetUp here and leaves `note` null, which TearDown allows for.
        ASSERT_EQ(MailCreateMessage(db, &note), VNOERROR);
    }
    void TearDown() override {
        // The note is closed before the database it belongs to, and the base class cleans up last.
        if (note != VNULLHANDLE) MailCloseMessage(note);
        if (db != VNULLHANDLE) VSFDbClose(db);
        DatabaseTest::TearDown();
    }

    std::string get(uint16_t number, uint16_t size = 256) {
        // Filled with 'x' so that a missing terminator shows: strlen would then run past the
        // reported length.
        std::string buffer(size, 'x');
        uint16_t length = 0;
        const VSTATUS st = MailGetMessageItem(note, number, buffer.data(), size, &length);
        // A failure comes back as text, so a test can compare a value or an error in the same way.
        if (st != VNOERROR) return "status " + std::to_string(st);
        EXPECT_EQ(std::strlen(buffer.c_str()), length);
        return buffer.substr(0, length);
    }
    VSTATUS add(uint16_t number, const std::string &text) {
        return MailAddHeaderItem(note, number, text.data(), static_cast<uint16_t>(text.size()));
    }

    VHANDLE db = VNULLHANDLE;
    VHANDLE note = VNULLHANDLE;
};

TEST_F(MailMessageTest, HeaderItemsByNumberAreAddedReplacedAndRead) {
    struct Case {
        uint16_t number;
        const char *name;
        uint16_t flags;
    };
    // The expected name and flags of the text items. The time items have a test of their own,
    // because they refuse text.
    const Case cases[] = {
        {VMAIL_ITEM_SENDTO, "SendTo", VITEM_SUMMARY | VITEM_NAMES},
        {VMAIL_ITEM_COPYTO, "CopyTo", VITEM_SUMMARY | VITEM_NAMES},
        {VMAIL_ITEM_FROM, "From", VITEM_SUMMARY | VITEM_NAMES},
        {VMAIL_ITEM_SUBJECT, "Subject", VITEM_SUMMARY},
        {VMAIL_ITEM_BODY, "Body", 0},
        {VMAIL_ITEM_RECIPIENTS, "Recipients", VITEM_SUMMARY | VITEM_NAMES},
        {VMAIL_ITEM_FORM, "Form", VITEM_SUMMARY},
        {VMAIL_ITEM_BLINDCOPYTO, "BlindCopyTo", VITEM_SUMMARY | VITEM_NAMES},
        {VMAIL_ITEM_DELIVERY_PRIORITY, "DeliveryPriority", VITEM_SUMMARY},
        {VMAIL_ITEM_DELIVERY_REPORT, "DeliveryReport", VITEM_SUMMARY},
        {VMAIL_ITEM_CATEGORIES, "Categories", VITEM_SUMMARY},
        {VMAIL_ITEM_RETURN_RECEIPT, "ReturnReceipt", VITEM_SUMMARY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written as a number on purpose of the check: a changed value of the status would fail
        // here, while a constant would change along with it.
        EXPECT_EQ(get(c.number), "status 546");  // absent: the not-found error callers test for
        // Gives the replace below an old item to remove.
        ASSERT_EQ(add(c.number, "first"), VNOERROR);
        ASSERT_EQ(MailReplaceHeaderItem(note, c.number, "second", 6), VNOERROR);
        EXPECT_EQ(get(c.number), "second");
        EXPECT_EQ(test::textOf(note, c.name), "second");  // one item left, under its name
        VBLOCKID item{}, value{};
        uint16_t flags = 0, type = 0;
        uint32_t length = 0;
        ASSERT_EQ(VSFItemInfo(note, c.name, static_cast<uint16_t>(std::strlen(c.name)), &item,
                              nullptr, nullptr, nullptr),
                  VNOERROR);
        // Adding took no flags from the test, so these must have come from the header table.
        VSFItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr);
        EXPECT_EQ(flags, c.flags);
        ASSERT_EQ(MailGetMessageItemHandle(note, c.number, &value, &type, &length), VNOERROR);
        EXPECT_EQ(type, VTYPE_TEXT);
        // The stored value is the type word, low byte first, and then the six letters. The length
        // 8 is given because the string starts with a NUL.
        EXPECT_EQ(test::valueAt(value, length), std::string("\x00\x05second", 8));
        // The first deletion must succeed and the second find nothing, which shows that the
        // replace did not leave a second item.
        ASSERT_EQ(VSFItemDelete(note, c.name, static_cast<uint16_t>(std::strlen(c.name))),
                  VNOERROR);
        EXPECT_EQ(VSFItemDelete(note, c.name, static_cast<uint16_t>(std::strlen(c.name))),
                  VERR_ITEM_NOT_FOUND);
    }
}

TEST_F(MailMessageTest, DatesAreTimeValuesAndBadValuesLeaveTheItemAlone) {
    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    for (uint16_t number : {VMAIL_ITEM_COMPOSED_DATE, VMAIL_ITEM_POSTED_DATE}) {
        ASSERT_EQ(MailAddHeaderItem(note, number, &now, sizeof now), VNOERROR);
        uint16_t type = 0;
        uint32_t length = 0;
        ASSERT_EQ(MailGetMessageItemHandle(note, number, nullptr, &type, &length), VNOERROR);
        EXPECT_EQ(type, VTYPE_TIME);
        // Two bytes of type word and eight of TIMEDATE.
        EXPECT_EQ(length, 10u);
        EXPECT_NE(get(number).find(':'), std::string::npos) << get(number);  // shown as a time
        // Three bytes are no TIMEDATE. The value is refused before the old item is deleted, so the
        // lookup after it still succeeds.
        EXPECT_EQ(MailReplaceHeaderItem(note, number, "abc", 3), VERR_MAIL_BAD_VALUE);
        ASSERT_EQ(MailGetMessageItemHandle(note, number, nullptr, &type, &length), VNOERROR);
    }
    EXPECT_EQ(test::textOf(note, "PostedDate").size(), 8u);
    // Numbers the header table has no item for, among them gaps between valid ones and one far
    // outside.
    for (uint16_t unnamed : {7, 8, 10, 12, 16, 17, 19, 24, 1000})
        EXPECT_EQ(add(unnamed, "x"), VERR_MAIL_ITEM_NUMBER) << unnamed;
    // The number is checked even when no buffer is given.
    EXPECT_EQ(MailGetMessageItem(note, 7, nullptr, 0, nullptr), VERR_MAIL_ITEM_NUMBER);
    // A null value is refused here because its length is 4; with length 0 it would be an empty
    // text.
    EXPECT_EQ(MailAddHeaderItem(note, VMAIL_ITEM_SUBJECT, nullptr, 4), VERR_MAIL_BAD_VALUE);
}

// The literal is in two pieces because 'c' is a hex digit and would otherwise be read as part of
// the escape before it.
TEST_F(MailMessageTest, ALongValueIsCutWholeCharactersOnly) {
    // "ab" then a two-byte KMBCS character (lead byte 0x05) then "c".
    ASSERT_EQ(add(VMAIL_ITEM_SUBJECT, std::string("ab\x05\x41"
                                                  "c")),
              VNOERROR);
    EXPECT_EQ(get(VMAIL_ITEM_SUBJECT, 4), "ab");  // room for 3 bytes: the character would split
    // Size 5 leaves room for 4 bytes, just enough for the whole two-byte character; the "c" is
    // dropped.
    EXPECT_EQ(get(VMAIL_ITEM_SUBJECT, 5), std::string("ab\x05\x41"));
    // With no buffer the call reports only that the item exists.
    EXPECT_EQ(MailGetMessageItem(note, VMAIL_ITEM_SUBJECT, nullptr, 0, nullptr), VNOERROR);
}

TEST_F(MailMessageTest, ATextListHandedOverByHandleBecomesTheItem) {
    // Runs once with the type word in front of the list and once without, as both layouts are
    // accepted.
    for (VBOOL prefix : {VTRUE, VFALSE}) {
        SCOPED_TRACE(prefix);
        VHANDLE list = VNULLHANDLE;
        ASSERT_EQ(ListAllocate(prefix, &list), VNOERROR);
        ASSERT_EQ(ListAddEntry(list, prefix, "Ann Lee", 7), VNOERROR);
        ASSERT_EQ(ListAddEntry(list, prefix, "Bob Day", 7), VNOERROR);
        // The size counts the prefix when there is one: 22 bytes for these two entries with it, 20
        // without.
        const uint32_t size = ListGetSize(OSLockObject(list), prefix);
        OSUnlockObject(list);
        // A wrong length is refused and the caller keeps the list.
        EXPECT_EQ(MailAddHeaderItemByHandle(note, VMAIL_ITEM_SENDTO, list,
                                            static_cast<uint16_t>(size - 1), VITEM_SUMMARY),
                  VERR_MAIL_BAD_VALUE);
        // The length is right this time, but a time item cannot hold a list.
        EXPECT_EQ(MailAddHeaderItemByHandle(note, VMAIL_ITEM_POSTED_DATE, list,
                                            static_cast<uint16_t>(size), 0),
                  VERR_MAIL_BAD_VALUE);
        // A freed block would report size 0, so this shows that neither refusal took the list.
        EXPECT_GE(OSMemGetSize(list), size);  // still the caller's
        ASSERT_EQ(
            MailAddHeaderItemByHandle(note, VMAIL_ITEM_SENDTO, list, static_cast<uint16_t>(size),
                                      VITEM_SUMMARY | VITEM_NAMES | VITEM_SIGN),
            VNOERROR);
        EXPECT_EQ(OSMemGetSize(list), 0u);  // the note took the list and freed its block
        EXPECT_EQ(get(VMAIL_ITEM_SENDTO), "Ann Lee, Bob Day");
        VBLOCKID item{};
        uint16_t flags = 0;
        ASSERT_EQ(VSFItemInfo(note, "SendTo", 6, &item, nullptr, nullptr, nullptr), VNOERROR);
        VSFItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr);
        // VITEM_SIGN is not among the table's flags for "SendTo", so its presence shows the
        // caller's flags were used.
        EXPECT_EQ(flags, VITEM_SUMMARY | VITEM_NAMES | VITEM_SIGN);
        EXPECT_EQ(VSFItemGetTextListEntries(note, "SendTo"), 2);
        // Clears the name for the second round, which would otherwise find the first round's item.
        VSFItemDelete(note, "SendTo", 6);
    }
}

TEST_F(MailMessageTest, MailFilesOpenByLocalAndNetworkPath) {
    // Both paths lead to the file SetUp created; the second puts a server name and "!!" in front.
    for (const char *path : {"mail/ann.vsf", "CN=Server One/O=Org!!mail/ann.vsf"}) {
        VHANDLE file = VNULLHANDLE;
        ASSERT_EQ(MailOpenMessageFile(path, &file), VNOERROR) << path;
        EXPECT_EQ(MailCloseMessageFile(file), VNOERROR);
    }
    VHANDLE file = VNULLHANDLE;
    // Opening does not create a file that is missing.
    EXPECT_EQ(MailOpenMessageFile("mail/none.vsf", &file), VERR_NOEXIST);
}

TEST_F(MailMessageTest, LocalTransferDepositsACopyIntoThisServersMailBox) {
    // The handle is good, so the answer must be the missing recipient and not a handle error.
    EXPECT_EQ(MailTransferMessageLocal(note), VERR_MAIL_NO_RECIPIENT);
    EXPECT_FALSE(std::filesystem::exists(data + "/mail.box"));  // nothing made for nothing
    ASSERT_EQ(add(VMAIL_ITEM_SENDTO, "Ann Lee/Org"), VNOERROR);
    ASSERT_EQ(add(VMAIL_ITEM_SUBJECT, "Hello"), VNOERROR);
    ASSERT_EQ(MailTransferMessageLocal(note), VNOERROR);
    ASSERT_EQ(MailTransferMessageLocal(note), VNOERROR);  // two transfers, two messages
    // Starts at 1 so that the 0 expected below must come from the call.
    NOTEID id = 1;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    EXPECT_EQ(id, 0u);  // the message itself stays unsaved
    // The posting time goes onto the deposited copy, not onto the sender's note.
    EXPECT_EQ(test::textOf(note, "PostedDate"), "<none>");

    VHANDLE box = open(VMAIL_MAILBOX_PATH);
    uint16_t dbClass = 0;
    VSFDbClassGet(box, &dbClass);
    EXPECT_EQ(dbClass, VDB_CLASS_DATABASE);
    OID original{}, first{}, second{};
    VSFNoteGetInfo(note, VNOTE_INFO_OID, &original);
    // The mail box is new, so the two deposits have the note ids 1 and 2.
    for (auto [noteId, oid] : {std::pair{1u, &first}, std::pair{2u, &second}}) {
        VHANDLE copy = VNULLHANDLE;
        ASSERT_EQ(VSFNoteOpen(box, noteId, 0, &copy), VNOERROR);
        EXPECT_EQ(test::textOf(copy, "Subject"), "Hello");
        EXPECT_EQ(test::textOf(copy, "PostedDate").size(), 8u);
        VSFNoteGetInfo(copy, VNOTE_INFO_OID, oid);
        VSFNoteClose(copy);
    }
    // The copies must differ from the message and from each other, or they would count as one
    // document.
    EXPECT_NE(std::memcmp(&first.unid, &original.unid, sizeof(UNID)), 0);
    EXPECT_NE(std::memcmp(&first.unid, &second.unid, sizeof(UNID)), 0);
    VSFDbClose(box);
}

}  // namespace
}  // namespace vantra
