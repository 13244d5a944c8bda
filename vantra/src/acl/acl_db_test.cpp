// The ACL of a database: stored and read back, only by a Manager, copied, and checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl/acl_test_support.h"
#include "acl/stored_acl.h"
#include "store/database.h"
#include "store/store_test_support.h"

namespace vantra::test {
namespace {

// It also serves as the Manager entry in most lists below, so the test can still read and store a
// list after other identities are shut out.
constexpr const char *kAclDbServer = "CN=Server One/O=Org";  // the fixture's ID in use

// Copies the whole block while it is locked, so two ACL handles can be compared byte for byte. The
// caller still owns the handle.
std::vector<unsigned char> blockOf(VHANDLE h) {
    const auto *p = static_cast<const unsigned char *>(OSLockObject(h));
    std::vector<unsigned char> bytes(p, p + OSMemGetSize(h));
    OSUnlockObject(h);
    return bytes;
}

class AclDatabase : public DatabaseTest {
  protected:
    // The handles are closed before the base fixture is torn down. A test that opens a handle by
    // itself must add it to dbs to have it closed here.
    void TearDown() override {
        for (VHANDLE h : dbs) VSFDbClose(h);
        DatabaseTest::TearDown();
    }
    VHANDLE make(const std::string &path) { return dbs.emplace_back(createOpen(path)); }

    // Stores an ACL of these entries (no default entry unless listed).
    void storeAcl(VHANDLE db, const std::vector<AclRow> &rows) {
        VHANDLE acl = emptyAcl();
        for (const AclRow &row : rows) {
            ACL_ROLES roles = rolesOf(row.roles);
            ASSERT_EQ(ACLAddEntry(acl, row.name.c_str(), row.level, &roles, row.flags), VNOERROR);
        }
        // Storing needs Manager access for the identity in use, so tests call this before they
        // switch identity. A database without a stored list already gives that access.
        ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 1), VNOERROR);
        OSMemFree(acl);
    }
    // Reads as the identity in use, which must therefore have access. The checks are EXPECT
    // because gtest's ASSERT cannot be used in a function that returns a value.
    std::vector<AclRow> storedRows(VHANDLE db) {
        VHANDLE acl = VNULLHANDLE;
        EXPECT_EQ(VSFDbReadACL(db, &acl), VNOERROR);
        std::vector<AclRow> rows = aclRows(acl);
        OSMemFree(acl);
        return rows;
    }
    uint16_t levelOf(VHANDLE db) {
        // A call that reported success without writing the level would leave 99 and fail the
        // caller's comparison.
        uint16_t level = 99;
        EXPECT_EQ(VSFDbAccessGet(db, &level, nullptr), VNOERROR);
        return level;
    }
    // The hook the store calls, run on the database's connection.
    VSTATUS check(VHANDLE db, acl::NoteOperation op, uint16_t noteClass) {
        store::DbFileRef file;
        EXPECT_EQ(store::findDatabaseFile(db, file), VNOERROR);
        acl::NoteAccessRequest request;
        request.operation = op;
        // Both classes are set alike, so the request does not describe a note changing its class.
        request.note.noteClass = request.newClass = noteClass;
        // The connection is only handed out inside this call, and the status of the lambda comes
        // back as its result.
        return file->withConnection([&](store::Connection &connection) {
            return acl::checkNoteAccess(connection, request);
        });
    }

    std::vector<VHANDLE> dbs;
};

