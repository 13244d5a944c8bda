/*
 * Exercises CreateNewReplicaID and CopyAllDadid against real databases made through the fixture,
 * reading the results back with platform calls instead of relying on the return value alone. The
 * identity tests compare a database's replica identity before and after a call and look for
 * leftover temporary files. The copy test fills a source, copies it over an existing destination,
 * then compares the notes of both and looks for an added access list entry. The remaining cases
 * check which status comes back when an open or a create fails.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "avinstsub.h"
#include "installer_test_fixture.h"

namespace avinst_test {
namespace {

class DatabaseCopiesTest : public InstallerTest {
  protected:
    // The identity travels as its raw bytes with an explicit size, so zero bytes inside it survive
    // and the string can be copied back into a DBREPLICAINFO. EXPECT is used because ASSERT cannot
    // return from a function that yields a value.
    static std::string replicaId(const char *path) {
        Db db(path);
        DBREPLICAINFO info{};
        EXPECT_EQ(VSFDbReplicaInfoGet(db, &info), VNOERROR);
        return std::string(reinterpret_cast<const char *>(&info.id), sizeof info.id);
    }
    static std::string subjectOf(VHANDLE db, NOTEID id) {
        VHANDLE note = VNULLHANDLE;
        if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) return "(none)";
        char text[64];
        const uint16_t length = VSFItemGetText(note, "Subject", text, sizeof text);
        VSFNoteClose(note);
        return std::string(text, length);
    }
};

TEST_F(DatabaseCopiesTest, ANewReplicaIdComesFromATemporaryDatabaseThatIsRemoved) {
    ASSERT_EQ(create("trans.vsf"), VNOERROR);
    ASSERT_EQ(create("other.vsf"), VNOERROR);
    const std::string before = replicaId("trans.vsf");

    ASSERT_EQ(CreateNewReplicaID("trans.vsf"), 0);
    const std::string after = replicaId("trans.vsf");
    EXPECT_NE(after, before);
    EXPECT_NE(after, replicaId("other.vsf"));
    // The temporary database's name starts with "AVD", and it is deleted only after the new
    // identity was stored.
    EXPECT_TRUE(filesStartingWith("AVD").empty());
    // The database is found under its new identity.
    Db any("");
    DBREPLICAINFO info{};
    std::memcpy(&info.id, after.data(), sizeof info.id);
    char path[VMAXPATH];
    ASSERT_EQ(VSFDbLocateByReplicaID(any, &info.id, path, sizeof path), VNOERROR);
    EXPECT_EQ(std::string(path).find("trans.vsf") != std::string::npos, true) << path;

    ASSERT_EQ(CreateNewReplicaID("trans.vsf"), 0);
    EXPECT_NE(replicaId("trans.vsf"), after);
}

TEST_F(DatabaseCopiesTest, AnUnopenableDatabaseMakesNoTemporaryDatabase) {
    // The target is opened before any temporary name is made, so both failures leave nothing
    // behind.
    EXPECT_EQ(CreateNewReplicaID("missing.vsf"), VERR_NOEXIST);
    EXPECT_EQ(CreateNewReplicaID("../outside.vsf"), VERR_DB_PATH_OUTSIDE);
    EXPECT_TRUE(filesStartingWith("AVD").empty());
}

TEST_F(DatabaseCopiesTest, CopiesEveryNoteWithItsDataAndTheAccessList) {
    ASSERT_EQ(create("src.vsf"), VNOERROR);
    std::vector<NOTEID> docs;
    {
        Db src("src.vsf");
        fillTransactionDesign(src);
        docs.push_back(writeDocument(src, {{"Subject", "second"}}));
        VHANDLE acl = VNULLHANDLE;
        ASSERT_EQ(VSFDbReadACL(src, &acl), VNOERROR);
        ASSERT_EQ(ACLAddEntry(acl, "CN=Ann Lee/O=Org", ACL_LEVEL_EDITOR, nullptr, 0), VNOERROR);
        ASSERT_EQ(VSFDbStoreACL(src, acl, 0, 0), VNOERROR);
        OSMemFree(acl);
    }
    // A database at the destination is replaced.
    ASSERT_EQ(create("dest.vsf"), VNOERROR);
    {
        Db old("dest.vsf");
        // This note must vanish: if the copy kept it, the two note lists below would differ.
        writeDocument(old, {{"Subject", "old"}});
    }

    ASSERT_EQ(CopyAllDadid("src.vsf", "dest.vsf"), 0);

    Db src("src.vsf");
    Db dest("dest.vsf");
    TIMEDATE all;
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    // Describes each note by its universal ID bytes, class number and subject, so class 1 with
    // subject "second" ends in "1second". Note IDs are left out, and sorting makes the scan order
    // irrelevant.
    auto ids = [&](VHANDLE db) {
        VHANDLE table = VNULLHANDLE;
        TIMEDATE until;
        std::vector<std::string> unids;
        EXPECT_EQ(VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_ALL, all, &table, &until), VNOERROR);
        NOTEID id = 0;
        for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE) {
            OID oid{};
            uint16_t noteClass = 0;
            if (VSFDbGetNoteInfo(db, id, &oid, nullptr, &noteClass) != VNOERROR) continue;
            unids.push_back(
                std::string(reinterpret_cast<const char *>(&oid.unid), sizeof oid.unid) +
                std::to_string(noteClass) + subjectOf(db, id));
        }
        IDDestroyTable(table);
        std::sort(unids.begin(), unids.end());
        return unids;
    };
    EXPECT_EQ(ids(dest), ids(src));
    // Guards against two empty or short lists passing as equal.
    EXPECT_GE(ids(dest).size(), 6u);  // form, view, two documents, about, using

    VHANDLE acl = VNULLHANDLE;
    ASSERT_EQ(VSFDbReadACL(dest, &acl), VNOERROR);
    std::vector<std::string> entries;
    ASSERT_EQ(ACLEnumEntries(
                  acl,
                  [](void *context, const char *name, uint16_t level, const ACL_ROLES *, uint16_t) {
                      static_cast<std::vector<std::string> *>(context)->push_back(
                          std::string(name) + "=" + std::to_string(level));
                      return VSTATUS{VNOERROR};
                  },
                  &entries),
              VNOERROR);
    OSMemFree(acl);
    // Name and level are matched as one string, so an entry copied with another level fails too.
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        "CN=Ann Lee/O=Org=" + std::to_string(ACL_LEVEL_EDITOR)),
              entries.end());
}

TEST_F(DatabaseCopiesTest, TheFirstFailureIsReturned) {
    EXPECT_EQ(CopyAllDadid("missing.vsf", "dest.vsf"), VERR_NOEXIST);
    ASSERT_EQ(create("src.vsf"), VNOERROR);
    // The source has to exist here, since it is opened before the destination is created.
    EXPECT_EQ(CopyAllDadid("src.vsf", "../dest.vsf"), VERR_DB_PATH_OUTSIDE);
}

}  // namespace
}  // namespace avinst_test
