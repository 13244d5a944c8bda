// The activity-log transaction: entries appended under the binder's lock, a binder locked by
// someone else left alone, forwarding to the binder's master, the rights check, and a failure
// after the lock was taken that still leaves the binder unlocked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "avutil/message_table.h"
#include "taddin/task_fixture.h"
#include "testsupport/transactions/followup_fixtures.h"
#include "zkdatabase.h"

namespace {

using archivon_test::TextItems;
using archivon_test::TextLists;

const std::string kLogServer = archivon_test::kTestServerName;

class ActivityLogTransTest : public avmtran_test::TaskTest {
  protected:
    void SetUp() override {
        start("AVMTransSaveOnSuccess=Yes\n");
        startTask();
        names = archivon_test::openDatabase("names.vsf");
        archivon_test::addServersLookup(names);
        trans = archivon_test::openDatabase("trans.vsf");
        // Alice is named in the list given to both binder databases and Bob is not. The refusal of
        // Bob's request with message 37 rests on that difference.
        binders = archivon_test::createBinderDatabase("binders.vsf", "B1", kLogServer,
                                                      {archivon_test::kTestUserAlice});
        // The master named here is another server, which is what makes a request for binder R1 go
        // elsewhere instead of being carried out.
        remote = archivon_test::createBinderDatabase("remote.vsf", "R1", "CN=SrvA/O=Test",
                                                     {archivon_test::kTestUserAlice});
    }
    void TearDown() override {
        for (ZKHANDLE db : {names, trans, binders.database, remote.database}) {
            // A handle still 0 is passed over, so that a SetUp that stopped halfway can still be
            // torn down. The databases are closed before the base class ends the task.
            if (db != 0) ZKDatabaseClose(db, 0);
        }
        TaskTest::TearDown();
    }

    // Adds a binder to the database whose master is this server. The extra items follow the form
    // and the ID, so a test can start from a binder that is already locked or already has its
    // entries.
    uint32_t binder(const std::string &id, const TextItems &items = {}) {
        TextItems all = {{"Form", "Binder"}, {"BinderID", id}};
        all.insert(all.end(), items.begin(), items.end());
        return archivon_test::createDocument(binders.database, all);
    }

    // Entries is left out because it is a text list and is passed separately. IntendedServer is
    // this server even for a binder mastered elsewhere: the request must first be picked up here
    // before it can be forwarded.
    static TextItems logItems(const std::string &replicaId, const std::string &binderId) {
        return {{"IntendedServer", kLogServer},
                {"TransType", "LogActivity"},
                {"TargetReplicaId", replicaId},
                {"ObjectType", "Binder"},
                {"ID", binderId}};
    }

    std::string binderItem(uint32_t noteId, const char *item) const {
        return archivon_test::itemText(binders.database, noteId, item);
    }
    std::string request(uint32_t noteId, const char *item) const {
        return archivon_test::itemText(trans, noteId, item);
    }
    // Both items must be gone, because either one alone counts as a lock, as binders B2 and B3
    // show below.
    bool unlocked(ZKHANDLE db, uint32_t noteId) const {
        return archivon_test::itemText(db, noteId, "CheckOutUser") == "<none>" &&
               archivon_test::itemText(db, noteId, "CheckOutDateTime") == "<none>";
    }