TEST_F(AclDatabase, StoredAclIsReadBackByteForByteByAnotherHandle) {
    VHANDLE db = make("round.vsf");
    // A database that never stored an ACL is open to everyone.
    uint16_t level = 0, flags = 0;
    ASSERT_EQ(VSFDbAccessGet(db, &level, &flags), VNOERROR);
    EXPECT_EQ(level, ACL_LEVEL_MANAGER);
    // 0x198 is 0x100 + 0x80 + 0x10 + 0x08, the same flags a new ACL gives its creator.
    EXPECT_EQ(flags, 0x198);
    EXPECT_EQ(storedRows(db), (std::vector<AclRow>{{"-Default-", ACL_LEVEL_MANAGER, 0x198, {}}}));

    VHANDLE acl = VNULLHANDLE;
    // The new list already holds the default entry at No Access and the ID in use as Manager, so
    // the one entry added below makes three.
    ASSERT_EQ(ACLCreate(&acl), VNOERROR);
    ACL_ROLES roles = rolesOf({2, 80});
    ASSERT_EQ(ACLAddEntry(acl, "Ann Lee/Org", ACL_LEVEL_EDITOR, &roles, ACL_FLAG_PERSON), VNOERROR);
    // The role name, administration server and flag word have no place in an AclRow. Only the byte
    // comparison below covers them.
    ASSERT_EQ(ACLSetPrivName(acl, 1, "Reviewer"), VNOERROR);
    ASSERT_EQ(ACLSetAdminServer(acl, kAclDbServer), VNOERROR);
    ASSERT_EQ(ACLSetFlags(acl, 1), VNOERROR);
    ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 1), VNOERROR);

    VHANDLE again = VNULLHANDLE;
    // A second handle to the same file shows that the list comes from the database and not from
    // the handle that stored it.
    ASSERT_EQ(VSFDbOpen("round.vsf", &again), VNOERROR);
    dbs.push_back(again);
    VHANDLE read = VNULLHANDLE;
    ASSERT_EQ(VSFDbReadACL(again, &read), VNOERROR);
    EXPECT_EQ(blockOf(read), blockOf(acl));
    EXPECT_EQ(aclRows(read),
              (std::vector<AclRow>{{"-Default-", ACL_LEVEL_NOACCESS, 0, {}},
                                   {"CN=Ann Lee/O=Org", ACL_LEVEL_EDITOR, 0x20, {2, 80}},
                                   {kAclDbServer, ACL_LEVEL_MANAGER, 0x198, {}}}));
    // The copy is private: changing it changes nothing stored.
    ASSERT_EQ(ACLDeleteEntry(read, "CN=Ann Lee/O=Org"), VNOERROR);
    EXPECT_EQ(storedRows(db).size(), 3u);
    OSMemFree(read);
    OSMemFree(acl);
}

// Walks one list through a direct entry, a group, the default entry and the Manager. Each identity
// switch takes effect on the handle that is already open.
TEST_F(AclDatabase, AccessFollowsTheIdentityAndOnlyAManagerStores) {
    VHANDLE db = make("rights.vsf");
    storeAcl(db, {{"-Default-", ACL_LEVEL_NOACCESS, 0, {}},
                  {kAclDbServer, ACL_LEVEL_MANAGER, 0, {}},
                  {"CN=Ann/O=Org", ACL_LEVEL_READER, 0, {}},
                  {"Editors", ACL_LEVEL_EDITOR, ACL_FLAG_GROUP, {}}});
    // Bob has no entry of his own, so his Editor level below can only come from his membership of
    // Editors.
    ScopedGroups groups;
    groups.add("Editors", "CN=Bob/O=Org");
    // Taken while the Manager is in use, to be compared at the end, after the refused store.
    const std::vector<AclRow> stored = storedRows(db);

    useIdentity("CN=Ann/O=Org");
    EXPECT_EQ(levelOf(db), ACL_LEVEL_READER);
    VHANDLE acl = VNULLHANDLE;
    ASSERT_EQ(VSFDbReadACL(db, &acl), VNOERROR);
    // Ann makes herself Manager in her private copy. The store is still refused, because her right
    // to store is judged by the list in the database, where she is a Reader.
    ASSERT_EQ(ACLUpdateEntry(acl, "CN=Ann/O=Org", ACL_UPDATE_LEVEL, nullptr, ACL_LEVEL_MANAGER,
                             nullptr, 0),
              VNOERROR);
    EXPECT_EQ(VSFDbStoreACL(db, acl, 0, 1), VERR_ACL_NOT_MANAGER);
    OSMemFree(acl);

    useIdentity("CN=Bob/O=Org");  // through a group
    EXPECT_EQ(levelOf(db), ACL_LEVEL_EDITOR);

    useIdentity("CN=Nobody/O=Org");
    // Asking for the level succeeds even when the answer is No Access. Reading the list itself is
    // what fails below.
    EXPECT_EQ(levelOf(db), ACL_LEVEL_NOACCESS);
    // Any value but null will do: the check after the call then proves that a failed read resets
    // the handle.
    acl = 5;
    EXPECT_EQ(VSFDbReadACL(db, &acl), VERR_ACL_NO_ACCESS);
    EXPECT_EQ(acl, VNULLHANDLE);

    useIdentity(kAclDbServer);
    EXPECT_EQ(storedRows(db), stored);
}

