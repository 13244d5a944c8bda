// The server acting as itself: with its own ID file (keys opened, not only a name claimed) it is
// Manager of its own databases and Readers items hide nothing from it; the same name claimed
// through the settings alone, or another server's ID, gets what the ACL says.
#include <gtest/gtest.h>

#include <string>

#include "acl/acl_test_support.h"
#include "identity/identity_test_support.h"
#include "vantra/vantra.h"

namespace vantra::identity::test {
namespace {

class ServerSelfTest : public PlatformFixture {
  protected:
    void writeId(const std::string &file, const std::string &name, uint16_t kind) {
        std::vector<unsigned char> bytes;
        makeId(kind, name, &org, "", &bytes);
        vantra::test::writeFile(data + "/" + file, std::string(bytes.begin(), bytes.end()));
    }

    // A database whose ACL gives the server Reader access, holding one document only
    // "CN=Owner/O=Acme" may read. Made while nobody is named (everyone is Manager).
    void makeDatabase() {
        start("");
        VHANDLE db = VNULLHANDLE;
        ASSERT_EQ(VSFDbCreate("held.vsf", 0, VFALSE), VNOERROR);
        ASSERT_EQ(VSFDbOpen("held.vsf", &db), VNOERROR);
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        ASSERT_EQ(vantra::test::appendText(note, "Owner", "CN=Owner/O=Acme",
                                           VITEM_SUMMARY | VITEM_READERS),
                  VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        ASSERT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_ID, &secret), VNOERROR);
        VSFNoteClose(note);
        VHANDLE acl = vantra::test::emptyAcl();
        ASSERT_EQ(ACLAddEntry(acl, "CN=Hub/O=Acme", ACL_LEVEL_READER, nullptr, 0), VNOERROR);
        ASSERT_EQ(ACLAddEntry(acl, "CN=Admin/O=Acme", ACL_LEVEL_MANAGER, nullptr, 0), VNOERROR);
        ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 1), VNOERROR);
        OSMemFree(acl);
        VSFDbClose(db);
    }

    // What the process may do: open the restricted document, set the database's title, and read
    // and store its ACL.
    struct Outcome {
        VSTATUS opened, titled, aclRead, aclStored;
    };
    Outcome tryAccess() {
        VHANDLE db = VNULLHANDLE;
        EXPECT_EQ(VSFDbOpen("held.vsf", &db), VNOERROR);
        VHANDLE note = VNULLHANDLE;
        const VSTATUS opened = VSFNoteOpen(db, secret, 0, &note);
        if (note != VNULLHANDLE) VSFNoteClose(note);
        const VSTATUS titled = VSFDbInfoSet(db, "Held");
        VHANDLE acl = VNULLHANDLE;
        const VSTATUS aclRead = VSFDbReadACL(db, &acl);
        const VSTATUS aclStored =
            aclRead == VNOERROR ? VSFDbStoreACL(db, acl, 0, 1) : VSTATUS{VERR_ACL_NO_ACCESS};
        if (acl != VNULLHANDLE) OSMemFree(acl);
        VSFDbClose(db);
        return {VERR(opened), VERR(titled), VERR(aclRead), VERR(aclStored)};
    }

    const OpenedId org = makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
    NOTEID secret = 0;
};

TEST_F(ServerSelfTest, OnlyTheServersOwnIdActsAsTheServer) {
    makeDatabase();
    writeId("hub.id", "CN=Hub/O=Acme", VSEC_IDKIND_SERVER);
    writeId("hubuser.id", "CN=Hub/O=Acme", VSEC_IDKIND_USER);
    struct Case {
        const char *settings;
        VSTATUS open, setTitle, aclStored;
    } cases[] = {
        {"ServerName=CN=Hub/O=Acme\nServerKeyFileName=hub.id\n", VNOERROR, VNOERROR, VNOERROR},
        // The name claimed without the ID: the ACL and the Readers items decide.
        {"ServerName=CN=Hub/O=Acme\n", VERR_NOTE_NOT_FOUND, VERR_ACL_NOT_MANAGER,
         VERR_ACL_NOT_MANAGER},
        // A user ID of the server's name is no server.
        {"ServerName=CN=Hub/O=Acme\nServerKeyFileName=hubuser.id\n", VERR_NOTE_NOT_FOUND,
         VERR_ACL_NOT_MANAGER, VERR_ACL_NOT_MANAGER},
        // Another server's name: this is not that server's database.
        {"ServerName=CN=Other/O=Acme\nServerKeyFileName=hub.id\n", VERR_NOTE_NOT_FOUND,
         VERR_ACL_NOT_MANAGER, VERR_ACL_NOT_MANAGER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        start(c.settings);
        const Outcome outcome = tryAccess();
        EXPECT_EQ(outcome.opened, c.open);
        EXPECT_EQ(outcome.titled, c.setTitle);
        EXPECT_EQ(outcome.aclRead, VNOERROR);  // the server's entry is Reader
        EXPECT_EQ(outcome.aclStored, c.aclStored);
    }
}

// A list that gives everyone No Access, the server included, does not keep the server out: it
// reads and repairs it.
TEST_F(ServerSelfTest, TheServerReadsAndRepairsAListThatShutsEveryoneOut) {
    makeDatabase();
    writeId("hub.id", "CN=Hub/O=Acme", VSEC_IDKIND_SERVER);
    start("ServerName=CN=Admin/O=Acme\n");
    VHANDLE db = VNULLHANDLE;
    ASSERT_EQ(VSFDbOpen("held.vsf", &db), VNOERROR);
    VHANDLE acl = vantra::test::emptyAcl();
    ASSERT_EQ(ACLAddEntry(acl, "CN=Nobody/O=Acme", ACL_LEVEL_MANAGER, nullptr, 0), VNOERROR);
    ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 1), VNOERROR);
    OSMemFree(acl);
    VSFDbClose(db);
    start("ServerName=CN=Hub/O=Acme\nServerKeyFileName=hub.id\n");
    ASSERT_EQ(VSFDbOpen("held.vsf", &db), VNOERROR);
    acl = VNULLHANDLE;
    ASSERT_EQ(VSFDbReadACL(db, &acl), VNOERROR);
    ASSERT_EQ(ACLAddEntry(acl, "CN=Admin/O=Acme", ACL_LEVEL_MANAGER, nullptr, 0), VNOERROR);
    EXPECT_EQ(VSFDbStoreACL(db, acl, 0, 1), VNOERROR);
    OSMemFree(acl);
    VSFDbClose(db);
}

}  // namespace
}  // namespace vantra::identity::test
