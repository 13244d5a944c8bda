// Completing a turn of a review or an approval: the routing lists, the life-cycle state, the
// status document, mail and agents, over every kind of routing; and the requests refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "trandraft/draft_test_fixture.h"
#include "zkconst.h"

namespace avmtran_test {
namespace {

using archivon_test::MailRequest;

// Sends completed turns of reviews and approvals through the server and checks the request, the
// draft, the status document in the library database and the mail. Tests with several cases first
// save the drafts and requests of all of them, run one pass, and then check by index, so the
// vectors of created ids must stay in the order of the cases. The large routing test works out its
// expected lists, state and mails from the case itself, using this pair of mail type and
// recipient, while the smaller tests name theirs in tables or inline.
struct Mail {
    std::string type;
    std::string recipient;
};

// One combination of workflow, routing, number of colleagues and decision. For a review approve
// stays true, because the loop that builds the cases leaves out the other value.
struct TurnCase {
    bool approval;
    bool serial;
    int others;      // names after the acting user: future (serial) or also current (parallel)
    bool approve;
};

// Names the case in a failure's trace: {true, false, 2, false} gives "approval parallel others 2
// reject".
std::string describe(const TurnCase &c) {
    return std::string(c.approval ? "approval" : "review") + (c.serial ? " serial" : " parallel") +
           " others " + std::to_string(c.others) + (c.approve ? " approve" : " reject");
}

class CompletionTest : public DraftTest {};

// Every routing of both workflows: Alice, current, completes her turn.
TEST_F(CompletionTest, ATurnMovesTheListsAndTellsWhoIsNext) {
    // Gives 18 cases: 6 for reviews (2 routings, 0 to 2 others) and 12 for approvals, which also
    // vary the decision.
    std::vector<TurnCase> cases;
    for (bool approval : {false, true}) {
        for (bool serial : {true, false}) {
            for (int others = 0; others <= 2; ++others) {
                for (bool approve : {true, false}) {
                    if (!approval && !approve) continue;  // a review is only ever completed
                    cases.push_back({approval, serial, others, approve});
                }
            }
        }
    }
    // A case takes its colleagues from the front: one other is Bob, two are Bob and Carol. The
    // number of others must not exceed the size of this pool.
    const Names pool = {kTestUserBob, kCarol};
    struct Made {
        uint32_t draft, status, request;
    };
    // Filled in the order of cases; the second loop pairs both by index.
    std::vector<Made> made;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TurnCase &c = cases[i];
        // Both workflows keep the same set of items under their own prefix, so one body can build
        // and check either.
        const std::string p = c.approval ? "Aprv" : "Rvw";
        const Names others(pool.begin(), pool.begin() + c.others);
        Names current = {kTestUserAlice};
        // In parallel routing everyone is current at once and the future list is empty. In serial
        // routing Alice is current alone and the others wait in the future list.
        if (!c.serial) current.insert(current.end(), others.begin(), others.end());
        const std::string docId = "D" + std::to_string(i);
        // LCSTATE "3" is a draft in review and "5" one in approval; a request for the other
        // workflow would be refused. Routing "1" is serial and "2" parallel.
        FixtureItems items = {
            textItem("LCSTATE", c.approval ? "5" : "3"),
            textItem(p + "Routing", c.serial ? "1" : "2"),
            textItem(p + "Originator", kOlga),
            listItem(p + "Current", current),
            listItem(p + "Future", c.serial ? others : Names{}),
            listItem(p + "Previous", {}),
            textItem(p + "NotifyAfter", "1"),
        };
        // An approval without this item is refused as an out-of-date replica, as the guard test
        // below shows.
        if (c.approval) items.push_back(textItem("AprvCompleteAction", "1"));
        const uint32_t draftId = draft(docId, items);
        // Starts with the same state and current users as the draft, so the checks can tell
        // whether the turn carried both along.
        const uint32_t statusId = statusDoc(docId, c.approval ? 5 : 3, current,
                                            archivon_test::nowPlus(-60));
        FixtureItems req = draftRequest(c.approval ? "CompleteApproval" : "CompleteReview", draftId);
        req.push_back(textItem(c.approval ? "Approver" : "Reviewer", kTestUserAlice));
        // An approval also carries a decision, "1" to approve and "0" to reject, and a comment,
        // which is left empty here.
        if (c.approval) {
            req.push_back(textItem("Action", c.approve ? "1" : "0"));
            req.push_back(textItem("Comment", ""));
        }
        made.push_back({draftId, statusId, request(req)});
    }
    // One pass handles all the requests saved above, so nothing can be checked before this point.
    runPass();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TurnCase &c = cases[i];
        const Made &m = made[i];
        SCOPED_TRACE(describe(c));
        const std::string p = c.approval ? "Aprv" : "Rvw";
        const Names others(pool.begin(), pool.begin() + c.others);
        // finished means nobody is left after Alice; ended also covers a rejection, which closes
        // an approval at once. A rejected serial approval with two others is ended but not
        // finished. For a review the two are equal.
        const bool finished = c.others == 0;
        const bool ended = finished || !c.approve;
        EXPECT_EQ(requestText(m.request, "Status"), "Success")
            << requestText(m.request, "ErrorMessage");

