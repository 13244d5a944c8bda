/*
 * Tests REGFindAddressBookEntry against a database that the fixture creates and opens for each
 * test. The tests fill it through write(), which returns note ids, and compare both the status and
 * the id that the lookup hands back.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "identity/identity_test_support.h"

namespace vantra::identity::test {
namespace {

class AddressBookEntryTest : public PlatformFixture {
  protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the database is opened and
        // closed within its lifetime.
        PlatformFixture::SetUp();
        ASSERT_EQ(VSFDbCreate("names.vsf", 0, VFALSE), VNOERROR);
        ASSERT_EQ(VSFDbOpen("names.vsf", &book), VNOERROR);
    }
    void TearDown() override {
        VSFDbClose(book);
        PlatformFixture::TearDown();
    }

    // Uses EXPECT because the ASSERT macros return without a value and so do not compile in a
    // function that returns an id.
    NOTEID write(const std::vector<std::pair<std::string, std::string>> &items) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(book, &note), VNOERROR);
        for (const auto &[name, text] : items)
            EXPECT_EQ(
                VSFItemAppend(note, VITEM_SUMMARY, name.c_str(), static_cast<uint16_t>(name.size()),
                              VTYPE_TEXT, text.data(), static_cast<uint32_t>(text.size())),
                VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }

    VHANDLE book = VNULLHANDLE;
};

TEST_F(AddressBookEntryTest, FindsServerAndPersonDocumentsByName) {
    // Has the same ServerName as the next document but another form, so a lookup that ignored the
    // form could return this id.
    const NOTEID lookalike = write({{"Form", "Connection"}, {"ServerName", "CN=Two/O=Org"}});
    const NOTEID two = write({{"Form", "Server"}, {"ServerName", "CN=Two/O=Org"}});
    const NOTEID ann = write({{"Form", "Person"}, {"FullName", "CN=Ann Lee/O=Org"}});
    const NOTEID gone = write({{"Form", "Server"}, {"ServerName", "CN=Gone/O=Org"}});
    ASSERT_EQ(VSFNoteDelete(book, gone, 0), VNOERROR);
    ASSERT_NE(lookalike, 0u);

    // The lookup makes a name canonical and then compares without regard to case, which is why
    // "two/org" finds "CN=Two/O=Org".
    struct Case {
        const char *nameSpace;
        const char *name;
        VSTATUS status;
        NOTEID id;
    } const cases[] = {
        {"$Servers", "CN=Two/O=Org", VNOERROR, two},
        {"$servers", "two/org", VNOERROR, two},  // abbreviated, another case
        {"$Users", "Ann Lee/Org", VNOERROR, ann},
        {"$Servers", "Ann Lee/Org", VERR_NOT_FOUND, 0},  // a person is no server
        {"$Users", "Two/Org", VERR_NOT_FOUND, 0},
        {"$Servers", "Gone/Org", VERR_NOT_FOUND, 0},  // deleted
        {"$Servers", "Three/Org", VERR_NOT_FOUND, 0},
        {"$Groups", "Two/Org", VERR_BAD_PARAM, 0},
        {"$Servers", "", VERR_BAD_PARAM, 0},
    };
    for (const Case &c : cases) {
        // Starts nonzero, so the rows expecting 0 prove that a failed lookup clears the id.
        NOTEID id = 12345;
        EXPECT_EQ(REGFindAddressBookEntry(book, c.nameSpace, c.name, &id), c.status)
            << c.nameSpace << " " << c.name;
        EXPECT_EQ(id, c.id) << c.nameSpace << " " << c.name;
    }
    NOTEID id = 0;
    EXPECT_EQ(REGFindAddressBookEntry(book, nullptr, "Two/Org", &id), VERR_BAD_PARAM);
    EXPECT_EQ(REGFindAddressBookEntry(book, "$Servers", nullptr, &id), VERR_BAD_PARAM);
    EXPECT_EQ(REGFindAddressBookEntry(book, "$Servers", "Two/Org", nullptr), VERR_BAD_PARAM);
    // The names are valid here, so the call gets past the parameter checks and the status comes
    // from reading the database.
    EXPECT_EQ(REGFindAddressBookEntry(VNULLHANDLE, "$Servers", "Two/Org", &id),
              VERR_INVALID_HANDLE);
}

TEST_F(AddressBookEntryTest, AnEmptyAddressBookHasNoEntry) {
    // Nonzero for the same reason: the call itself must reset it to 0.
    NOTEID id = 1;
    EXPECT_EQ(REGFindAddressBookEntry(book, "$Servers", "Two/Org", &id), VERR_NOT_FOUND);
    EXPECT_EQ(id, 0u);
}

}  // namespace
}  // namespace vantra::identity::test
