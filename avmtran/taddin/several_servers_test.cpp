// Several servers on one machine, end to end: each server its own server host with the
// transaction manager and the replicator, its own data directory, settings and ID; the databases
// they share are replicas; requests move between the servers by the replicator alone. The tests
// tell the replicator when to run, so each step is seen on the documents before the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avzapi.h"
#include "testsupport/transactions/admin_fixture.h"
#include "testsupport/transactions/review_fixture.h"
#include "testsupport/transactions/server_group.h"
#include "testsupport/transactions/task_processes.h"
#include "testsupport/transactions/trans_database.h"
#include "testsupport/transactions/trans_fixtures.h"

namespace {

using archivon_test::groupNote;
using archivon_test::GroupNote;
using archivon_test::groupWait;
using archivon_test::ServerGroup;

const char *const kKeepOutcomes =
    "AVMTransDB=trans.vsf\nAVMTransPollingInterval=1\nAVMTransSaveOnSuccess=Yes\n";
const char *const kDeleteOutcomes =
    "AVMTransDB=trans.vsf\nAVMTransPollingInterval=1\nAVMTransSaveOnSuccess=No\n";

const std::string kSrv1 = ServerGroup::name(0);
const std::string kSrv2 = ServerGroup::name(1);

// The ACL entries of a shared database: every server of the group a Manager, Alice a Manager,
// everyone else a Reader.
std::vector<std::pair<std::string, uint16_t>> sharedAcl(std::size_t servers) {
    std::vector<std::pair<std::string, uint16_t>> entries = {{"-Default-", 2},
                                                             {archivon_test::kTestUserAlice, 6}};
    for (std::size_t i = 0; i < servers; ++i) entries.emplace_back(ServerGroup::name(i), 6);
    return entries;
}

class SeveralServers : public ::testing::Test {
  protected:
    // The group of `count` servers; on the first server, in one platform session: the
    // transaction database every server shares, what `fixture` makes, and the replicas of
    // `shared` on the other servers. Then every host is started.
    template <class Fixture>
    void setUpGroup(std::size_t count, const char *settings, const std::vector<std::string> &shared,
                    Fixture &&fixture) {
        group = std::make_unique<ServerGroup>(count, settings);
        {
            archivon_test::PlatformSession platform(group->server(0), nullptr);
            ASSERT_TRUE(platform.started());
            {
                archivon_test::LibrarySession library;
                ASSERT_TRUE(library.started());
                ASSERT_EQ(archivon_test::createTransDatabase("trans.vsf"), 0);
                ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
                std::vector<std::pair<std::string, uint16_t>> acl = sharedAcl(count);
                acl[0].second = 4;  // anyone may write a request
                archivon_test::storeAcl(trans, acl);
                ZKDatabaseClose(trans, 0);
                fixture();
            }
            for (std::size_t i = 1; i < count; ++i) {
                group->makeReplica("trans.vsf", i);
                for (const std::string &file : shared) group->makeReplica(file, i);
            }
        }
        group->startAll();
    }

    GroupNote note(std::size_t server, const std::string &db, const std::string &unid) const {
        return groupNote(group->readerIni(server), db, unid);
    }
    GroupNote request(std::size_t server, const std::string &unid) const {
        return note(server, "trans.vsf", unid);
    }
    // Waits until the request on `server` has `item` = `value`.
    bool requestReaches(std::size_t server, const std::string &unid, const std::string &item,
                        const std::string &value) const {
        return groupWait([&] { return request(server, unid).text(item) == value; });
    }
    std::string log(std::size_t server) const {
        return archivon_test::readFile(group->server(server).dataFile("vserver.log"));
    }