        EXPECT_EQ(draftList(m.draft, (p + "Previous").c_str()), Names{kTestUserAlice});
        Names current, future;
        // With Bob and Carol waiting, serial routing makes Bob current and leaves Carol in the
        // future list; parallel routing only takes Alice out of the current list. The lists move
        // this way after a rejection as well.
        if (c.serial && !finished) {
            current = {others[0]};
            future.assign(others.begin() + 1, others.end());
        } else if (!c.serial) {
            current = others;
        }
        EXPECT_EQ(draftList(m.draft, (p + "Current").c_str()), current);
        EXPECT_EQ(draftList(m.draft, (p + "Future").c_str()), future);
        // A missing item gives 0 and fails the compare; the mask may cover several bits, and all
        // of them must be set.
        EXPECT_EQ(archivon_test::flagsOf(dbs.draftDb, m.draft, p + "Current").value_or(0) &
                      ZKITEMF_READWRITERS,
                  static_cast<uint32_t>(ZKITEMF_READWRITERS))
            << "the current list stays an author item";

        // A review goes to "4" when finished and otherwise stays at "3". An approval ends at "6"
        // when approved or "7" when rejected, and otherwise stays at "5". So a rejection with two
        // others left gives "7", an approval with two others left "5".
        const std::string state = !c.approval ? (finished ? "4" : "3")
                                              : (ended ? (c.approve ? "6" : "7") : "5");
        EXPECT_EQ(draftText(m.draft, "LCSTATE"), state);
        // The completion date must be there when the workflow is over and absent while it goes on.
        EXPECT_EQ(archivon_test::timeOf(dbs.draftDb, m.draft, p + "CompleteDate").has_value(),
                  c.approval ? ended : finished);

        // The status document: the state and the originator at the end, else who is current.
        const auto stored = archivon_test::numberOf(dbs.libraryDb, m.status, "State");
        const auto holders = archivon_test::listOf(dbs.libraryDb, m.status, "CurrentUser");
        // An ended workflow hands the status document to the originator; until then it names the
        // same people as the draft's current list.
        if (c.approval ? ended : finished) {
            EXPECT_EQ(stored, std::stod(state));
            EXPECT_EQ(holders, Names{kOlga});
        } else {
            EXPECT_EQ(stored, c.approval ? 5.0 : 3.0);
            EXPECT_EQ(holders, current);
        }

