// Replication between the data directories of two servers on one machine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "acl/acl_test_support.h"
#include "netpath/server_test_support.h"
#include "store/database.h"
#include "store/write_txn.h"
#include "vantra/vattach.h"

namespace vantra {
namespace {

// A note as replication must carry it: class, flags, originator id and every item's flags, name
// and value bytes, in order.
std::string noteImage(VHANDLE db, const UNID &unid) {
    NOTEID id = 0;
    OID oid{};
    uint16_t noteClass = 0;
    if (VSFDbGetNoteInfoByUNID(db, &unid, &id, &oid, nullptr, &noteClass) != VNOERROR)
        return "<missing>";
    VHANDLE note = VNULLHANDLE;
    if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) return "<unreadable>";
    uint16_t flags = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_FLAGS, &flags);
    std::string image(reinterpret_cast<const char *>(&oid), sizeof oid);
    image += std::to_string(noteClass) + "/" + std::to_string(flags) + ":";
    VSFItemScan(
        note,
        [](uint16_t itemFlags, const char *name, uint16_t nameLength, const void *value,
           uint32_t valueLength, void *context) {
            auto &out = *static_cast<std::string *>(context);
            out += std::to_string(itemFlags) + "|" + std::string(name, nameLength) + "=" +
                   std::string(static_cast<const char *>(value), valueLength) + ";";
            return VSTATUS{VNOERROR};
        },
        &image);
    VSFNoteClose(note);
    return image;
}

std::string subjectOf(VHANDLE db, const UNID &unid) {
    NOTEID id = 0;
    if (VSFDbGetNoteInfoByUNID(db, &unid, &id, nullptr, nullptr, nullptr) != VNOERROR)
        return "<missing>";
    VHANDLE note = VNULLHANDLE;
    if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) return "<unreadable>";
    char text[128] = "";
    VSFItemGetText(note, "Subject", text, sizeof text);
    VSFNoteClose(note);
    return text;
}

class ReplicationTest : public test::ServersTest {
  protected:
    void SetUp() override {
        ServersTest::SetUp();
        here = createOpen("r.vsf");
        // The replica on server two: a copy holding the source's replica id.
        ASSERT_EQ(VSFDbCreateAndCopy("r.vsf", onTwo("r.vsf").c_str(), VNOTE_CLASS_ALL, 0,
                                     VDB_CREATECOPY_REPLICA, &there),
                  VNOERROR);
    }
    void TearDown() override {
        VSFDbClose(here);
        VSFDbClose(there);
        ServersTest::TearDown();
    }