    ZKHANDLE names = 0, trans = 0;
    archivon_test::BinderDatabase binders, remote;
};

TEST_F(ActivityLogTransTest, AppendsEveryEntryUnderTheLockAndUnlocksAfter) {
    const uint32_t byAlice = archivon_test::userSignedRequest(
        server_, "alice.id", "trans.vsf", logItems(binders.replicaId, "B1"),
        {{"Entries", {"Opened by Alice", "Renamed"}}});
    // The ID is in lower case here, so the binder must be found whatever the case. Its entry can
    // go in only if the request before it, handled in the same pass, has released the lock.
    const uint32_t bySelf = archivon_test::serverSignedRequest(
        trans, logItems(binders.replicaId, "b1"), {{"Entries", {"Archived"}}});
    ASSERT_EQ(task_->AddInMainLoop(), 0u);

    EXPECT_EQ(request(byAlice, "Status"), "Success");
    EXPECT_EQ(request(bySelf, "Status"), "Success");
    const std::vector<std::string> lines =
        archivon_test::textListItem(binders.database, binders.binder, "ActivityLog1");
    ASSERT_EQ(lines.size(), 3u);
    const char *entries[] = {":  Opened by Alice", ":  Renamed", ":  Archived"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The text before each entry varies, so only its length is tested. For ":  Renamed", which
        // has 10 characters, the whole line must have at least 21.
        EXPECT_GT(lines[i].size(), std::string(entries[i]).size() + 10) << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - std::string(entries[i]).size()), entries[i]);
    }
    EXPECT_EQ(binderItem(binders.binder, "CurrActivityLog"), "1");
    EXPECT_TRUE(unlocked(binders.database, binders.binder));
}

// What one request must show after the pass. The cases are matched by position with the array of
// requests, so both must be kept in the same order.
struct UnaddedEntriesCase {
    const char *what;
    const char *status;
    int message;  // the text ErrorMessage holds; 0: not checked
};

// Whatever stops a request, the binder is left as it was: a lock someone else holds stays (and
// AllowRetry "YES" brings the request round again), and a failure after this transaction locked
// the binder removes its own lock.
TEST_F(ActivityLogTransTest, LeavesTheBinderAsItWasWhenItCannotAddTheEntries) {
    // B2 has a user but no time, and B3 a time but no user, so the two together prove that either
    // item is enough to lock.
    const uint32_t byBob = binder("B2", {{"CheckOutUser", archivon_test::kTestUserBob}});
    const uint32_t timeOnly = binder("B3");
    archivon_test::putCurrentTime(binders.database, timeOnly, "CheckOutDateTime");
    const uint32_t tooLong = binder("B4");
    const uint32_t bobsRequest = binder("B5");
    const uint32_t forwarded = remote.binder;
    const TextLists entry = {{"Entries", {"Opened"}}};

    TextItems retried = logItems(binders.replicaId, "B2");
    // B3's request lacks this item, so the same message 76 leaves it "Failed" where B2's ends as
    // "FailedRetry".
    retried.emplace_back("AllowRetry", "YES");
    // B4's list puts a good entry before the 600-character one. The failure thus comes with "fine"
    // already accepted, and the missing ActivityLog1 checked below shows that no part of the list
    // is saved.
    const uint32_t requests[] = {
        archivon_test::serverSignedRequest(trans, retried, entry),
        archivon_test::serverSignedRequest(trans, logItems(binders.replicaId, "B3"), entry),
        archivon_test::serverSignedRequest(trans, logItems(binders.replicaId, "B4"),
                                           {{"Entries", {"fine", std::string(600, 'x')}}}),
        archivon_test::userSignedRequest(server_, "bob.id", "trans.vsf",
                                         logItems(binders.replicaId, "B5"), entry),
        archivon_test::serverSignedRequest(trans, logItems(binders.replicaId, "B9"), entry),
        archivon_test::userSignedRequest(server_, "alice.id", "trans.vsf",
                                         logItems(remote.replicaId, "R1"), entry),
    };
    const UnaddedEntriesCase cases[] = {
        {"locked by Bob, retried", "FailedRetry", 76},
        {"CheckOutDateTime alone locks", "Failed", 76},
        {"an entry too long after the lock", "Failed", 0},
        {"Bob may only read the binders", "Failed", 37},
        {"no such binder", "Failed", 72},
        {"forwarded to the master", "Pending", 0},
    };
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(request(requests[i], "Status"), cases[i].status);
        if (cases[i].message != 0) {
            EXPECT_EQ(request(requests[i], "ErrorMessage"), MessageText(cases[i].message));
        }
    }
    EXPECT_EQ(binderItem(byBob, "CheckOutUser"), archivon_test::kTestUserBob);
    // The refused request must not add its own name to a binder locked by time alone.
    EXPECT_EQ(binderItem(timeOnly, "CheckOutUser"), "<none>");
    EXPECT_NE(binderItem(timeOnly, "CheckOutDateTime"), "<none>");
    for (uint32_t untouched : {tooLong, bobsRequest})
        EXPECT_TRUE(unlocked(binders.database, untouched));
    EXPECT_TRUE(unlocked(remote.database, forwarded));
    for (uint32_t id : {byBob, timeOnly, tooLong, bobsRequest}) {
        EXPECT_EQ(binderItem(id, "ActivityLog1"), "<none>");
    }
    EXPECT_EQ(archivon_test::itemText(remote.database, forwarded, "ActivityLog1"), "<none>");
    // Forwarding changes the server on the request and keeps the requester's name in
    // LastUpdatedBy. The status stays "Pending" because the work is still to be done by the
    // master.
    EXPECT_EQ(request(requests[5], "IntendedServer"), "CN=SrvA/O=Test");
    EXPECT_EQ(request(requests[5], "LastUpdatedBy"), archivon_test::kTestUserAlice);

    const std::vector<std::string> lines = log();
    // B2 and B3 account for the two lines, so the request with AllowRetry is not tried a second
    // time within this pass.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), avmtran_test::taskLine(MessageText(76))), 2);
}

}  // namespace