        // Listed in the order in which they are expected, since the sent mails are compared by
        // position.
        std::vector<Mail> mails;
        if (!c.approval) {
            // The last reviewer's turn sends type "4" to the originator alone. Before that the
            // originator gets "3", preceded in serial routing by "1" to the next reviewer; in
            // parallel routing the others are already current and get nothing new.
            if (finished) {
                mails = {{"4", kOlga}};
            } else {
                if (c.serial) mails.push_back({"1", others[0]});
                mails.push_back({"3", kOlga});
            }
        } else {
            // The next approver is told only after an approval, as a rejection leaves nobody to
            // act. A serial approval with Bob waiting gives "2" to Bob and then "5" to the
            // originator; the same turn rejected gives only "7" to the originator.
            if (c.serial && !finished && c.approve) mails.push_back({"2", others[0]});
            if (ended) {
                mails.push_back({c.approve ? "6" : "7", kOlga});
            } else {
                mails.push_back({"5", kOlga});
            }
        }
        const std::vector<MailRequest> sent = mailsFor(m.draft);
        // Stops here on a different count, because the loop below indexes both vectors.
        ASSERT_EQ(sent.size(), mails.size());
        for (std::size_t k = 0; k < mails.size(); ++k) {
            EXPECT_EQ(sent[k].mailType, mails[k].type) << k;
            EXPECT_EQ(sent[k].recipient, mails[k].recipient) << k;
            EXPECT_EQ(sent[k].userName, kTestUserAlice);
            EXPECT_TRUE(sent[k].sent) << "handed to the mail agent";
        }

        // The completion agent runs in each of the cases. The agent that makes the version comes
        // before it, and only when the last approver approves.
        Names runs = {"TranCompleteRvwAprv"};
        if (c.approval && finished && c.approve) runs.insert(runs.begin(), "TranCreateVersionFromDraft");
        EXPECT_EQ(draftList(m.draft, "AgentRuns"), runs);

        // 163 is the log phrase for a completed review, 165 for an approval and 166 for a
        // rejection; the name of the acting user follows the phrase directly.
        const std::string phrase = MessageText(!c.approval ? 163 : (c.approve ? 165 : 166));
        const std::string log = draftText(m.draft, "ActivityLog1");
        EXPECT_NE(log.find(phrase + "Alice/Test"), std::string::npos) << log;
        if (c.approval) {
            // The request's empty comment is stored as a single blank, so the comment list still
            // gets an entry for this turn, in step with the list of actions.
            EXPECT_EQ(draftList(m.draft, "AprvLogComment"), Names{" "});
            EXPECT_EQ(draftList(m.draft, "AprvAction"), Names{c.approve ? "1" : "0"});
            EXPECT_EQ(draftList(m.draft, "tmpUser"), Names{kOlga});
        }
    }
}

// The version agent runs at the end of an approval and its output decides; the draft and the
// status document were brought to their end before it ran, and no mail goes out.
TEST_F(CompletionTest, AVersionAgentThatFailsFailsTheApprovalBeforeAnyMail) {
    // Alice is the only approver, so her approval ends the workflow and brings the version agent
    // into play; AgentFails names it as the agent that is to fail.
    const uint32_t draftId =
        draft("V1", {textItem("LCSTATE", "5"), textItem("AprvRouting", "1"),
                     textItem("AprvOriginator", kOlga), textItem("AprvCompleteAction", "2"),
                     listItem("AprvCurrent", {kTestUserAlice}), listItem("AprvFuture", {}),
                     textItem("AgentFails", "TranCreateVersionFromDraft")});
    const uint32_t statusId =
        statusDoc("V1", 5, {kTestUserAlice}, archivon_test::nowPlus(-60));
    FixtureItems req = draftRequest("CompleteApproval", draftId);
    req.push_back(textItem("Approver", kTestUserAlice));
    req.push_back(textItem("Action", "1"));
    req.push_back(textItem("Comment", "Fine by me"));
    const uint32_t id = request(req);
    runPass();

    EXPECT_EQ(requestText(id, "Status"), "Failed");
    // The agent's failure decides the request, although the draft and the status document below
    // already show the approved state.
    EXPECT_EQ(requestText(id, "ErrorMessage"), MessageText(155));
    EXPECT_EQ(draftText(draftId, "LCSTATE"), "6");
    EXPECT_EQ(archivon_test::numberOf(dbs.libraryDb, statusId, "State"), 6.0);
    const std::string log = draftText(draftId, "ActivityLog1");
    EXPECT_NE(log.find(MessageText(165) + std::string("Alice/Test")), std::string::npos) << log;
    EXPECT_NE(log.find("Fine by me"), std::string::npos) << "the comment is an entry of its own";
    EXPECT_TRUE(mailsFor(draftId).empty());
}