    // Saves a new document (or a new version of `unid`'s note) with a subject.
    UNID save(VHANDLE db, const std::string &subject, const UNID *unid = nullptr) {
        VHANDLE note = VNULLHANDLE;
        if (unid != nullptr) {
            NOTEID id = 0;
            EXPECT_EQ(VSFDbGetNoteInfoByUNID(db, unid, &id, nullptr, nullptr, nullptr), VNOERROR);
            EXPECT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        } else {
            EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
            const char list[] = {2, 0, 1, 0, 2, 0, 'a', 'b', 'c'};  // text list "a", "bc"
            VSFItemAppend(note, VITEM_SUMMARY | VITEM_NAMES, "Readers", 7, VTYPE_TEXT_LIST, list,
                          sizeof list);
        }
        EXPECT_EQ(VSFItemSetText(note, "Subject", subject.c_str(), 0xFFFF), VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        OID oid{};
        VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
        VSFNoteClose(note);
        return oid.unid;
    }

    void remove(VHANDLE db, const UNID &unid) {
        NOTEID id = 0;
        ASSERT_EQ(VSFDbGetNoteInfoByUNID(db, &unid, &id, nullptr, nullptr, nullptr), VNOERROR);
        ASSERT_EQ(VSFNoteDelete(db, id, 0), VNOERROR);
    }

    VREPLSTATS replicate(uint16_t options = VREPL_RECEIVE | VREPL_SEND,
                         VSTATUS expected = VNOERROR) {
        VREPLSTATS stats;
        std::memset(&stats, 0xFF, sizeof stats);
        EXPECT_EQ(ReplicateWithServer(nullptr, test::kServerTwo, options, 0, nullptr, &stats),
                  expected);
        return stats;
    }

    static uint32_t copied(const VREPLSTATS &s) {
        return s.receivedAdded + s.receivedUpdated + s.receivedDeleted + s.sentAdded +
               s.sentUpdated + s.sentDeleted + s.receivedFailed + s.sentFailed;
    }

    VHANDLE here = VNULLHANDLE;
    VHANDLE there = VNULLHANDLE;
};

TEST_F(ReplicationTest, ChangesAndDeletionsTravelBothWaysOnce) {
    const UNID a = save(here, "made here");
    const UNID b = save(there, "made there");

    VREPLSTATS stats = replicate();
    EXPECT_EQ(stats.receivedAdded, 1u);
    EXPECT_EQ(stats.sentAdded, 1u);
    EXPECT_EQ(stats.databases, 1u);
    EXPECT_EQ(stats.lastError, 0u);
    EXPECT_GT(stats.receivedBytes, 0u);
    for (const UNID &unid : {a, b}) {
        EXPECT_NE(noteImage(here, unid), "<missing>");
        EXPECT_EQ(noteImage(here, unid), noteImage(there, unid));
    }
    EXPECT_EQ(copied(replicate()), 0u);  // nothing new

    // An update made there arrives here; a send-only run does not fetch it.
    save(there, "changed there", &a);
    EXPECT_EQ(copied(replicate(VREPL_SEND)), 0u);
    EXPECT_EQ(subjectOf(here, a), "made here");
    stats = replicate(VREPL_RECEIVE);
    EXPECT_EQ(stats.receivedUpdated, 1u);
    EXPECT_EQ(subjectOf(here, a), "changed there");
    EXPECT_EQ(noteImage(here, a), noteImage(there, a));

    // A deletion here removes the note there and leaves a stub for further replicas.
    remove(here, b);
    stats = replicate();
    EXPECT_EQ(stats.sentDeleted, 1u);
    EXPECT_EQ(subjectOf(there, b), "<missing>");
    VHANDLE table = VNULLHANDLE;
    TIMEDATE every{}, until{};
    TimeConstant(VTIME_CONST_WILDCARD, &every);
    ASSERT_EQ(VSFDbGetModifiedNoteTable(there, VNOTE_CLASS_ALL, every, &table, &until), VNOERROR);
    int stubs = 0;
    NOTEID id = 0;
    for (VBOOL more = IDScan(table, VTRUE, &id); more; more = IDScan(table, VFALSE, &id))
        stubs += (id & VNOTEID_DELETED) != 0;
    IDDestroyTable(table);
    EXPECT_EQ(stubs, 1);
    EXPECT_EQ(copied(replicate()), 0u);
    EXPECT_EQ(subjectOf(here, a), subjectOf(there, a));
}

TEST_F(ReplicationTest, TheNewerVersionWins) {
    const UNID a = save(here, "first");
    replicate();
    {
        // Two saves here against one there: the higher sequence number wins on both sides.
        save(here, "here 1", &a);
        save(here, "here 2", &a);
        save(there, "there 1", &a);
        replicate();
        EXPECT_EQ(subjectOf(here, a), "here 2");
        EXPECT_EQ(subjectOf(there, a), "here 2");
    }
    {
        // One save on each side: the later one wins.
        {
            test::ScopedEnv clock("VANTRA_CLOCK", "2090-01-01T10:00:00Z");
            save(there, "there, earlier", &a);
        }
        {
            test::ScopedEnv clock("VANTRA_CLOCK", "2090-01-01T11:00:00Z");
            save(here, "here, later", &a);
        }
        replicate();
        EXPECT_EQ(subjectOf(here, a), "here, later");
        EXPECT_EQ(noteImage(there, a), noteImage(here, a));
    }
    {
        // Saves of the same moment with the same sequence: both sides keep the same version.
        test::ScopedEnv clock("VANTRA_CLOCK", "2091-01-01T10:00:00Z");
        save(there, "tie B", &a);
        save(here, "tie A", &a);
        replicate();
        EXPECT_EQ(subjectOf(here, a), subjectOf(there, a));
        EXPECT_EQ(noteImage(there, a), noteImage(here, a));
        EXPECT_EQ(copied(replicate()), 0u);
    }
    {
        // A deletion made after a change on the other side wins over it.
        {
            test::ScopedEnv clock("VANTRA_CLOCK", "2092-01-01T10:00:00Z");
            save(there, "changed there", &a);
        }
        {
            test::ScopedEnv clock("VANTRA_CLOCK", "2092-01-01T11:00:00Z");
            remove(here, a);
        }
        replicate();
        EXPECT_EQ(subjectOf(here, a), "<missing>");
        EXPECT_EQ(subjectOf(there, a), "<missing>");
    }
}

TEST_F(ReplicationTest, AttachmentsTravelWithTheirNotes) {
    const std::string file = dir.file("report.bin");
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7);
    test::writeFile(file, bytes);

    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(here, &note), VNOERROR);
    ASSERT_EQ(VSFNoteAttachFile(note, "$FILE", 5, file.c_str(), "report.bin", VATTACH_COMPRESS),
              VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    OID oid{};
    VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
    VSFNoteClose(note);

    EXPECT_EQ(replicate().sentAdded, 1u);
    EXPECT_EQ(noteImage(there, oid.unid), noteImage(here, oid.unid));
    NOTEID id = 0;
    ASSERT_EQ(VSFDbGetNoteInfoByUNID(there, &oid.unid, &id, nullptr, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFNoteOpen(there, id, 0, &note), VNOERROR);
    VBLOCKID item{};
    ASSERT_EQ(VSFItemInfo(note, "$FILE", 5, &item, nullptr, nullptr, nullptr), VNOERROR);
    const std::string extracted = dir.file("extracted.bin");
    ASSERT_EQ(VSFNoteExtractFile(note, item, extracted.c_str(), nullptr), VNOERROR);
    VSFNoteClose(note);
    EXPECT_EQ(test::readFile(extracted), bytes);

    // Deleted there, the note's data goes here too; the stub keeps no attachment.
    ASSERT_EQ(VSFNoteDelete(there, id, 0), VNOERROR);
    EXPECT_EQ(replicate().receivedDeleted, 1u);
    EXPECT_EQ(subjectOf(here, oid.unid), "<missing>");
}

TEST_F(ReplicationTest, WhatIsNotReplicated) {
    // No direction, this server itself, unknown servers and ports.
    VREPLSTATS stats;
    EXPECT_EQ(ReplicateWithServer(nullptr, test::kServerTwo, 0, 0, nullptr, &stats),
              VERR_BAD_PARAM);
    for (const char *self : {static_cast<const char *>(nullptr), "", "server one/org"})
        EXPECT_EQ(ReplicateWithServer(nullptr, self, VREPL_RECEIVE, 0, nullptr, &stats),
                  VERR_NS_LOCAL_SERVER);
    EXPECT_EQ(ReplicateWithServer(nullptr, "Nowhere", VREPL_RECEIVE, 0, nullptr, &stats),
              VERR_DB_NO_SERVER);
    EXPECT_EQ(ReplicateWithServer("SPX", test::kServerTwo, VREPL_RECEIVE, 0, nullptr, &stats),
              VERR_NS_NO_PORT);

    // A database without a replica there: passed over when picked, an error when named.
    VSFDbClose(createOpen("alone.vsf"));
    stats = replicate();
    EXPECT_EQ(stats.databases, 1u);
    EXPECT_EQ(stats.databasesSkipped, 1u);
    const char *named[] = {"alone.vsf", "r.vsf"};
    EXPECT_EQ(ReplicateWithServer(nullptr, test::kServerTwo, VREPL_SEND, 2, named, &stats),
              VERR_DB_NO_REPLICA);
    EXPECT_EQ(stats.databasesFailed, 1u);
    EXPECT_EQ(stats.databases, 1u);  // the next one still went
    EXPECT_EQ(stats.lastError, VERR_DB_NO_REPLICA);

    // A replica that does not send deletions keeps them to itself.
    const UNID kept = save(here, "kept there");
    replicate();
    DBREPLICAINFO info{};
    ASSERT_EQ(VSFDbReplicaInfoGet(here, &info), VNOERROR);
    info.flags |= VDB_REPL_NO_DELETIONS;
    ASSERT_EQ(VSFDbReplicaInfoSet(here, &info), VNOERROR);
    remove(here, kept);
    EXPECT_EQ(replicate().sentDeleted, 0u);
    EXPECT_EQ(subjectOf(there, kept), "kept there");

    // Replication disabled on one side: nothing moves.
    save(here, "stays here");
    ASSERT_EQ(VSFDbReplicaInfoGet(there, &info), VNOERROR);
    info.flags |= VDB_REPL_DISABLE;
    ASSERT_EQ(VSFDbReplicaInfoSet(there, &info), VNOERROR);
    stats = replicate();
    EXPECT_EQ(copied(stats), 0u);
    EXPECT_EQ(stats.databasesSkipped, 2u);
}

TEST_F(ReplicationTest, CreateAndCopyMakesAReplicaThatReplicationCompletes) {
    const UNID doc = save(here, "a document");
    VHANDLE form = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(here, &form), VNOERROR);
    const uint16_t formClass = VNOTE_CLASS_FORM;
    VSFNoteSetInfo(form, VNOTE_INFO_CLASS, &formClass);
    VSFItemSetText(form, "$TITLE", "Memo", 0xFFFF);
    ASSERT_EQ(VSFNoteUpdate(form, 0), VNOERROR);
    OID formOid{};
    VSFNoteGetInfo(form, VNOTE_INFO_OID, &formOid);
    VSFNoteClose(form);
    ASSERT_EQ(VSFDbInfoSet(here, "Replicated"), VNOERROR);

    VHANDLE copy = VNULLHANDLE;
    ASSERT_EQ(VSFDbCreateAndCopy("r.vsf", onTwo("design.vsf").c_str(), VNOTE_CLASS_ALLNONDATA, 0,
                                 VDB_CREATECOPY_REPLICA, &copy),
              VNOERROR);
    DBREPLICAINFO mine{}, theirs{};
    VSFDbReplicaInfoGet(here, &mine);
    VSFDbReplicaInfoGet(copy, &theirs);
    EXPECT_EQ(std::memcmp(&mine.id, &theirs.id, sizeof mine.id), 0);
    char info[VDB_INFO_SIZE];
    VSFDbInfoGet(copy, info);
    EXPECT_STREQ(info, "Replicated");
    EXPECT_EQ(noteImage(copy, formOid.unid), noteImage(here, formOid.unid));
    EXPECT_EQ(subjectOf(copy, doc), "<missing>");
    VSFDbClose(copy);
    EXPECT_EQ(VERR(VSFDbCreateAndCopy("r.vsf", onTwo("design.vsf").c_str(), VNOTE_CLASS_ALL, 0, 0,
                                      &copy)),
              VERR_EXISTS);

    // Both files on server two are replicas of r.vsf: the first in path order is taken.
    ASSERT_EQ(VSFDbDelete(onTwo("r.vsf").c_str()), VERR_DB_IN_USE);
    VSFDbClose(there);
    there = VNULLHANDLE;
    ASSERT_EQ(VSFDbDelete(onTwo("r.vsf").c_str()), VNOERROR);
    VREPLSTATS stats = replicate(VREPL_SEND);
    EXPECT_EQ(stats.sentAdded, 1u);  // the document; the design note was there already
    copy = open(onTwo("design.vsf"));
    EXPECT_EQ(subjectOf(copy, doc), "a document");
    VSFDbClose(copy);
}

