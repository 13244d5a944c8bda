// NAMELookup over the views of the address book, and VSFDbCopyNote.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/store_test_support.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

// Each text keeps its own zero byte: {"Form", "Missing"} becomes "Form\0Missing\0". Nothing marks
// the end of the list, so the number of texts is passed beside it.
std::string packed(const std::vector<std::string> &texts) {
    std::string out;
    for (const std::string &text : texts) out += text + '\0';
    return out;
}

// A cursor over a lookup result. Each read moves `at` on, so reads must follow the layout exactly:
// one too many shifts everything after it.
struct Reader {
    const unsigned char *at;
    uint16_t word() {
        uint16_t value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
    // The buffer holds no terminator after a text; its length is the word before it, hence
    // `r.bytes(r.word())`.
    std::string bytes(uint16_t length) {
        std::string value(reinterpret_cast<const char *>(at), length);
        at += length;
        return value;
    }
};

class NameLookupTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        makeBook("names.vsf");
    }

    // "Ann Lee" is both a person and a server, so one name can match in both views. Every book
    // made here has the same entries, whatever its path.
    void makeBook(const std::string &path) {
        VHANDLE book = createOpen(path);
        createViewNote(book, TestView{"($Users)", "SELECT Form = \"Person\"", {{"FullName", kColSorted}}});
        createViewNote(book, TestView{"($Servers)", "SELECT Form = \"Server\"", {{"ServerName", kColSorted}}});
        const struct {
            const char *form, *key, *keyValue, *mail;
        } entries[] = {
            {"Person", "FullName", "Ann Lee", "ann@example.org"},
            {"Person", "FullName", "Bob Hill", "bob@example.org"},
            {"Server", "ServerName", "Ann Lee", ""},
        };
        for (const auto &entry : entries) {
            VHANDLE note = VNULLHANDLE;
            ASSERT_EQ(VSFNoteCreate(book, &note), VNOERROR);
            ASSERT_EQ(VSFItemSetText(note, "Form", entry.form, 0xFFFF), VNOERROR);
            ASSERT_EQ(VSFItemSetText(note, entry.key, entry.keyValue, 0xFFFF), VNOERROR);
            // The item is left out, not stored empty, so the lookup meets a note without it.
            if (entry.mail[0] != '\0') {
                ASSERT_EQ(VSFItemSetText(note, "InternetAddress", entry.mail, 0xFFFF), VNOERROR);
            }
            ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
            VSFNoteClose(note);
        }
        VSFDbClose(book);
    }

    VSTATUS lookup(const std::string &server, const std::vector<std::string> &spaces,
                   const std::vector<std::string> &names, const std::vector<std::string> &items,
                   VHANDLE *result) {
        const std::string s = packed(spaces), n = packed(names), i = packed(items);
        return NAMELookup(server.c_str(), 0, static_cast<uint16_t>(spaces.size()), s.data(),
                          static_cast<uint16_t>(names.size()), n.data(), static_cast<uint16_t>(items.size()),
                          i.data(), result);
    }
};

// After the leading word, each name in the order asked has a match count, and each match has a
// type, length and text per item. "ann lee" thus takes 2 x 3 = 6 entries, and it matches "Ann Lee"
// only if case is ignored.
TEST_F(NameLookupTest, MatchesPerNameWithTheItemsAsked) {
    VHANDLE result = VNULLHANDLE;
    ASSERT_EQ(lookup("", {"($Users)", "($Servers)"}, {"ann lee", "Carl", "Bob Hill"},
                     {"InternetAddress", "Form", "Missing"}, &result),
              VNOERROR);
    Reader r{static_cast<const unsigned char *>(OSLockObject(result))};
    EXPECT_EQ(r.word(), 3);
    // "ann lee": the person and the server, in name-space order.
    ASSERT_EQ(r.word(), 2);
    EXPECT_EQ(r.word(), VTYPE_TEXT);
    EXPECT_EQ(r.bytes(r.word()), "ann@example.org");
    EXPECT_EQ(r.word(), VTYPE_TEXT);
    EXPECT_EQ(r.bytes(r.word()), "Person");
    // A missing item keeps its place as a zero type and a zero length, so position alone
    // identifies an entry.
    EXPECT_EQ(r.word(), 0);  // no such item
    EXPECT_EQ(r.word(), 0);
    EXPECT_EQ(r.word(), 0);  // the server has no address
    EXPECT_EQ(r.word(), 0);
    EXPECT_EQ(r.word(), VTYPE_TEXT);
    EXPECT_EQ(r.bytes(r.word()), "Server");
    EXPECT_EQ(r.word(), 0);
    EXPECT_EQ(r.word(), 0);
    EXPECT_EQ(r.word(), 0);  // "Carl": no match
    ASSERT_EQ(r.word(), 1);  // "Bob Hill"
    EXPECT_EQ(r.word(), VTYPE_TEXT);
    EXPECT_EQ(r.bytes(r.word()), "bob@example.org");
    OSUnlockObject(result);
    OSMemFree(result);
}