// A future list kept empty holds one empty entry: nobody is next, so the last turn ends the
// workflow; empty entries before a name are passed over.
TEST_F(CompletionTest, EmptyEntriesOfTheFutureListAreNobody) {
    struct EmptyCase {
        Names future;
        const char *state;
        Names current;
    };
    // A list holding one empty entry ends the review in state "4" with nobody current. With an
    // empty entry before Bob the review stays in state "3" and Bob becomes current.
    const EmptyCase cases[] = {{{""}, "4", {}}, {{"", kTestUserBob}, "3", {kTestUserBob}}};
    std::vector<std::pair<uint32_t, uint32_t>> made;
    for (const EmptyCase &c : cases) {
        // The vector's size serves as a counter: the entry is added at the end of the loop, so the
        // ids are E0 and E1.
        const uint32_t draftId = draft("E" + std::to_string(made.size()),
                                       {textItem("LCSTATE", "3"), textItem("RvwRouting", "1"),
                                        textItem("RvwOriginator", kOlga),
                                        listItem("RvwCurrent", {kTestUserAlice})});
        // The list as stored, empty entries included (appending refuses an empty entry).
        std::vector<char> stored(2 + 2 * c.future.size());
        uint16_t word = static_cast<uint16_t>(c.future.size());
        std::memcpy(stored.data(), &word, 2);
        for (std::size_t k = 0; k < c.future.size(); ++k) {
            word = static_cast<uint16_t>(c.future[k].size());
            // The address is taken afresh in each round, because the insert below can move the
            // vector's storage.
            std::memcpy(stored.data() + 2 + 2 * k, &word, 2);
            stored.insert(stored.end(), c.future[k].begin(), c.future[k].end());
        }
        ZKHANDLE document = 0;
        ASSERT_EQ(ZKDocumentOpen(dbs.draftDb, draftId, 0, &document), 0u);
        ASSERT_EQ(ZKItemPut(document, "RvwFuture", ZKTYPE_TEXT_LIST,
                            static_cast<uint32_t>(stored.size()), ZKTYPE_TEXT_LIST, stored.data(),
                            0),
                  0u);
        // The list must be saved before the pass, since the item was only put into the open
        // document.
        ASSERT_EQ(ZKDocumentSave(document, 0), 0u);
        ZKDocumentClose(document, 0);
        FixtureItems req = draftRequest("CompleteReview", draftId);
        req.push_back(textItem("Reviewer", kTestUserAlice));
        made.emplace_back(draftId, request(req));
    }
    runPass();
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requestText(made[i].second, "Status"), "Success")
            << requestText(made[i].second, "ErrorMessage");
        // Success alone would not tell the two cases apart; the state and the current list show
        // whether the empty entry was taken for a person.
        EXPECT_EQ(draftText(made[i].first, "LCSTATE"), cases[i].state);
        EXPECT_EQ(draftList(made[i].first, "RvwCurrent"), cases[i].current);
    }
}

// The draft as the guards must leave it: its lists, state and log.
std::string draftSnapshot(ZKHANDLE draftDb, uint32_t id) {
    std::string snapshot;
    for (const char *item : {"LCSTATE", "RvwCurrent", "RvwFuture", "RvwPrevious", "AprvCurrent",
                             "AprvFuture", "AprvPrevious", "AgentRuns", "ActivityLog1",
                             "RvwCompleteDate", "AprvCompleteDate", "tmpUser"}) {
        // One "name=value" line for each item, so that a failed compare of two snapshots shows
        // which item changed.
        snapshot += std::string(item) + "=" + archivon_test::itemText(draftDb, id, item) + "\n";
    }
    return snapshot;
}

// A draft that must be refused: its items, the user named in the request as reviewer or approver,
// and the number of the expected message. The flag approval selects the kind of request and that
// user's item name.
struct GuardCase {
    const char *name;
    bool approval;
    FixtureItems draftItems;
    const char *actingUser;
    int32_t message;
};