TEST_F(ReplicationTest, VtoolReplicatesTwoDatabases) {
    const UNID a = save(here, "made here");
    const UNID b = save(there, "made there");
    test::ProcessResult run =
        test::runVtool(ini, {"replicate", "r.vsf", std::string(test::kServerTwo) + "!!r.vsf"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("received: 1 added"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sent: 1 added"), std::string::npos) << run.out;
    EXPECT_EQ(subjectOf(there, a), "made here");
    EXPECT_EQ(subjectOf(here, b), "made there");

    run = test::runVtool(ini, {"replicate", "--server", "Server Two/Org"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("received: 0 added, 0 updated, 0 deleted"), std::string::npos)
        << run.out;

    VSFDbClose(createOpen("other.vsf"));
    run = test::runVtool(ini, {"replicate", "r.vsf", "other.vsf"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("not replicas"), std::string::npos) << run.err;
    EXPECT_EQ(test::runVtool(ini, {"replicate"}).exitCode, 2);
}

TEST_F(ReplicationTest, AReplicaGivesAndTakesOnlyWhatItsAclAllowsThisServer) {
    const UNID before = save(there, "on two before the ACL");
    // Server two's replica lets this server deposit documents but read none.
    VHANDLE acl = test::emptyAcl();
    ASSERT_EQ(ACLAddEntry(acl, "CN=Server One/O=Org", ACL_LEVEL_DEPOSITOR, nullptr, 0), VNOERROR);
    ASSERT_EQ(ACLAddEntry(acl, "CN=Admin/O=Org", ACL_LEVEL_MANAGER, nullptr, 0), VNOERROR);
    ASSERT_EQ(VSFDbStoreACL(there, acl, 0, 1), VNOERROR);
    OSMemFree(acl);
    const UNID mine = save(here, "from one");

    VREPLSTATS stats = replicate();
    EXPECT_EQ(stats.sentAdded, 1u);
    EXPECT_EQ(stats.receivedAdded, 0u);
    EXPECT_EQ(stats.receivedFailed + stats.sentFailed, 0u);
    EXPECT_EQ(subjectOf(here, before), "<missing>") << "a note this server may not read stays";
    // A deposited note cannot be changed by this server either.
    save(here, "changed on one", &mine);
    stats = replicate();
    EXPECT_EQ(copied(stats), 0u);
    EXPECT_EQ(stats.lastError, VNOERROR);
    EXPECT_EQ(subjectOf(there, mine), "<missing>") << "a Depositor learns nothing of documents";
}

// What an identity may not send is never recorded as sent: a run without access to the replica
// fails or reports the notes left behind, and a later run by an identity that may takes them.
TEST_F(ReplicationTest, NotesAnIdentityMayNotSendWaitForOneThatMay) {
    VHANDLE acl = test::emptyAcl();
    ASSERT_EQ(ACLAddEntry(acl, "CN=Server One/O=Org", ACL_LEVEL_MANAGER, nullptr, 0), VNOERROR);
    ASSERT_EQ(ACLAddEntry(acl, "CN=Ann/O=Org", ACL_LEVEL_READER, nullptr, 0), VNOERROR);
    ASSERT_EQ(VSFDbStoreACL(there, acl, 0, 1), VNOERROR);
    OSMemFree(acl);
    const UNID a = save(here, "first");

    // Bob has No Access to the replica: the run fails before anything is read.
    test::useIdentity("CN=Bob/O=Org");
    VREPLSTATS stats = replicate(VREPL_SEND, VERR_ACL_NO_ACCESS);
    EXPECT_EQ(stats.lastError, VERR_ACL_NO_ACCESS);
    // Ann may read the replica but store nothing there: the note is left behind, in vtool too.
    test::writeFile(dir.file("ann.ini"),
                    "Directory=data\nServerName=CN=Ann/O=Org\nServer.Server Two/Org=two\n");
    for (const char *full : {"", "--full"}) {
        std::vector<std::string> args{"replicate", "--send", "--server", "Server Two/Org"};
        if (*full != '\0') args.push_back(full);
        const test::ProcessResult run = test::runVtool(dir.file("ann.ini"), args);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find("not taken: 0 received, 1 sent"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was replicated"), std::string::npos) << run.err;
    }
    test::useIdentity("CN=Ann/O=Org");
    stats = replicate(VREPL_SEND);
    EXPECT_EQ(copied(stats), 0u);
    EXPECT_EQ(subjectOf(there, a), "<missing>");

    // The server that may store it takes it now, and a later change as well.
    test::useIdentity("CN=Server One/O=Org");
    stats = replicate(VREPL_SEND);
    EXPECT_EQ(stats.sentAdded, 1u);
    EXPECT_EQ(subjectOf(there, a), "first");
    const UNID b = save(here, "second");
    EXPECT_EQ(replicate(VREPL_SEND).sentAdded, 1u);
    EXPECT_EQ(subjectOf(there, b), "second");
}

// A replica that lost notes after they were taken is completed by a full replication only.
TEST_F(ReplicationTest, FullReplicationComparesEveryNote) {
    const UNID a = save(here, "kept");
    EXPECT_EQ(replicate(VREPL_SEND).sentAdded, 1u);
    store::DbFileRef file;
    ASSERT_EQ(store::findDatabaseFile(there, file), VNOERROR);
    ASSERT_EQ(store::writeTransaction(*file.get(), true,
                                      [](store::Connection &connection) {
                                          return connection.exec(
                                              "DELETE FROM notes WHERE note_class = 1");
                                      }),
              VNOERROR);
    EXPECT_EQ(copied(replicate(VREPL_SEND)), 0u);
    const test::ProcessResult run =
        test::runVtool(ini, {"replicate", "--send", "--full", "r.vsf", onTwo("r.vsf")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("sent: 1 added"), std::string::npos) << run.out;
    EXPECT_EQ(subjectOf(there, a), "kept");
}

// Notes this server may not read because of their Readers items stay where they are, and so does
// a damaged note; everything else travels.
TEST_F(ReplicationTest, NotesHiddenByReadersItemsOrDamagedStayBehind) {
    const UNID open = save(here, "for everyone");
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(here, &note), VNOERROR);
    ASSERT_EQ(test::appendText(note, "Subject", "for Ann only"), VNOERROR);
    ASSERT_EQ(test::appendText(note, "Owner", "CN=Ann/O=Org", VITEM_SUMMARY | VITEM_READERS),
              VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    OID hidden{};
    VSFNoteGetInfo(note, VNOTE_INFO_OID, &hidden);
    VSFNoteClose(note);
    const UNID damaged = save(here, "cut short");
    store::DbFileRef file;
    ASSERT_EQ(store::findDatabaseFile(here, file), VNOERROR);
    ASSERT_EQ(store::writeTransaction(*file.get(), true,
                                      [](store::Connection &connection) {
                                          return connection.exec(
                                              "UPDATE notes SET items = substr(items, 1, 12) "
                                              "WHERE note_id = (SELECT max(note_id) FROM notes)");
                                      }),
              VNOERROR);

    const VREPLSTATS stats = replicate(VREPL_SEND);
    EXPECT_EQ(stats.sentAdded, 1u);
    EXPECT_EQ(stats.lastError, VNOERROR);
    EXPECT_EQ(subjectOf(there, open), "for everyone");
    EXPECT_EQ(subjectOf(there, hidden.unid), "<missing>");
    EXPECT_EQ(subjectOf(there, damaged), "<missing>");
}

}  // namespace
}  // namespace vantra

namespace vantra {
namespace {

// The entries of a database's ACL (a database without one describes itself as the default entry
// with Manager access).
std::vector<test::AclRow> storedAclRows(VHANDLE db) {
    VHANDLE acl = VNULLHANDLE;
    EXPECT_EQ(VSFDbReadACL(db, &acl), VNOERROR);
    std::vector<test::AclRow> rows = test::aclRows(acl);
    OSMemFree(acl);
    return rows;
}

// Stores a list of these entries, changed at a later moment than any list stored before (the
// newer list wins by the time of its last change).
void storeAclOf(VHANDLE db, const std::vector<std::pair<const char *, uint16_t>> &entries) {
    static TIMEDATE lastStored{};
    TIMEDATE now{};
    do OSCurrentTIMEDATE(&now);
    while (TimeDateCompare(&now, &lastStored) <= 0);
    lastStored = now;
    VHANDLE acl = test::emptyAcl();
    for (const auto &[name, level] : entries)
        ASSERT_EQ(ACLAddEntry(acl, name, level, nullptr, 0), VNOERROR) << name;
    ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 1), VNOERROR);
    OSMemFree(acl);
}

// A document no Readers item restricts.
UNID saveOpenDocument(VHANDLE db, const std::string &subject) {
    VHANDLE note = VNULLHANDLE;
    EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    EXPECT_EQ(VSFItemSetText(note, "Subject", subject.c_str(), 0xFFFF), VNOERROR);
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    OID oid{};
    VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
    VSFNoteClose(note);
    return oid.unid;
}

// The ACL, kept beside the notes, travels with them where the destination's rules allow: into a
// replica stub (an empty database with the replica id and no ACL), which is filled under the
// list it received; back from the replica where it changed last; never to a replica this server
// does not manage or would no longer manage, while the notes still go.
TEST_F(ReplicationTest, TheAclTravelsWhereTheDestinationAllows) {
    const UNID doc = saveOpenDocument(here, "filled in");
    storeAclOf(here,
               {{"CN=Server One/O=Org", ACL_LEVEL_MANAGER}, {"CN=Ann/O=Org", ACL_LEVEL_READER}});
    const std::vector<test::AclRow> first = storedAclRows(here);
    ASSERT_EQ(first.size(), 2u);

    VSFDbClose(there);
    ASSERT_EQ(VSFDbDelete(onTwo("r.vsf").c_str()), VNOERROR);
    there = createOpen(onTwo("stub.vsf"));
    DBREPLICAINFO info{};
    ASSERT_EQ(VSFDbReplicaInfoGet(here, &info), VNOERROR);
    DBREPLICAINFO stubInfo{};
    ASSERT_EQ(VSFDbReplicaInfoGet(there, &stubInfo), VNOERROR);
    stubInfo.id = info.id;
    ASSERT_EQ(VSFDbReplicaInfoSet(there, &stubInfo), VNOERROR);

    VREPLSTATS stats = replicate();
    EXPECT_EQ(stats.sentAdded, 1u);
    EXPECT_EQ(stats.lastError, VNOERROR);
    EXPECT_EQ(subjectOf(there, doc), "filled in");
    EXPECT_EQ(storedAclRows(there), first) << "the stub took the list with the notes";
    EXPECT_EQ(copied(replicate()), 0u);
    EXPECT_EQ(storedAclRows(there), first);
    EXPECT_EQ(storedAclRows(here), first) << "a list carried once does not come back";

    // Changed later on server two: it comes back here.
    storeAclOf(there,
               {{"CN=Server One/O=Org", ACL_LEVEL_MANAGER}, {"CN=Bob/O=Org", ACL_LEVEL_EDITOR}});
    const std::vector<test::AclRow> second = storedAclRows(there);
    replicate();
    EXPECT_EQ(storedAclRows(here), second);

    // A newer list that would leave this server less than Manager here stays there (where it was
    // stored); the notes still go.
    storeAclOf(there,
               {{"CN=Server One/O=Org", ACL_LEVEL_EDITOR}, {"CN=Admin/O=Org", ACL_LEVEL_MANAGER}});
    const std::vector<test::AclRow> demoting = storedAclRows(there);
    const UNID later = saveOpenDocument(here, "still goes");
    stats = replicate();
    EXPECT_EQ(stats.sentAdded, 1u);
    EXPECT_EQ(stats.lastError, VNOERROR);
    EXPECT_EQ(storedAclRows(here), second);
    EXPECT_EQ(subjectOf(there, later), "still goes");

    // Where this server is no Manager, no list is taken, however new.
    storeAclOf(here,
               {{"CN=Server One/O=Org", ACL_LEVEL_MANAGER}, {"CN=Ann/O=Org", ACL_LEVEL_AUTHOR}});
    const std::vector<test::AclRow> latest = storedAclRows(here);
    replicate();
    EXPECT_EQ(storedAclRows(there), demoting);
    EXPECT_EQ(storedAclRows(here), latest);
}

}  // namespace
}  // namespace vantra