namespace {

// A run stopped short leaves the request pending: carried out again, it takes over the lock it
// left and adds no entry twice; a lock in this server's name that no activity-log request took
// (a checkout) is still left alone.
TEST_F(ActivityLogTransTest, ARunStoppedShortIsCarriedOutAgainOnce) {
    const TextLists entry = {{"Entries", {"Opened"}}};
    const uint32_t requests[] = {
        archivon_test::serverSignedRequest(trans, logItems(binders.replicaId, "B6"), entry),
        archivon_test::serverSignedRequest(trans, logItems(binders.replicaId, "B7"), entry),
        archivon_test::serverSignedRequest(trans, logItems(binders.replicaId, "B8"), entry)};
    // B6: the lock an earlier run of the first request took; B7: that run's entries are in,
    // saved with the request's UNID, and the lock is gone; B8: checked out in this server's name.
    const std::string first = archivon_test::followupUnidText(trans, requests[0]);
    const std::string second = archivon_test::followupUnidText(trans, requests[1]);
    const uint32_t lockLeft =
        binder("B6", {{"CheckOutUser", kLogServer}, {"ActivityLogLockUNID", first}});
    archivon_test::putCurrentTime(binders.database, lockLeft, "CheckOutDateTime");
    const uint32_t entriesIn = binder("B7", {{"ActivityLogLastUNID", second}});
    // B8 differs from B6 in having no ActivityLogLockUNID. That alone decides between taking the
    // lock over and refusing with message 76.
    const uint32_t checkedOut = binder("B8", {{"CheckOutUser", kLogServer}});
    archivon_test::putCurrentTime(binders.database, checkedOut, "CheckOutDateTime");
    ASSERT_EQ(task_->AddInMainLoop(), 0u);

    EXPECT_EQ(request(requests[0], "Status"), "Success");
    // One entry shows that the lock was taken over and the work done once. The UNID then moves
    // from the lock item, which is removed, to ActivityLogLastUNID.
    EXPECT_EQ(archivon_test::textListItem(binders.database, lockLeft, "ActivityLog1").size(), 1u);
    EXPECT_TRUE(unlocked(binders.database, lockLeft));
    EXPECT_EQ(binderItem(lockLeft, "ActivityLogLockUNID"), "<none>");
    EXPECT_EQ(binderItem(lockLeft, "ActivityLogLastUNID"), first);

    // The request succeeds although it adds nothing, since its entries count as already in.
    EXPECT_EQ(request(requests[1], "Status"), "Success");
    EXPECT_TRUE(archivon_test::textListItem(binders.database, entriesIn, "ActivityLog1").empty());
    EXPECT_TRUE(unlocked(binders.database, entriesIn));

    EXPECT_EQ(request(requests[2], "Status"), "Failed");
    EXPECT_EQ(request(requests[2], "ErrorMessage"), MessageText(76));
    EXPECT_EQ(binderItem(checkedOut, "CheckOutUser"), kLogServer);
}

}  // namespace