    std::unique_ptr<ServerGroup> group;
};

// A number item of a fixture document.
archivon_test::FixtureItem reviewStateNumber(double value) {
    archivon_test::FixtureItem item;
    item.name = "State";
    item.kind = archivon_test::FixtureItem::Kind::Number;
    item.number = value;
    return item;
}

// A review drafts database and its library on the first server, master Srv1, with one draft
// under parallel review by Alice and Bob and, unless `withStatus` is false, its status document.
struct ReviewCabinet {
    std::string draftReplica;
    std::string draftUnid;
    std::string statusUnid;
};
ReviewCabinet makeReviewCabinet(std::size_t servers, const std::vector<std::string> &docIds,
                                bool withStatus, std::vector<std::string> *drafts = nullptr) {
    std::vector<std::string> others;
    for (std::size_t i = 1; i < servers; ++i) others.push_back(ServerGroup::name(i));
    archivon_test::ReviewDatabases dbs =
        archivon_test::createReviewDatabases("drafts.vsf", "library.vsf", kSrv1, others);
    ReviewCabinet made;
    made.draftReplica = dbs.draftReplicaId;
    for (const std::string &docId : docIds) {
        const uint32_t draft = archivon_test::createFixtureDocument(
            dbs.draftDb,
            {archivon_test::textItem("Form", "Draft"), archivon_test::textItem("DocID", docId),
             archivon_test::textItem("LCSTATE", "3"), archivon_test::textItem("Version", "1"),
             archivon_test::textItem("Title", "Plan"), archivon_test::textItem("RvwRouting", "2"),
             archivon_test::textItem("RvwOriginator", "CN=Olga/O=Test"),
             archivon_test::listItem(
                 "RvwCurrent", {archivon_test::kTestUserAlice, archivon_test::kTestUserBob})});
        made.draftUnid = archivon_test::unidText(dbs.draftDb, draft);
        if (drafts != nullptr) drafts->push_back(made.draftUnid);
        if (withStatus) {
            const uint32_t status = archivon_test::createFixtureDocument(
                dbs.libraryDb,
                {archivon_test::textItem("Form", "StatusDoc"),
                 archivon_test::textItem("DocID", docId), reviewStateNumber(3),
                 archivon_test::listItem(
                     "CurrentUser", {archivon_test::kTestUserAlice, archivon_test::kTestUserBob}),
                 archivon_test::timeItem("LastModDate", archivon_test::nowPlus(-3600))});
            made.statusUnid = archivon_test::unidText(dbs.libraryDb, status);
        }
    }
    dbs.close();
    return made;
}

std::vector<std::string> completeReviewItems(const ReviewCabinet &cabinet,
                                             const std::string &draftUnid,
                                             const std::string &statusServer) {
    return {"Reviewer=text:" + std::string(archivon_test::kTestUserAlice),
            "DraftUnid=text:" + draftUnid, "StatusDocCreationServer=text:" + statusServer,
            "ReplicaID=text:" + cabinet.draftReplica, "RequestDate=time:now"};
}

// S1. A review completed on Srv2, whose draft's master is Srv1: Srv2 forwards the request; the
// replicator takes it to Srv1, which carries it out; the next run brings the outcome and the
// changed draft back. The activity log names the reviewer, not a server.
TEST_F(SeveralServers, ARequestIsForwardedToTheMasterAndItsOutcomeComesBack) {
    ReviewCabinet cabinet;
    setUpGroup(2, kKeepOutcomes, {"drafts.vsf", "library.vsf"},
               [&] { cabinet = makeReviewCabinet(2, {"D1"}, true); });

    const std::string id = group->userRequest(
        1, "alice.id", "CompleteReview", 1, completeReviewItems(cabinet, cabinet.draftUnid, kSrv1));
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(requestReaches(1, id, "IntendedServer", kSrv1)) << request(1, id).json;
    const GroupNote forwarded = request(1, id);
    EXPECT_EQ(forwarded.text("IsForwarded"), "1");
    EXPECT_EQ(forwarded.text("LastUpdatedBy"), archivon_test::kTestUserAlice);
    EXPECT_EQ(forwarded.text("Status"), "Pending");

    ASSERT_TRUE(group->replicate(1));
    ASSERT_TRUE(requestReaches(0, id, "Status", "Success")) << request(0, id).json;
    ASSERT_TRUE(group->replicate(0));
    const GroupNote outcome = request(1, id);
    EXPECT_EQ(outcome.text("Status"), "Success");
    EXPECT_FALSE(outcome.text("TimeProcessed").empty());

    const GroupNote draft = note(1, "drafts.vsf", cabinet.draftUnid);
    EXPECT_EQ(draft.value("RvwCurrent"), "[\"" + std::string(archivon_test::kTestUserBob) + "\"]");
    const std::string activity = draft.value("ActivityLog1");
    EXPECT_NE(activity.find("Review completed by Alice/Test"), std::string::npos) << activity;
    EXPECT_EQ(activity.find("Srv"), std::string::npos) << activity;
    EXPECT_EQ(note(1, "library.vsf", cabinet.statusUnid).value("CurrentUser"),
              "[\"" + std::string(archivon_test::kTestUserBob) + "\"]");
}

// S2 and S3. A review on Srv1, whose library lacks the draft's status document (it was made on
// Srv2): Srv1 writes one signed follow-up for Srv2; the replicator takes it there, and Srv2
// updates its status document, unless that changed after the request (then nothing changes and
// the follow-up still succeeds).
TEST_F(SeveralServers, AFollowUpGoesToTheStatusDocumentsServerAndAStaleOneChangesNothing) {
    ReviewCabinet cabinet;
    std::vector<std::string> drafts;
    setUpGroup(2, kKeepOutcomes, {"drafts.vsf", "library.vsf"}, [&] {
        cabinet = makeReviewCabinet(2, {"D2", "D3"}, false, &drafts);
    });

    // The status documents exist on Srv2 only: made there after the replicator's first run.
    std::vector<std::string> statuses;
    for (const char *docId : {"D2", "D3"}) {
        const bool stale = std::string(docId) == "D3";
        const archivon_test::ProcessResult made = archivon_test::runVtoolFor(
            group->server(1),
            {"doc", "put", "library.vsf", "Form=text:StatusDoc", std::string("DocID=text:") + docId,
             "State=number:3",
             "CurrentUser=textlist:" + std::string(archivon_test::kTestUserAlice) + "," +
                 archivon_test::kTestUserBob,
             std::string("LastModDate=time:") +
                 (stale ? "2099-01-01T00:00:00Z" : "2001-01-01T00:00:00Z")});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        statuses.push_back(made.out.substr(made.out.find(' ') + 1, 32));
    }
    std::vector<std::string> ids;
    for (const std::string &draft : drafts) {
        ids.push_back(group->userRequest(0, "alice.id", "CompleteReview", 0,
                                         completeReviewItems(cabinet, draft, kSrv2)));
    }
    for (const std::string &id : ids)
        ASSERT_TRUE(requestReaches(0, id, "Status", "Success")) << request(0, id).json;
    const std::vector<std::string> followUps = archivon_test::groupNotesWith(
        group->readerIni(0), "trans.vsf", "TransType", "UpdateStatusDoc");
    ASSERT_EQ(followUps.size(), 2u);
    for (const std::string &id : followUps) {
        const GroupNote followUp = request(0, id);
        EXPECT_EQ(followUp.text("IntendedServer"), kSrv2);
        EXPECT_EQ(followUp.text("Status"), "Pending");
        EXPECT_EQ(followUp.text("UpdateType"), "Review");
    }

    ASSERT_TRUE(group->replicate(0));
    for (const std::string &id : followUps)
        ASSERT_TRUE(requestReaches(1, id, "Status", "Success")) << request(1, id).json;
    EXPECT_EQ(note(1, "library.vsf", statuses[0]).value("CurrentUser"),
              "[\"" + std::string(archivon_test::kTestUserBob) + "\"]");
    EXPECT_EQ(note(1, "library.vsf", statuses[1]).value("CurrentUser"),
              "[\"" + std::string(archivon_test::kTestUserAlice) + "\",\"" +
                  archivon_test::kTestUserBob + "\"]")
        << "changed after the request: left alone";
}

// S4. A replica request on Srv2 for a database of Srv1 makes an empty stub there; the replicator
// fills it, its ACL included; a second request for the same replica id fails with message 84.
TEST_F(SeveralServers, AReplicaStubIsFilledByTheReplicator) {
    std::string archive;
    setUpGroup(2, kKeepOutcomes, {}, [&] {
        ZKHANDLE db = archivon_test::createDatabase("archive.vsf");
        archivon_test::createDocument(db, {{"Subject", "first"}});
        archivon_test::createDocument(db, {{"Subject", "second"}});
        archivon_test::storeAcl(db, sharedAcl(2));
        archive = archivon_test::replicaIdOf(db);
        ZKDatabaseClose(db, 0);
    });

    const std::vector<std::string> items = {"TargetDatabase=text:archive.vsf",
                                            "StringReplicaID=textlist:" + archive};
    const std::string first = group->userRequest(1, "alice.id", "CreateReplica", 1, items);
    ASSERT_TRUE(requestReaches(1, first, "Status", "Success")) << request(1, first).json;
    ASSERT_TRUE(group->replicate(1));
    for (const char *subject : {"first", "second"})
        EXPECT_EQ(
            archivon_test::groupNotesWith(group->readerIni(1), "archive.vsf", "Subject", subject)
                .size(),
            1u)
            << subject;
    const archivon_test::ProcessResult aclThere =
        archivon_test::groupVtool(group->readerIni(1), {"acl", "show", "archive.vsf"});
    const archivon_test::ProcessResult aclHere =
        archivon_test::groupVtool(group->readerIni(0), {"acl", "show", "archive.vsf"});
    EXPECT_EQ(aclThere.out, aclHere.out);
    EXPECT_NE(aclThere.out.find("Srv2"), std::string::npos) << aclThere.out;

    const std::string second = group->userRequest(1, "alice.id", "CreateReplica", 1, items);
    ASSERT_TRUE(requestReaches(1, second, "Status", "Failed")) << request(1, second).json;
    EXPECT_NE(request(1, second).text("ErrorMessage").find("already exists on the target server"),
              std::string::npos);
}

// A file cabinet (binder database and one document database) on the first server whose server
// profiles say `masters` (server name and IsMaster each).
struct FileCabinet {
    std::string binderReplica;
    std::string cabinetReplica;
    std::string binderProfileUnid;  // the binder database's global profile
};
FileCabinet makeFileCabinet(std::size_t servers,
                            const std::vector<std::pair<std::string, std::string>> &profiles) {
    FileCabinet made;
    ZKHANDLE cabinet = archivon_test::createAdminDatabase("cabinet.vsf");
    ZKHANDLE binders = archivon_test::createAdminDatabase("binders.vsf");
    made.cabinetReplica = archivon_test::replicaIdOf(cabinet);
    made.binderReplica = archivon_test::replicaIdOf(binders);
    archivon_test::addGlobalProfile(cabinet, {});
    const uint32_t profile = archivon_test::addGlobalProfile(binders, {made.cabinetReplica});
    made.binderProfileUnid = archivon_test::unidText(binders, profile);
    for (ZKHANDLE db : {cabinet, binders}) {
        for (const auto &[server, isMaster] : profiles)
            archivon_test::addServerProfile(db, server, isMaster, {"cabinet.vsf"});
        archivon_test::storeAcl(db, sharedAcl(servers));
        ZKDatabaseClose(db, 0);
    }
    return made;
}

std::vector<std::string> updateFileCabinetItems(const FileCabinet &cabinet) {
    return {"BinderDBReplicaID=text:" + cabinet.binderReplica,
            "AllowableDocTypeList=textlist:Memo,Plan",
            "AllowableBinderTypeList=textlist:Project",
            "FCDefaultBinderAccess=text:Author",
            "FCDefaultDocAccess=text:Author",
            "FCAuthors=textlist:Alice/Test",
            "FCReaders=textlist:*",
            "FCManagers=textlist:Alice/Test",
            "UseMultipleDbs=text:1",
            "UseBinderThreshold=text:0",
            "BinderThreshold=number:0",
            "UseDocThreshold=text:0",
            "DocThreshold=number:0",
            "UseSizeThreshold=text:0",
            "SizeThreshold=number:0",
            "DefaultDocType=text:Memo",
            "DefaultBinderType=text:Project"};
}

// S5. With outcomes not kept, a request forwarded from Srv2 runs once on the master Srv1, which
// deletes it; its deletion stub travels back, so the pending copy on Srv2 never comes back to
// run again, however often the servers replicate and the task passes.
TEST_F(SeveralServers, DeletionStubsKeepAProcessedRequestFromRunningAgain) {
    FileCabinet cabinet;
    setUpGroup(2, kDeleteOutcomes, {"binders.vsf", "cabinet.vsf"}, [&] {
        cabinet = makeFileCabinet(2, {{kSrv1, "1"}, {kSrv2, "0"}});
    });

    const std::string id =
        group->userRequest(1, "alice.id", "UpdateFileCabinet", 1, updateFileCabinetItems(cabinet));
    ASSERT_TRUE(requestReaches(1, id, "IntendedServer", kSrv1)) << request(1, id).json;
    ASSERT_TRUE(group->replicate(1));
    ASSERT_TRUE(groupWait([&] {
        return note(0, "binders.vsf", cabinet.binderProfileUnid).value("FCAuthors") ==
               "[\"Alice/Test\"]";
    }));
    ASSERT_TRUE(groupWait([&] { return !request(0, id).found; })) << "carried out and deleted";

    // Changed by hand afterwards: a second run of the request would undo it.
    const archivon_test::ProcessResult changed = archivon_test::runVtoolFor(
        group->server(0), {"doc", "put", "binders.vsf", "--note", cabinet.binderProfileUnid,
                           "FCAuthors=textlist:Bob/Test"});
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    ASSERT_TRUE(group->replicate(0));
    EXPECT_FALSE(request(1, id).found) << "the deletion stub reached the forwarding server";
    ASSERT_TRUE(group->replicate(1));
    ASSERT_TRUE(group->replicate(0));
    // A later request on the master, carried out (and deleted) after any earlier one.
    const std::string later = group->userRequest(0, "alice.id", "DeleteReplica", 0,
                                                 {"DeleteDatabaseList=textlist:0123456789ABCDEF"});
    ASSERT_TRUE(groupWait([&] { return !request(0, later).found; }));
    EXPECT_FALSE(request(0, id).found);
    EXPECT_FALSE(request(1, id).found);
    EXPECT_EQ(note(0, "binders.vsf", cabinet.binderProfileUnid).value("FCAuthors"),
              "[\"Bob/Test\"]");
}

std::vector<std::string> deleteServerProfileItems(const FileCabinet &cabinet,
                                                  const std::string &server) {
    return {"ReplicaID=text:" + cabinet.binderReplica, "Server=text:" + server};
}

// The server profiles of `server` in a database, by their Server item.
std::size_t groupProfilesOf(const std::string &readerIni, const std::string &db,
                            const std::string &server) {
    return archivon_test::groupNotesWith(readerIni, db, "Server", server).size();
}

// S6. A server profile made on Srv1 makes Srv2 the master; once the replicator has taken it to
// Srv2, a profile deletion saved on Srv1 is forwarded to Srv2, which carries it out.
TEST_F(SeveralServers, ServerProfilesSteerForwarding) {
    FileCabinet cabinet;
    const std::string kSrv3 = ServerGroup::name(2);
    setUpGroup(2, kKeepOutcomes, {"binders.vsf", "cabinet.vsf"}, [&] {
        cabinet = makeFileCabinet(2, {{kSrv1, "0"}, {kSrv3, "0"}});
    });

    const std::string made = group->userRequest(
        0, "alice.id", "CreateServerProfile", 0,
        {"ReplicaID=text:" + cabinet.binderReplica, "Server=text:" + kSrv2,
         "HomeServer=text:" + kSrv2, "HomeLibraryPath=text:library.vsf", "IsMaster=text:1",
         "CurrDocDBPath=text:cabinet.vsf", "ListOfDocReplicas=textlist:" + cabinet.cabinetReplica,
         "DefaultDocDB=text:cabinet.vsf", "BinderDbPath=text:binders.vsf", "SaveOptions=text:1",
         "PreventCheckouts=text:0", "MailWhenComplete=text:0", "CheckoutOption=text:1",
         "ListOfDocDBs=textlist:cabinet.vsf"});
    ASSERT_TRUE(requestReaches(0, made, "Status", "Success")) << request(0, made).json;
    ASSERT_TRUE(group->replicate(0));
    EXPECT_EQ(groupProfilesOf(group->readerIni(1), "binders.vsf", kSrv2), 1u);

    const std::string removal = group->userRequest(0, "alice.id", "DeleteServerProfile", 0,
                                                   deleteServerProfileItems(cabinet, kSrv3));
    ASSERT_TRUE(requestReaches(0, removal, "IntendedServer", kSrv2)) << request(0, removal).json;
    EXPECT_EQ(groupProfilesOf(group->readerIni(0), "binders.vsf", kSrv3), 1u) << "not deleted here";
    ASSERT_TRUE(group->replicate(0));
    ASSERT_TRUE(requestReaches(1, removal, "Status", "Success")) << request(1, removal).json;
    EXPECT_EQ(groupProfilesOf(group->readerIni(1), "binders.vsf", kSrv3), 0u);
    EXPECT_EQ(groupProfilesOf(group->readerIni(1), "cabinet.vsf", kSrv3), 0u);
    ASSERT_TRUE(group->replicate(1));
    EXPECT_EQ(request(0, removal).text("Status"), "Success");
    EXPECT_EQ(groupProfilesOf(group->readerIni(0), "binders.vsf", kSrv3), 0u);
}

// While two servers disagree about the master (each one's profiles changed and not yet
// replicated), a request moves between them with every exchange of the transaction database;
// once the replicator has taken the profiles across, they agree and it runs once.
TEST_F(SeveralServers, ARequestBouncesUntilTheProfilesAgreeThenRunsOnce) {
#if defined(__s390x__)
    // Under emulation every step is many times slower; nothing here depends on the byte order.
    GTEST_SKIP() << "left to the native build";
#endif
    FileCabinet cabinet;
    setUpGroup(2, kKeepOutcomes, {"binders.vsf", "cabinet.vsf"}, [&] {
        cabinet = makeFileCabinet(2, {{kSrv1, "1"}, {kSrv2, "0"}});
    });

    // Srv1 now takes Srv2 for the master; Srv2 still takes Srv1.
    for (const std::string &server : {kSrv1, kSrv2}) {
        for (const char *db : {"binders.vsf", "cabinet.vsf"}) {
            const std::vector<std::string> profile =
                archivon_test::groupNotesWith(group->readerIni(0), db, "Server", server);
            ASSERT_EQ(profile.size(), 1u);
            const archivon_test::ProcessResult changed = archivon_test::runVtoolFor(
                group->server(0), {"doc", "put", db, "--note", profile[0],
                                   std::string("IsMaster=text:") + (server == kSrv2 ? "1" : "0")});
            ASSERT_EQ(changed.exitCode, 0) << changed.err;
        }
    }
    const std::string id = group->userRequest(0, "alice.id", "DeleteServerProfile", 0,
                                              deleteServerProfileItems(cabinet, "CN=Srv9/O=Test"));
    // Only the transaction database travels: the request goes back and forth.
    const std::string transOnTwo = kSrv2 + "!!trans.vsf";
    for (int exchange = 0; exchange < 2; ++exchange) {
        ASSERT_TRUE(requestReaches(0, id, "IntendedServer", kSrv2)) << request(0, id).json;
        archivon_test::runVtoolFor(group->server(0), {"replicate", "trans.vsf", transOnTwo});
        ASSERT_TRUE(requestReaches(1, id, "IntendedServer", kSrv1)) << request(1, id).json;
        archivon_test::runVtoolFor(group->server(0), {"replicate", "trans.vsf", transOnTwo});
    }
    EXPECT_EQ(request(0, id).text("Status"), "Pending");

    // The replicator takes everything across: both now take Srv2 for the master.
    ASSERT_TRUE(requestReaches(0, id, "IntendedServer", kSrv2));
    ASSERT_TRUE(group->replicate(0));
    ASSERT_TRUE(requestReaches(1, id, "Status", "Success")) << request(1, id).json;
    ASSERT_TRUE(group->replicate(1));
    const GroupNote done = request(0, id);
    EXPECT_EQ(done.text("Status"), "Success");
    EXPECT_EQ(done.text("IntendedServer"), kSrv2);
    EXPECT_EQ(done.text("ErrorMessage"), "");
    EXPECT_NE(log(0).find("vreplica: " + kSrv2 + ": received"), std::string::npos) << log(0);
}

}  // namespace
