// The store enforces a database's ACL: notes are opened, saved, created, deleted and copied only
// with the access the ID in use has, and a refused call leaves the database as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl/acl_test_support.h"
#include "store/store_test_support.h"

namespace vantra::test {
namespace {

constexpr const char *kEnforcingServer = "CN=Server One/O=Org";  // the fixture's ID in use: Manager
constexpr const char *kOriginal = "original";

class AclEnforcement : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("guarded.vsf");
    }
    void TearDown() override {
        VSFDbClose(db);
        DatabaseTest::TearDown();
    }

    // Stores an ACL of these entries; without a "-Default-" entry everyone else has No Access.
    void storeAcl(VHANDLE target, const std::vector<AclRow> &rows) {
        VHANDLE acl = emptyAcl();
        for (const AclRow &row : rows)
            ASSERT_EQ(ACLAddEntry(acl, row.name.c_str(), row.level, nullptr, row.flags), VNOERROR);
        ASSERT_EQ(VSFDbStoreACL(target, acl, 0, 1), VNOERROR);
        OSMemFree(acl);
    }

    // A new document saved by the ID in use (id 0 when the save is refused, with `status` set).
    NOTEID saveDocument(VHANDLE target, const std::string &authors, VSTATUS *status = nullptr) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(target, &note), VNOERROR);
        EXPECT_EQ(appendText(note, "Subject", kOriginal), VNOERROR);
        if (!authors.empty()) {
            EXPECT_EQ(appendText(note, "DocAuthors", authors, VITEM_SUMMARY | VITEM_READWRITERS),
                      VNOERROR);
        }
        VSTATUS st = VSFNoteUpdate(note, 0);
        if (status != nullptr) {
            *status = st;
        } else {
            EXPECT_EQ(st, VNOERROR);
        }
        NOTEID id = 1;
        EXPECT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_ID, &id), VNOERROR);
        VSFNoteClose(note);
        return id;
    }

    // The stored subject as the Manager reads it ("<deleted>" when the note is gone).
    std::string storedSubject(NOTEID id) {
        useIdentity(kEnforcingServer);
        VHANDLE note = VNULLHANDLE;
        VSTATUS st = VSFNoteOpen(db, id, 0, &note);
        if (VERR(st) == VERR_NOTE_NOT_FOUND) return "<deleted>";
        EXPECT_EQ(st, VNOERROR);
        std::string subject = textOf(note, "Subject");
        VSFNoteClose(note);
        return subject;
    }

    VHANDLE db = VNULLHANDLE;
};

struct LevelCase {
    const char *who;
    VSTATUS open, update, create, readCreated, remove;
};

TEST_F(AclEnforcement, EachLevelOpensSavesCreatesAndDeletesOnlyWhatItMay) {
    storeAcl(db, {{kEnforcingServer, ACL_LEVEL_MANAGER, 0, {}},
                  {"CN=Depositor/O=Org", ACL_LEVEL_DEPOSITOR, 0, {}},
                  {"CN=Reader/O=Org", ACL_LEVEL_READER, 0, {}},
                  {"CN=Editor/O=Org", ACL_LEVEL_EDITOR, 0, {}},
                  {"CN=Keeper/O=Org", ACL_LEVEL_EDITOR, ACL_FLAG_NODELETE, {}}});
    const LevelCase cases[] = {
        {"CN=Stranger/O=Org", VERR_ACL_NO_ACCESS, VERR_ACL_NO_ACCESS, VERR_ACL_NO_ACCESS, 0,
         VERR_ACL_NO_ACCESS},
        {"CN=Depositor/O=Org", VERR_ACL_NO_READ, VERR_ACL_NO_UPDATE, VNOERROR, VERR_ACL_NO_READ,
         VERR_ACL_NO_DELETE},
        {"CN=Reader/O=Org", VNOERROR, VERR_ACL_NO_UPDATE, VERR_ACL_NO_CREATE, 0,
         VERR_ACL_NO_DELETE},
        {"CN=Editor/O=Org", VNOERROR, VNOERROR, VNOERROR, VNOERROR, VNOERROR},
        {"CN=Keeper/O=Org", VNOERROR, VNOERROR, VNOERROR, VNOERROR, VERR_ACL_NO_DELETE},
    };
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.who);
        useIdentity(kEnforcingServer);
        NOTEID id = saveDocument(db, "");
        VHANDLE held = VNULLHANDLE;  // opened by the Manager, saved by the ID under test
        ASSERT_EQ(VSFNoteOpen(db, id, 0, &held), VNOERROR);
        useIdentity(c.who);

        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VERR(VSFNoteOpen(db, id, 0, &note)), c.open);
        EXPECT_EQ(note == VNULLHANDLE, c.open != VNOERROR);
        if (note != VNULLHANDLE) VSFNoteClose(note);
        note = VNULLHANDLE;

        ASSERT_EQ(VSFItemSetText(held, "Subject", "changed", 0xFFFF), VNOERROR);
        EXPECT_EQ(VERR(VSFNoteUpdate(held, 0)), c.update);
        VSFNoteClose(held);

        VSTATUS created = VNOERROR;
        NOTEID newId = saveDocument(db, "", &created);
        EXPECT_EQ(VERR(created), c.create);
        EXPECT_EQ(newId == 0, c.create != VNOERROR);  // a refused note is not stored
        if (newId != 0) {
            EXPECT_EQ(VERR(VSFNoteOpen(db, newId, 0, &note)), c.readCreated);
        }
        if (note != VNULLHANDLE) VSFNoteClose(note);

        EXPECT_EQ(VERR(VSFNoteDelete(db, id, 0)), c.remove);
        std::string expected = c.remove == VNOERROR   ? "<deleted>"
                               : c.update == VNOERROR ? "changed"
                                                      : kOriginal;
        EXPECT_EQ(storedSubject(id), expected);
    }
}