// Calls the hook directly, without real notes, and expects a different status for each kind of
// refused operation.
TEST_F(AclDatabase, TheStoresHookRefusesAReaderEverythingButReading) {
    VHANDLE db = make("hook.vsf");
    storeAcl(db, {{kAclDbServer, ACL_LEVEL_MANAGER, 0, {}},
                  {"CN=Reader/O=Org", ACL_LEVEL_READER, 0, {}},
                  {"CN=Editor/O=Org", ACL_LEVEL_EDITOR, 0, {}}});
    using Op = acl::NoteOperation;
    useIdentity("CN=Reader/O=Org");
    EXPECT_EQ(check(db, Op::Read, VNOTE_CLASS_DOCUMENT), VNOERROR);
    EXPECT_EQ(check(db, Op::Create, VNOTE_CLASS_DOCUMENT), VERR_ACL_NO_CREATE);
    EXPECT_EQ(check(db, Op::Update, VNOTE_CLASS_DOCUMENT), VERR_ACL_NO_UPDATE);
    EXPECT_EQ(check(db, Op::Delete, VNOTE_CLASS_DOCUMENT), VERR_ACL_NO_DELETE);
    useIdentity("CN=Editor/O=Org");
    EXPECT_EQ(check(db, Op::Update, VNOTE_CLASS_DOCUMENT), VNOERROR);
    // Only the note class differs from the check before: an Editor may update a document but not a
    // form.
    EXPECT_EQ(check(db, Op::Update, VNOTE_CLASS_FORM), VERR_ACL_NO_UPDATE);
    useIdentity("CN=Stranger/O=Org");  // no default entry: No Access
    EXPECT_EQ(check(db, Op::Read, VNOTE_CLASS_DOCUMENT), VERR_ACL_NO_ACCESS);
}

// The default entry is set to Editor on purpose. If an unreadable ID were treated as an unknown
// user, all three calls below would succeed.
TEST_F(AclDatabase, AnIdThatCannotBeReadGetsNoAccessInsteadOfTheDefault) {
    VHANDLE db = make("noid.vsf");
    storeAcl(db,
             {{"-Default-", ACL_LEVEL_EDITOR, 0, {}}, {kAclDbServer, ACL_LEVEL_MANAGER, 0, {}}});
    // This must come after storeAcl, which needs a readable ID with Manager access.
    ASSERT_EQ(OSSetEnvironmentVariable("KeyFileName", "missing.id"), VNOERROR);
    EXPECT_NE(VSFDbAccessGet(db, nullptr, nullptr), VNOERROR);
    EXPECT_NE(check(db, acl::NoteOperation::Read, VNOTE_CLASS_DOCUMENT), VNOERROR);
    VHANDLE acl = VNULLHANDLE;
    EXPECT_NE(VSFDbReadACL(db, &acl), VNOERROR);
    EXPECT_EQ(acl, VNULLHANDLE);
}

