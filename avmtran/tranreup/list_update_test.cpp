// Changing the reviewers or approvers of a draft: the lists rebuilt from the request's list,
// mail to those who just became current, the agent, the status document; and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "trandraft/draft_test_fixture.h"

namespace avmtran_test {
namespace {

// Sets up a table of drafts and update requests, lets one pass handle them all, and then compares
// each case's request status, lists, mails, status document and agent trace. Cases are kept apart
// by their own document ids, "L0" to "L7". The note ids kept in the made vector link a table row
// to its documents by index. One request outside the table covers a draft without a routing item,
// which the loop would always write.
const std::string kDan = "CN=Dan/O=Test";

struct Mailed {
    std::string type;
    std::string recipient;
};

// The approval flag picks the Aprv items, state 5 and UpdateApprovers, otherwise the Rvw items,
// state 3 and UpdateReviewers; oldCurrent also fills the status document.
struct UpdateCase {
    const char *name;
    bool approval;
    const char *routing;
    Names oldCurrent;
    Names oldFuture;
    // Empty and absent differ: "serial, no names" succeeds and clears both lists, while "no list
    // in the request" fails and leaves them alone.
    std::optional<Names> newList;  // nullopt: the request lacks it
    FixtureItems extraDraftItems;
    const char *requester;
    // Expected:
    const char *status;
    std::string error;  // ErrorMessage ("<none>" for none)
    Names current;
    Names future;
    // Compared by index, so order counts: in the parallel case Dan's mail is expected before
    // Carol's although the list names Carol first.
    std::vector<Mailed> mails;
};

class ListUpdateTest : public DraftTest {};

TEST_F(ListUpdateTest, TheListsAreRebuiltAndNewNamesTold) {
    const std::string alice = kTestUserAlice;
    const std::string bob = kTestUserBob;
    const std::string noItem = "No such item exists in the document";
    // In "agent refuses" Bob's mail is expected although the request fails: it goes out before the
    // agent runs, and the failure then keeps the new lists from being saved. An unknown routing
    // such as "9" is a success that changes no list.
    const UpdateCase cases[] = {
        {"serial, same first name", false, "1", {alice}, {kCarol}, Names{alice, bob, kCarol}, {},
         kTestUserAlice, "Success", "<none>", {alice}, {bob, kCarol}, {}},
        {"serial, a new first name", false, "1", {alice}, {}, Names{bob, kCarol}, {},
         kTestUserAlice, "Success", "<none>", {bob}, {kCarol}, {{"1", bob}}},
        {"serial, no names", false, "1", {alice}, {bob}, Names{}, {}, kTestUserAlice, "Success",
         "<none>", {}, {}, {}},
        {"parallel approval, two added", true, "2", {alice, bob}, {}, Names{alice, bob, kCarol, kDan},
         {}, kTestUserAlice, "Success", "<none>", {alice, bob, kCarol, kDan}, {},
         {{"2", kDan}, {"2", kCarol}}},
        {"unknown routing", false, "9", {alice}, {bob}, Names{kCarol}, {}, kTestUserAlice,
         "Success", "<none>", {alice}, {bob}, {}},
        {"agent refuses", false, "1", {alice}, {}, Names{bob},
         {textItem("AgentFails", "TranUpdateReviewerList")}, kTestUserAlice, "Failed",
         MessageText(155), {alice}, {}, {{"1", bob}}},
        {"no list in the request", true, "1", {alice}, {}, std::nullopt, {}, kTestUserAlice,
         "Failed", noItem, {alice}, {}, {}},
        {"requester may not edit", false, "1", {alice}, {}, Names{bob}, {}, kTestUserBob,
         "Failed", MessageText(37), {alice}, {}, {}},
    };
    struct Made {
        uint32_t draft, status, request;
    };
    std::vector<Made> made;
    int n = 0;
    for (const UpdateCase &c : cases) {
        const std::string p = c.approval ? "Aprv" : "Rvw";
        const std::string docId = "L" + std::to_string(n++);
        FixtureItems items = {textItem("LCSTATE", c.approval ? "5" : "3"),
                              textItem(p + "Routing", c.routing), listItem(p + "Current", c.oldCurrent),
                              listItem(p + "Future", c.oldFuture)};
        items.insert(items.end(), c.extraDraftItems.begin(), c.extraDraftItems.end());
        const uint32_t draftId = draft(docId, items);
        const uint32_t statusId =
            statusDoc(docId, c.approval ? 5 : 3, c.oldCurrent, archivon_test::nowPlus(-60));
        FixtureItems req = draftRequest(c.approval ? "UpdateApprovers" : "UpdateReviewers", draftId);
        if (c.newList) req.push_back(listItem(c.approval ? "ApproverList" : "ReviewerList", *c.newList));
        made.push_back({draftId, statusId, request(req, c.requester)});
    }
    // An approval whose draft has not received its routing yet.
    const uint32_t staleDraft = draft("L-stale", {textItem("LCSTATE", "5"),
                                                  listItem("AprvCurrent", {alice})});
    FixtureItems staleRequest = draftRequest("UpdateApprovers", staleDraft);
    staleRequest.push_back(listItem("ApproverList", {bob}));
    const uint32_t stale = request(staleRequest);
    runPass();

    for (std::size_t i = 0; i < made.size(); ++i) {
        const UpdateCase &c = cases[i];
        const Made &m = made[i];
        SCOPED_TRACE(c.name);
        const std::string p = c.approval ? "Aprv" : "Rvw";
        EXPECT_EQ(requestText(m.request, "Status"), c.status);
        EXPECT_EQ(requestText(m.request, "ErrorMessage"), c.error);
        EXPECT_EQ(draftList(m.draft, (p + "Current").c_str()), c.current);
        EXPECT_EQ(draftList(m.draft, (p + "Future").c_str()), c.future);
        const std::vector<archivon_test::MailRequest> sent = mailsFor(m.draft);
        // An assertion, not an expectation, because the loop below reads the expected mails at the
        // same index; a mismatch ends the whole test, later cases included.
        ASSERT_EQ(sent.size(), c.mails.size());
        for (std::size_t k = 0; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k].mailType, c.mails[k].type);
            EXPECT_EQ(sent[k].recipient, c.mails[k].recipient);
            EXPECT_EQ(sent[k].userName, "");
        }
        const bool done = std::string(c.status) == "Success";
        // A failed request must leave CurrentUser at the names it started with.
        EXPECT_EQ(archivon_test::listOf(dbs.libraryDb, m.status, "CurrentUser"),
                  done ? c.current : c.oldCurrent);
        // The agent's trace is expected after a successful update of reviewers; when the agent
        // refuses, the draft is not saved and shows none.
        if (done && !c.approval) {
            EXPECT_EQ(draftList(m.draft, "AgentRuns"), Names{"TranUpdateReviewerList"});
        } else {
            EXPECT_EQ(draftList(m.draft, "AgentRuns"), std::nullopt);
        }
    }
    // Message 173 is for approvals; the reviewers' transaction uses 174 for the same condition.
    EXPECT_EQ(requestText(stale, "ErrorMessage"), MessageText(173));
}

}  // namespace
}  // namespace avmtran_test