// An Author's rights come from the Authors items as stored, not from the copy being saved, and a
// table deletion is all or nothing.
TEST_F(AclEnforcement, AnAuthorChangesAndDeletesOnlyTheDocumentsStoredWithItsName) {
    constexpr const char *kAuthor = "CN=Author/O=Org";
    storeAcl(db,
             {{kEnforcingServer, ACL_LEVEL_MANAGER, 0, {}}, {kAuthor, ACL_LEVEL_AUTHOR, 0, {}}});
    NOTEID named = saveDocument(db, kAuthor);
    NOTEID other = saveDocument(db, "CN=Someone/O=Org");
    useIdentity(kAuthor);

    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, other, 0, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Subject", "taken", 0xFFFF), VNOERROR);
    ASSERT_EQ(appendText(note, "MoreAuthors", kAuthor, VITEM_SUMMARY | VITEM_READWRITERS),
              VNOERROR);
    EXPECT_EQ(VERR(VSFNoteUpdate(note, 0)), VERR_ACL_NO_UPDATE);
    VSFNoteClose(note);
    ASSERT_EQ(VSFNoteOpen(db, named, 0, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Subject", "edited", 0xFFFF), VNOERROR);
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);

    VHANDLE table = VNULLHANDLE;
    ASSERT_EQ(IDCreateTable(4, &table), VNOERROR);
    ASSERT_EQ(IDInsert(table, named, nullptr), VNOERROR);
    ASSERT_EQ(IDInsert(table, other, nullptr), VNOERROR);
    EXPECT_EQ(VERR(VSFDbDeleteDadid(db, table, 0)), VERR_ACL_NO_DELETE);
    EXPECT_EQ(storedSubject(named), "edited");  // the allowed deletion was rolled back too
    EXPECT_EQ(storedSubject(other), kOriginal);

    useIdentity(kAuthor);
    VBOOL found = VFALSE;
    ASSERT_EQ(IDDelete(table, other, &found), VNOERROR);
    EXPECT_EQ(VSFDbDeleteDadid(db, table, 0), VNOERROR);
    IDDestroyTable(table);
    EXPECT_EQ(storedSubject(named), "<deleted>");
}

TEST_F(AclEnforcement, ACopyNeedsReadOnTheSourceAndCreateOnTheDestination) {
    NOTEID id = saveDocument(db, "");
    OID oid{};
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    ASSERT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid), VNOERROR);
    VSFNoteClose(note);
    VHANDLE copy = createOpen("copy.vsf");
    storeAcl(db, {{kEnforcingServer, ACL_LEVEL_MANAGER, 0, {}},
                  {"CN=Depositor/O=Org", ACL_LEVEL_DEPOSITOR, 0, {}},
                  {"CN=Reader/O=Org", ACL_LEVEL_READER, 0, {}}});
    storeAcl(copy, {{kEnforcingServer, ACL_LEVEL_MANAGER, 0, {}},
                    {"CN=Depositor/O=Org", ACL_LEVEL_EDITOR, 0, {}},
                    {"CN=Reader/O=Org", ACL_LEVEL_READER, 0, {}}});
    TIMEDATE all{};
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    NOTEID copied = 0;

    useIdentity("CN=Depositor/O=Org");  // may write the destination but not read the source
    EXPECT_EQ(VERR(VSFDbCopy(db, copy, all, VNOTE_CLASS_ALL)), VERR_ACL_NO_READ);
    useIdentity("CN=Reader/O=Org");  // may read the source but not create in the destination
    EXPECT_EQ(VERR(VSFDbCopy(db, copy, all, VNOTE_CLASS_ALL)), VERR_ACL_NO_CREATE);
    useIdentity(kEnforcingServer);
    EXPECT_EQ(VERR(VSFDbGetNoteInfoByUNID(copy, &oid.unid, &copied, nullptr, nullptr, nullptr)),
              VERR_NOTE_NOT_FOUND);
    EXPECT_EQ(VSFDbCopy(db, copy, all, VNOTE_CLASS_ALL), VNOERROR);
    EXPECT_EQ(VSFDbGetNoteInfoByUNID(copy, &oid.unid, &copied, nullptr, nullptr, nullptr),
              VNOERROR);
    VSFDbClose(copy);
}

}  // namespace
}  // namespace vantra::test