// Requests that may not act leave the draft, its status document and the mail as they were.
TEST_F(CompletionTest, RefusedTurnsChangeNothing) {
    // Two drafts on which Alice could act. Each row below changes or removes one item of them, so
    // the refusal can be traced to that item.
    const FixtureItems review = {textItem("LCSTATE", "3"), textItem("RvwRouting", "1"),
                                 textItem("RvwOriginator", kOlga),
                                 listItem("RvwCurrent", {kTestUserAlice}),
                                 listItem("RvwFuture", {kCarol})};
    const FixtureItems approval = {textItem("LCSTATE", "5"), textItem("AprvRouting", "2"),
                                   textItem("AprvOriginator", kOlga),
                                   textItem("AprvCompleteAction", "1"),
                                   listItem("AprvCurrent", {kTestUserAlice, kCarol})};
    // Takes the items by value, so the base draft stays as it is for the next row. An item of the
    // same name is replaced and a new one is appended, which avoids two items with one name.
    auto with = [](FixtureItems items, const FixtureItem &changed) {
        for (FixtureItem &item : items) {
            if (item.name == changed.name) {
                item = changed;
                return items;
            }
        }
        items.push_back(changed);
        return items;
    };
    // Also works on a copy; a name that does not occur leaves the items unchanged.
    auto without = [](FixtureItems items, const std::string &name) {
        std::erase_if(items, [&](const FixtureItem &item) { return item.name == name; });
        return items;
    };
    // In the second row Bob is on the current list and still refused, because the request is not
    // his. Routing "3" is neither serial nor parallel. Rows that share 126 reach it in different
    // ways: another name in the list, another requester, or no name at all.
    const GuardCase cases[] = {
        {"reviewer not current", false, with(review, listItem("RvwCurrent", {kTestUserBob})),
         kTestUserAlice, 126},
        {"reviewer is not the requester", false, with(review, listItem("RvwCurrent", {kTestUserBob})),
         kTestUserBob, 126},
        {"serial list without entries", false, with(review, listItem("RvwCurrent", {})),
         kTestUserAlice, 126},
        {"illegal routing", false, with(review, textItem("RvwRouting", "3")), kTestUserAlice, 127},
        {"review not in review", false, with(review, textItem("LCSTATE", "5")), kTestUserAlice,
         128},
        {"approver not current", true, with(approval, listItem("AprvCurrent", {kTestUserBob, kCarol})),
         kTestUserAlice, 143},
        {"approval not in approval", true, with(approval, textItem("LCSTATE", "3")),
         kTestUserAlice, 144},
        {"review replica out of date", false, without(review, "RvwOriginator"), kTestUserAlice,
         171},
        {"approval replica out of date", true, without(approval, "AprvCompleteAction"),
         kTestUserAlice, 172},
    };
    struct Made {
        uint32_t draft, status, request;
        std::string before;
    };
    std::vector<Made> made;
    int n = 0;
    for (const GuardCase &c : cases) {
        const std::string docId = "G" + std::to_string(n++);
        const uint32_t draftId = draft(docId, c.draftItems);
        // Names Alice even where the draft's own list does not, so the check after the pass has
        // one fixed value to compare.
        const uint32_t statusId = statusDoc(docId, c.approval ? 5 : 3, {kTestUserAlice},
                                            archivon_test::nowPlus(-60));
        FixtureItems req = draftRequest(c.approval ? "CompleteApproval" : "CompleteReview", draftId);
        req.push_back(textItem(c.approval ? "Approver" : "Reviewer", c.actingUser));
        if (c.approval) {
            req.push_back(textItem("Action", "1"));
            req.push_back(textItem("Comment", ""));
        }
        // The snapshot is taken after the request is saved but before the pass, so it shows the
        // draft as the server will find it.
        made.push_back({draftId, statusId, request(req), draftSnapshot(dbs.draftDb, draftId)});
    }
    runPass();
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Made &m = made[i];
        EXPECT_EQ(requestText(m.request, "Status"), "Failed");
        EXPECT_EQ(requestText(m.request, "ErrorMessage"), MessageText(cases[i].message));
        // The snapshot includes the activity log and the agent runs, so a refusal may not leave a
        // trace in the draft either.
        EXPECT_EQ(draftSnapshot(dbs.draftDb, m.draft), m.before);
        EXPECT_EQ(archivon_test::listOf(dbs.libraryDb, m.status, "CurrentUser"),
                  Names{kTestUserAlice});
        EXPECT_TRUE(mailsFor(m.draft).empty());
    }
}