TEST_F(AclDatabase, CopiesTakeTheSourceListAndATemplateGetsDefaultAndManager) {
    VHANDLE source = make("source.vsf");
    storeAcl(source, {{"-Default-", ACL_LEVEL_READER, 0, {}},
                      {kAclDbServer, ACL_LEVEL_MANAGER, 0, {}},
                      {"CN=Des/O=Org", ACL_LEVEL_DESIGNER, 0, {1}}});
    VHANDLE copy = make("copy.vsf");
    ASSERT_EQ(VSFDbCopyACL(source, copy), VNOERROR);
    EXPECT_EQ(storedRows(copy), storedRows(source));

    VHANDLE fromTemplate = make("new1.vsf");
    // Without a manager name, the only change from the source is the default level, Reader to
    // Author. The server's entry keeps its flags of 0.
    ASSERT_EQ(VSFDbCopyTemplateACL(source, fromTemplate, nullptr, ACL_LEVEL_AUTHOR), VNOERROR);
    EXPECT_EQ(storedRows(fromTemplate),
              (std::vector<AclRow>{{"-Default-", ACL_LEVEL_AUTHOR, 0, {}},
                                   {"CN=Des/O=Org", ACL_LEVEL_DESIGNER, 0, {1}},
                                   {kAclDbServer, ACL_LEVEL_MANAGER, 0, {}}}));
    VHANDLE named = make("new2.vsf");
    // Ann is new to the list, so she is added as Manager with flags 0x198 and her name is
    // expanded. She sorts between the default entry and Des.
    ASSERT_EQ(VSFDbCopyTemplateACL(source, named, "Ann/Org", ACL_LEVEL_NOACCESS), VNOERROR);
    EXPECT_EQ(storedRows(named),
              (std::vector<AclRow>{{"-Default-", ACL_LEVEL_NOACCESS, 0, {}},
                                   {"CN=Ann/O=Org", ACL_LEVEL_MANAGER, 0x198, {}},
                                   {"CN=Des/O=Org", ACL_LEVEL_DESIGNER, 0, {1}},
                                   {kAclDbServer, ACL_LEVEL_MANAGER, 0, {}}}));
    EXPECT_EQ(VSFDbCopyTemplateACL(source, named, nullptr, 7), VERR_ACL_LEVEL);

    // A destination the ID does not manage keeps its list.
    storeAcl(copy,
             {{"-Default-", ACL_LEVEL_EDITOR, 0, {}}, {"CN=Other/O=Org", ACL_LEVEL_MANAGER, 0, {}}});
    // The ID in use has no entry in this list and falls to the default, Editor. That is enough to
    // read the list here and after the refused copy, but not to replace it.
    const std::vector<AclRow> kept = storedRows(copy);
    EXPECT_EQ(VSFDbCopyACL(source, copy), VERR_ACL_NOT_MANAGER);
    EXPECT_EQ(storedRows(copy), kept);
}

TEST_F(AclDatabase, ADamagedListIsNeverGuessed) {
    VHANDLE db = make("damaged.vsf");
    VHANDLE bad = VNULLHANDLE;
    ASSERT_EQ(OSMemAlloc(0, 40, &bad), VNOERROR);
    EXPECT_EQ(VSFDbStoreACL(db, bad, 0, 1), VERR_ACL_DAMAGED);
    OSMemFree(bad);
    // Still the open access of a database without a list, so the refused block left no trace.
    EXPECT_EQ(levelOf(db), ACL_LEVEL_MANAGER);  // nothing was stored

    storeAcl(db, {{kAclDbServer, ACL_LEVEL_MANAGER, 0, {}}});
    store::DbFileRef file;
    ASSERT_EQ(store::findDatabaseFile(db, file), VNOERROR);
    ASSERT_EQ(file->withConnection([](store::Connection &connection) {
        // Edits the table directly to get a list the ACL calls would not store. SQL counts from 1,
        // so this keeps all bytes but the last.
        return connection.exec("UPDATE acl SET block = substr(block, 1, length(block) - 1)");
    }),
              VNOERROR);
    VHANDLE acl = VNULLHANDLE;
    // The stored list named this ID as Manager, yet every route now fails. A damaged list falls
    // back neither to the default entry nor to open access.
    EXPECT_EQ(VSFDbReadACL(db, &acl), VERR_ACL_DAMAGED);
    EXPECT_EQ(VSFDbAccessGet(db, nullptr, nullptr), VERR_ACL_DAMAGED);
    EXPECT_EQ(check(db, acl::NoteOperation::Read, VNOTE_CLASS_DOCUMENT), VERR_ACL_DAMAGED);
}

}  // namespace
}  // namespace vantra::test
