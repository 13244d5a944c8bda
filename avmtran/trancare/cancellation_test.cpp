// Calling off a review or an approval: the draft back to its earlier state without its routing
// items, the status document deleted here or through one follow-up; and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trandraft/draft_test_fixture.h"

namespace avmtran_test {
namespace {

// Builds drafts in the middle of a review or an approval, sends cancellation requests for them
// through one pass of the task, and compares the draft, the status document and any follow-up with
// what should remain. The tests share one builder, which yields a draft that can be cancelled, and
// the refusal cases then spoil a single detail of it. Successful cancellations are checked by the
// items that have gone, refused ones by the items that are still there.
class CancellationTest : public DraftTest {
  protected:
    // Makes a draft in state "5" for an approval or "3" for a review, with "2" as the state to go
    // back to. The prefix selects the routing items, so both kinds have the same shape. Entries in
    // `extra` replace the standard item of the same name.
    uint32_t cancellable(const std::string &docId, bool approval, FixtureItems extra = {}) {
        const std::string p = approval ? "Aprv" : "Rvw";
        FixtureItems items = {textItem("LCSTATE", approval ? "5" : "3"),
                              textItem("LCPrevState", "2"),
                              textItem(p + "Routing", "2"),
                              textItem(p + "Originator", kOlga),
                              listItem(p + "Current", {kTestUserBob, kCarol}),
                              listItem(p + "Future", {}),
                              listItem(p + "Previous", {kTestUserAlice}),
                              textItem(p + "NotifyAfter", "1"),
                              numberItem(p + "Time", 3),
                              listItem(approval ? "ApproverList" : "ReviewerList",
                                       {kTestUserBob, kCarol})};
        for (FixtureItem &item : extra) {
            // The standard item is erased first in either case, so that a replacement does not
            // leave two items of one name. With "<remove>" as its text nothing is put back, and
            // the draft lacks the item.
            std::erase_if(items, [&](const FixtureItem &i) { return i.name == item.name; });
            if (!item.texts.empty() && item.texts[0] == "<remove>") continue;
            items.push_back(item);
        }
        return draft(docId, items);
    }
    static FixtureItem removed(const std::string &name) { return textItem(name, "<remove>"); }
};

// The items that `cancellable` gives a review and that must be gone afterwards. LCPrevState is
// among them, since its value has by then moved into LCSTATE.
const char *const kReviewRouting[] = {"LCPrevState", "RvwPrevious", "RvwCurrent", "RvwFuture",
                                      "RvwOriginator", "RvwRouting", "RvwNotifyAfter", "RvwTime",
                                      "ReviewerList"};
// Holds only approval items that the fixture creates. The cancellation also names others, such as
// AprvDueDate, but checking for their absence here would prove nothing.
const char *const kApprovalRouting[] = {"LCPrevState", "AprvPrevious", "AprvCurrent",
                                        "AprvFuture", "AprvOriginator", "AprvRouting",
                                        "AprvNotifyAfter", "AprvTime", "ApproverList"};

TEST_F(CancellationTest, AReviewIsCalledOffAndItsStatusDocumentDeletedHere) {
    const uint32_t draftId = cancellable("C1", false);
    const uint32_t statusId = statusDoc("C1", 3, {kTestUserBob, kCarol}, archivon_test::nowPlus(-60));
    const uint32_t id = request(draftRequest("CancelReview", draftId));
    runPass();
    EXPECT_EQ(requestText(id, "Status"), "Success") << requestText(id, "ErrorMessage");
    EXPECT_EQ(draftText(draftId, "LCSTATE"), "2");
    for (const char *item : kReviewRouting) EXPECT_EQ(draftText(draftId, item), "<none>") << item;
    // With the status document within reach it is deleted directly, so no follow-up request may
    // appear as well.
    EXPECT_FALSE(archivon_test::documentExists(dbs.libraryDb, statusId));
    EXPECT_TRUE(archivon_test::requestsOfType(trans, "UpdateStatusDoc").empty());
    // A single name in the list means that the agent ran once.
    EXPECT_EQ(draftList(draftId, "AgentRuns"), Names{"TRANCANCELREVIEW"});
    const std::string log = draftText(draftId, "ActivityLog1");
    EXPECT_NE(log.find(MessageText(161) + std::string("Alice/Test")), std::string::npos) << log;
}

TEST_F(CancellationTest, AnApprovalWhoseStatusDocumentIsElsewhereSendsOneDeletion) {
    const char *elsewhere = "CN=Srv9/O=Test";
    // The request names a different server for the status document, which is why the deletion has
    // to travel as a follow-up.
    const uint32_t draftId = cancellable("C2", true);
    const uint32_t id = request(draftRequest("CancelApproval", draftId, elsewhere));
    runPass();
    EXPECT_EQ(requestText(id, "Status"), "Success") << requestText(id, "ErrorMessage");
    EXPECT_EQ(draftText(draftId, "LCSTATE"), "2");
    for (const char *item : kApprovalRouting) EXPECT_EQ(draftText(draftId, item), "<none>") << item;
    EXPECT_EQ(draftList(draftId, "AgentRuns"), std::nullopt) << "no agent for an approval";
    const std::string log = draftText(draftId, "ActivityLog1");
    EXPECT_NE(log.find(MessageText(162) + std::string("Alice/Test")), std::string::npos) << log;

    const std::vector<uint32_t> followUps = archivon_test::requestsOfType(trans, "UpdateStatusDoc");
    // Fatal on failure, because the checks below read element 0.
    ASSERT_EQ(followUps.size(), 1u);
    EXPECT_EQ(requestText(followUps[0], "IntendedServer"), elsewhere);
    EXPECT_EQ(requestText(followUps[0], "UpdateType"), "DeleteStatus");
    // The follow-up carries the state from before the cancellation, "5", although the draft itself
    // is already back at "2".
    EXPECT_EQ(requestText(followUps[0], "State"), "5");
    EXPECT_EQ(requestText(followUps[0], "DocID"), "C2");
    EXPECT_EQ(requestText(followUps[0], "Status"), "Pending");
    EXPECT_EQ(archivon_test::listOf(trans, followUps[0], "CurrentUser"),
              (Names{kTestUserBob, kCarol}))
        << "the current approvers before they were removed";
}

TEST_F(CancellationTest, RefusedCancellationsChangeNothing) {
    struct RefusalCase {
        const char *name;
        bool approval;
        FixtureItems extra;
        const char *requester;
        std::string error;
    };
    // Each case differs from a cancellable draft in one respect: the wrong state, a missing
    // originator, or a requester without the right to edit. The message can therefore come only
    // from that difference.
    const RefusalCase cases[] = {
        {"review of a draft in approval", false, {textItem("LCSTATE", "5")}, kTestUserAlice,
         MessageText(128)},
        {"approval of a draft in review", true, {textItem("LCSTATE", "3")}, kTestUserAlice,
         MessageText(144)},
        {"review replica out of date", false, {removed("RvwOriginator")}, kTestUserAlice,
         MessageText(176)},
        {"approval replica out of date", true, {removed("AprvOriginator")},
         kTestUserAlice, MessageText(175)},
        {"requester may not edit", false, {}, kTestUserBob, MessageText(37)},
    };
    struct Made {
        uint32_t draft, status, request;
    };
    // Keeps the IDs in the order of the cases, because all the requests are created first and
    // handled in one pass.
    std::vector<Made> made;
    int n = 0;
    for (const RefusalCase &c : cases) {
        // Gives R0 to R4, so that each draft has a status document of its own and a wrong deletion
        // shows up in the right case.
        const std::string docId = "R" + std::to_string(n++);
        const uint32_t draftId = cancellable(docId, c.approval, c.extra);
        const uint32_t statusId = statusDoc(docId, 3, {kTestUserBob}, archivon_test::nowPlus(-60));
        made.push_back({draftId, statusId,
                        request(draftRequest(c.approval ? "CancelApproval" : "CancelReview", draftId),
                                c.requester)});
    }
    runPass();
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(requestText(made[i].request, "Status"), "Failed");
        EXPECT_EQ(requestText(made[i].request, "ErrorMessage"), cases[i].error);
        // LCPrevState would be removed by a cancellation, so its old value shows that the routing
        // items were not touched.
        EXPECT_EQ(draftText(made[i].draft, "LCPrevState"), "2");
        EXPECT_EQ(draftText(made[i].draft, "ActivityLog1"), "<none>");
        EXPECT_TRUE(archivon_test::documentExists(dbs.libraryDb, made[i].status));
    }
    EXPECT_TRUE(archivon_test::requestsOfType(trans, "UpdateStatusDoc").empty());
}

// On a server that is not the draft database's master the request goes to the master as it is:
// nothing here changes.
TEST_F(CancellationTest, OnAReplicaServerTheRequestGoesToTheMaster) {
    const char *master = "CN=Srv9/O=Test";
    archivon_test::ReviewDatabases elsewhere =
        archivon_test::createReviewDatabases("drafts9.vsf", "library9.vsf", master);
    // The draft is one that could be cancelled, being in state "3" with an originator, so that
    // only the database's master stands in the way.
    const uint32_t draftId = archivon_test::createFixtureDocument(
        elsewhere.draftDb, {textItem("Form", "Draft"), textItem("DocID", "F9"),
                            textItem("LCSTATE", "3"), textItem("LCPrevState", "2"),
                            textItem("RvwOriginator", kOlga)});
    const uint32_t statusId = archivon_test::createFixtureDocument(
        elsewhere.libraryDb, {textItem("Form", "StatusDoc"), textItem("DocID", "F9")});
    // Written out by hand because the draft is in the second set of databases, whose replica ID
    // the request must carry. The status document's server is this one, so the forwarding is due
    // to the draft database alone.
    const uint32_t id = request(
        {textItem("TransType", "CancelReview"),
         textItem("DraftUnid", archivon_test::unidText(elsewhere.draftDb, draftId)),
         textItem("StatusDocCreationServer", kTestServerName),
         textItem("ReplicaID", elsewhere.draftReplicaId),
         timeItem("RequestDate", archivon_test::nowPlus(0))});
    runPass();
    // Still pending, now for the master, with the requester's name kept on the request.
    EXPECT_EQ(requestText(id, "Status"), "Pending");
    EXPECT_EQ(requestText(id, "IntendedServer"), master);
    EXPECT_EQ(requestText(id, "LastUpdatedBy"), kTestUserAlice);
    EXPECT_EQ(archivon_test::itemText(elsewhere.draftDb, draftId, "LCSTATE"), "3");
    EXPECT_TRUE(archivon_test::documentExists(elsewhere.libraryDb, statusId));
    // These databases were made by this test and not by the fixture, so they are closed here.
    elsewhere.close();
}

}  // namespace
}  // namespace avmtran_test