// A failure after the lists were moved in memory stores none of it: a retry finds the draft as
// it was. Here the status document cannot be ended (no ComputedDraftEditors).
TEST_F(CompletionTest, AFailureAfterTheListsMovedStoresNothing) {
    const uint32_t draftId =
        draft("F1", {textItem("LCSTATE", "3"), textItem("RvwRouting", "1"),
                     textItem("RvwOriginator", kOlga), listItem("RvwCurrent", {kTestUserAlice}),
                     listItem("RvwFuture", {})});
    // The last argument leaves out ComputedDraftEditors, so the step that ends the status document
    // fails.
    statusDoc("F1", 3, {kTestUserAlice}, archivon_test::nowPlus(-60), false);
    FixtureItems req = draftRequest("CompleteReview", draftId);
    req.push_back(textItem("Reviewer", kTestUserAlice));
    // With this item the failure is reported as "FailedRetry" and not as "Failed".
    req.push_back(textItem("AllowRetry", "YES"));
    // Alice is the last reviewer here, so a draft stored too early would show a changed state and
    // an empty current list.
    const std::string before = draftSnapshot(dbs.draftDb, draftId);
    const uint32_t id = request(req);
    runPass();
    EXPECT_EQ(requestText(id, "Status"), "FailedRetry");
    EXPECT_EQ(draftSnapshot(dbs.draftDb, draftId), before);
    const std::vector<std::string> lines = log();
    // The message and the missing item's name must stand in the same log line; found in two
    // different lines they would prove nothing.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find(MessageText(136)) != std::string::npos &&
               line.find("ComputedDraftEditors") != std::string::npos;
    }));
}

// Serial routing moves the due date when the draft asks for expiry notices and has one.
TEST_F(CompletionTest, TheDueDateMovesByTheDaysAllowed) {
    // Whether the draft asks for expiry notices, whether it has a due date, the days allowed for a
    // turn, and whether the date should move.
    struct DueCase {
        const char *name;
        bool expiryNotice;
        bool hasDueDate;
        double days;  // < 0: no RvwTime
        bool moved;
    };
    const DueCase cases[] = {
        {"five days", true, true, 5, true},
        {"no time allowed", true, true, -1, true},
        {"no due date", true, false, 5, false},
        {"no expiry notice", false, true, 5, false},
    };
    // One day in the past, so a date that was not moved differs clearly from one moved to the
    // present or later.
    const ZKDATETIME old = archivon_test::nowPlus(-86400);
    std::vector<std::pair<uint32_t, uint32_t>> made;
    int n = 0;
    for (const DueCase &c : cases) {
        FixtureItems items = {textItem("LCSTATE", "3"), textItem("RvwRouting", "1"),
                              textItem("RvwOriginator", kOlga),
                              listItem("RvwCurrent", {kTestUserAlice}),
                              listItem("RvwFuture", {kCarol}),
                              textItem("RvwExpNotify", c.expiryNotice ? "1" : "")};
        if (c.hasDueDate) items.push_back(timeItem("RvwDueDate", old));
        // A negative number of days leaves RvwTime out altogether, which is not the same as
        // storing 0.
        if (c.days >= 0) items.push_back(numberItem("RvwTime", c.days));
        const std::string docId = "T" + std::to_string(n++);
        const uint32_t draftId = draft(docId, items);
        statusDoc(docId, 3, {kTestUserAlice}, archivon_test::nowPlus(-60));
        FixtureItems req = draftRequest("CompleteReview", draftId);
        req.push_back(textItem("Reviewer", kTestUserAlice));
        made.emplace_back(draftId, request(req));
    }
    // Taken just before the pass and used as the zero point for the moved dates.
    const ZKDATETIME start = archivon_test::nowPlus(0);
    runPass();
    for (std::size_t i = 0; i < made.size(); ++i) {
        const DueCase &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requestText(made[i].second, "Status"), "Success");
        const auto due = archivon_test::timeOf(dbs.draftDb, made[i].first, "RvwDueDate");
        EXPECT_EQ(due.has_value(), c.hasDueDate);
        // The draft without a due date must not gain one; that was checked above, and there is
        // nothing to measure.
        if (!due) continue;
        const int32_t seconds = ZKDatetimeGetDiff(&*due, &start, ZKDTDIFF_SECOND);
        // Five days allowed give 5 * 86400 = 432000 seconds after the start; no RvwTime counts as
        // 0 days and moves the date to the time of the pass. A date left alone stays 86400 seconds
        // before the start.
        const int32_t expected = c.moved ? static_cast<int32_t>(std::max(c.days, 0.0) * 86400)
                                         : -86400;
        // The margin of 120 seconds takes up the time spent on saving the drafts and on the pass.
        EXPECT_NEAR(seconds, expected, 120);
    }
}