// Both books hold the same entries, so "Bob Hill" matches once in each. A listed book that does
// not exist fails the whole lookup, even though names.vsf has a match.
TEST_F(NameLookupTest, EveryBookOfTheSettingInTurn) {
    makeBook("extra.vsf");
    ASSERT_EQ(OSSetEnvironmentVariable("Names", "names.vsf, extra.vsf"), VNOERROR);
    VHANDLE result = VNULLHANDLE;
    ASSERT_EQ(lookup("", {"($Users)"}, {"Bob Hill"}, {"Form"}, &result), VNOERROR);
    Reader r{static_cast<const unsigned char *>(OSLockObject(result))};
    EXPECT_EQ(r.word(), 1);
    EXPECT_EQ(r.word(), 2);
    OSUnlockObject(result);
    OSMemFree(result);
    ASSERT_EQ(OSSetEnvironmentVariable("Names", "names.vsf,missing.vsf"), VNOERROR);
    EXPECT_EQ(VERR(lookup("", {"($Users)"}, {"Bob Hill"}, {"Form"}, &result)), VERR_NOEXIST);
}

TEST_F(NameLookupTest, Refusals) {
    VHANDLE result = 1;
    const struct {
        std::string server;
        std::vector<std::string> spaces;
        VSTATUS status;
    } rows[] = {
        {"CN=Server One/O=Org", {"($Users)"}, VNOERROR},
        {"CN=Other/O=Org", {"($Users)"}, VERR_DB_NO_SERVER},
        {"", {"($Nowhere)"}, VERR_NOT_FOUND},
    };
    // Row order matters: the successful first row leaves a handle value in `result`, so the null
    // check of the second shows that a failing call clears it.
    for (const auto &row : rows) {
        EXPECT_EQ(VERR(lookup(row.server, row.spaces, {"Ann Lee"}, {"Form"}, &result)), row.status) << row.server;
        if (row.status != VNOERROR) {
            EXPECT_EQ(result, VNULLHANDLE);
        }
        if (result != VNULLHANDLE) OSMemFree(result);
    }
    // The three calls differ in what is wrong: a second argument other than 0, a count of 1
    // without a list, and no place for the result.
    EXPECT_EQ(NAMELookup("", 1, 0, nullptr, 0, nullptr, 0, nullptr, &result), VERR_BAD_PARAM);
    EXPECT_EQ(NAMELookup("", 0, 1, nullptr, 0, nullptr, 0, nullptr, &result), VERR_BAD_PARAM);
    EXPECT_EQ(NAMELookup("", 0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr), VERR_BAD_PARAM);
}

TEST_F(DatabaseTest, CopyNoteKeepsTheUniversalIdAndReplaces) {
    VHANDLE source = createOpen("source.vsf");
    VHANDLE target = createOpen("target.vsf");
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(source, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Subject", "first", 0xFFFF), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    NOTEID id = 0;
    OID oid{};
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);

    NOTEID copied = 0;
    uint16_t noteClass = 0;
    ASSERT_EQ(VSFDbCopyNote(source, nullptr, nullptr, id, target, nullptr, nullptr, &copied, &noteClass), VNOERROR);
    EXPECT_NE(copied, 0u);
    // The default bit is masked off, so the check holds whether or not it is reported.
    EXPECT_EQ(noteClass & ~VNOTE_CLASS_DEFAULT, VNOTE_CLASS_DOCUMENT);
    NOTEID found = 0;
    ASSERT_EQ(VSFDbGetNoteInfoByUNID(target, &oid.unid, &found, nullptr, nullptr, nullptr), VNOERROR);
    EXPECT_EQ(found, copied);

    // A second copy after a change replaces the destination's note.
    ASSERT_EQ(VSFItemSetText(note, "Subject", "second", 0xFFFF), VNOERROR);
    // VSFDbCopyNote gets a database and a note ID, not this open note, so the new text must be
    // stored first.
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    NOTEID again = 0;
    ASSERT_EQ(VSFDbCopyNote(source, nullptr, nullptr, id, target, nullptr, nullptr, &again, nullptr), VNOERROR);
    // An unchanged ID shows that the note was replaced, not added a second time.
    EXPECT_EQ(again, copied);
    VHANDLE stored = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(target, copied, 0, &stored), VNOERROR);
    char subject[16] = "";
    VSFItemGetText(stored, "Subject", subject, sizeof subject);
    EXPECT_STREQ(subject, "second");
    VSFNoteClose(stored);

    // `again` still holds the ID from the last copy, so the 0 checked next shows that a failed
    // copy resets it.
    EXPECT_EQ(VSFDbCopyNote(source, nullptr, nullptr, 0x7FFFF0, target, nullptr, nullptr, &again, &noteClass),
              VERR_NOTE_NOT_FOUND);
    EXPECT_EQ(again, 0u);
    VSFDbClose(target);
    VSFDbClose(source);
}

}  // namespace
}  // namespace vantra::test