// A request a person saved acts for that person: naming someone else as the reviewer is
// refused, and so is a requester without rights in the draft database.
TEST_F(CompletionTest, ARequestActsOnlyForThePersonWhoSavedIt) {
    // Parallel routing makes Alice and Bob current together, so Bob can complete his own turn
    // while Alice's must stay open.
    const uint32_t draftId =
        draft("U1", {textItem("LCSTATE", "3"), textItem("RvwRouting", "2"),
                     textItem("RvwOriginator", kOlga),
                     listItem("RvwCurrent", {kTestUserAlice, kTestUserBob})});
    statusDoc("U1", 3, {kTestUserAlice, kTestUserBob}, archivon_test::nowPlus(-60));
    // Turns the usual request items into the "name=kind:value" arguments used to save a request
    // under a user's own id. A time becomes the present moment, and of the other items only the
    // first text is passed on.
    auto userArgs = [&](const std::string &reviewer) {
        std::vector<std::string> args;
        for (const FixtureItem &item : draftRequest("CompleteReview", draftId)) {
            if (item.kind == FixtureItem::Kind::Time) {
                args.push_back(item.name + "=time:now");
            } else {
                args.push_back(item.name + "=text:" + item.texts[0]);
            }
        }
        args.push_back("Reviewer=text:" + reviewer);
        return args;
    };
    // Both requests are saved under Bob's id; the first names Alice as the reviewer, the second
    // Bob himself.
    const uint32_t forged = archivon_test::userRequest(server_, "bob.id", "trans.vsf",
                                                       userArgs(kTestUserAlice));
    const uint32_t own = archivon_test::userRequest(server_, "bob.id", "trans.vsf",
                                                    userArgs(kTestUserBob));
    runPass();
    // Alice is a current reviewer, so the refusal with 126 can only come from the request not
    // being hers.
    EXPECT_EQ(requestText(forged, "ErrorMessage"), MessageText(126));
    EXPECT_EQ(requestText(own, "Status"), "Success") << requestText(own, "ErrorMessage");
    // Alice still being current shows that the refused request did not complete her turn, though
    // both ran in the same pass.
    EXPECT_EQ(draftList(draftId, "RvwCurrent"), Names{kTestUserAlice});
    EXPECT_EQ(draftList(draftId, "RvwPrevious"), Names{kTestUserBob});
    const std::string log = draftText(draftId, "ActivityLog1");
    EXPECT_NE(log.find(MessageText(163) + std::string("Bob/Test")), std::string::npos) << log;
}

// A current reviewer kept as a text (one name) is read as a list of that name.
TEST_F(CompletionTest, ACurrentReviewerKeptAsATextIsCurrent) {
    // RvwCurrent is stored with textItem here, where the other drafts use listItem.
    const uint32_t draftId =
        draft("X1", {textItem("LCSTATE", "3"), textItem("RvwRouting", "1"),
                     textItem("RvwOriginator", kOlga), textItem("RvwCurrent", kTestUserAlice),
                     listItem("RvwFuture", {kCarol})});
    statusDoc("X1", 3, {kTestUserAlice}, archivon_test::nowPlus(-60));
    FixtureItems req = draftRequest("CompleteReview", draftId);
    req.push_back(textItem("Reviewer", kTestUserAlice));
    const uint32_t id = request(req);
    runPass();
    EXPECT_EQ(requestText(id, "Status"), "Success") << requestText(id, "ErrorMessage");
    // The single name was found and taken out, and serial routing moved Carol up from the future
    // list.
    EXPECT_EQ(draftList(draftId, "RvwCurrent"), Names{kCarol});
}

}  // namespace
}  // namespace avmtran_test
