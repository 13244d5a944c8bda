// The status document brought up to date on the server that holds it, and the follow-up that
// takes the update there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "trandraft/draft_test_fixture.h"
#include "tranusdc/trans_update_status_doc.h"

namespace avmtran_test {
namespace {

// Stores status documents, drafts and requests in a fixture's databases, runs the server's pass
// over them, and reads the documents back by note id to see what changed. What a request needs has
// to be stored before runPass() is called, since the pass acts on what it finds then. The update()
// helper only builds a request's items; request() saves them, so a test can leave one out in
// between. The rule on dates is also tested directly through CheckDate, without any database.
class UpdateStatusDocTest : public DraftTest {
  protected:
    FixtureItems update(const std::string &docId, const std::string &type,
                        const std::string &state, const Names &current,
                        const ZKDATETIME &requested) {
        return {textItem("TransType", "UpdateStatusDoc"), textItem("ReplicaID", dbs.libraryReplicaId),
                textItem("DocID", docId),                 listItem("CurrentUser", current),
                textItem("State", state),                 timeItem("RequestDate", requested),
                textItem("UpdateType", type)};
    }
};

struct StatusCase {
    const char *name;
    const char *type;
    // Text in the request but a number in the status document, so the check below converts it
    // before comparing.
    const char *state;     // requested
    double stored;         // the status document's State
    int32_t requestAge;    // seconds the request is older than the last change (< 0: newer)
    const char *requester; // "" a server's own request
    const char *status;
    int32_t message;       // in ErrorMessage, 0 none
    bool changed;          // State and CurrentUser replaced
    bool deleted;
};

// What a request changes depends on its type, its state and its age against LastModDate.
TEST_F(UpdateStatusDocTest, ARequestChangesOnlyAStatusDocumentItIsNotOlderThan) {
    // Each row gets a status document of its own, keyed S0, S1 and so on, so no request can affect
    // another row's result. The two odd types belong together: "review" on a newer request fails
    // with message 147, while "Other" on an older one succeeds without a change, so the age is
    // judged before the type.
    const StatusCase cases[] = {
        {"review moves on", "Review", "4", 3, -30, "", "Success", 0, true, false},
        {"approval, same state", "Approval", "5", 5, -30, "", "Success", 0, true, false},
        {"state never goes back", "Review", "3", 4, -30, "", "Success", 0, false, false},
        {"older than the last change", "Review", "4", 3, 1, "", "Success", 0, false, false},
        {"same second as the last change", "Review", "4", 3, 0, "", "Success", 0, true, false},
        {"type in lower case", "review", "4", 3, -30, "", "Failed", 147, false, false},
        {"unknown type, older", "Other", "4", 3, 30, "", "Success", 0, false, false},
        {"deletion", "DeleteStatus", "3", 3, -30, "", "Success", 0, false, true},
        {"deletion, older", "DeleteStatus", "3", 3, 30, "", "Success", 0, false, false},
        {"carried for a person", "Review", "4", 3, -30, kTestUserAlice, "Failed", 37, false,
         false},
    };
    // An hour back, so that a request dated 30 seconds after the change still lies in the past.
    const ZKDATETIME lastChange = archivon_test::nowPlus(-3600);
    struct Made {
        uint32_t status, request;
    };
    std::vector<Made> made;
    int n = 0;
    for (const StatusCase &c : cases) {
        const std::string docId = "S" + std::to_string(n++);
        const uint32_t statusId = statusDoc(docId, c.stored, {kTestUserAlice}, lastChange);
        ZKDATETIME requested = lastChange;
        ZKTIMEPARTS shift{};
        // The sign turns an age into a shift: age 1 moves the request to one second before the
        // last change, age -30 to 30 seconds after it. The other parts stay zero and move nothing.
        shift.second = -c.requestAge;
        ZKDatetimeAdjust(&shift, &requested);
        made.push_back({statusId, request(update(docId, c.type, c.state, {kTestUserBob, kCarol},
                                                 requested),
                                          c.requester)});
    }
    // No status document is stored under this key. The request is kept out of the table's results
    // because there is no document to compare afterwards.
    const uint32_t missing = request(update("NoSuchDoc", "Review", "4", {}, lastChange), "");
    // Requests that fail and requests that succeed share this pass, so the rows also show that one
    // failure does not hold up the others.
    runPass();

    // Both lists were filled in the same order, so index i means the same row in each.
    for (std::size_t i = 0; i < made.size(); ++i) {
        const StatusCase &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requestText(made[i].request, "Status"), c.status);
        EXPECT_EQ(requestText(made[i].request, "ErrorMessage"),
                  c.message != 0 ? MessageText(c.message) : "<none>");
        EXPECT_EQ(archivon_test::documentExists(dbs.libraryDb, made[i].status), !c.deleted);
        // A deleted document has no items left to read.
        if (c.deleted) continue;
        EXPECT_EQ(archivon_test::numberOf(dbs.libraryDb, made[i].status, "State"),
                  c.changed ? std::stod(c.state) : c.stored);
        // The list tells a change apart where the state cannot: the approval row asks for 5 over a
        // stored 5, so only the new names show that it was applied.
        const Names holders = c.changed ? Names{kTestUserBob, kCarol} : Names{kTestUserAlice};
        EXPECT_EQ(archivon_test::listOf(dbs.libraryDb, made[i].status, "CurrentUser"), holders);
        if (c.changed) {
            // A missing item counts as flags 0 and so fails the check as well.
            EXPECT_NE(archivon_test::flagsOf(dbs.libraryDb, made[i].status, "CurrentUser")
                              .value_or(0) & ZKITEMF_READWRITERS,
                      0u)
                << "an author item";
        }
    }
    // Shown on the console; the request records the library's failure.
    EXPECT_EQ(requestText(missing, "Status"), "Failed");
    const std::vector<std::string> lines = log();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        taskLine(std::string(MessageText(170)) + " StatusDocByID")),
              lines.end());
}

TEST_F(UpdateStatusDocTest, TheRequestDateCountsToTheSecond) {
    auto at = [](int32_t hour, int32_t minute, int32_t second, int32_t hundredth) {
        const ZKTIMEPARTS parts = {2026, 3, 15, 0, hour, minute, second, hundredth, 0, 0};
        ZKDATETIME value{};
        // EXPECT is used because the ASSERT macros return without a value, which a lambda
        // returning a date does not allow.
        EXPECT_EQ(ZKDatetimeCreate(&parts, 1, &value), 0u);
        return value;
    };
    // The half second makes the fraction matter. A request at 10:00:00.00 is earlier than the
    // change but falls in the same second and passes, while 9:59:59.99, only 0.51 seconds earlier,
    // falls in the second before and is refused.
    const ZKDATETIME change = at(10, 0, 0, 50);
    EXPECT_TRUE(TransUpdateStatusDoc::CheckDate(at(10, 0, 0, 99), change));
    EXPECT_TRUE(TransUpdateStatusDoc::CheckDate(at(10, 0, 0, 0), change)) << "the same second";
    EXPECT_FALSE(TransUpdateStatusDoc::CheckDate(at(9, 59, 59, 99), change));
    EXPECT_TRUE(TransUpdateStatusDoc::CheckDate(at(10, 0, 1, 0), change));
}

// A review finished where its status document has not arrived yet: one signed follow-up goes to
// the status document's server, which applies it once the document is there.
TEST_F(UpdateStatusDocTest, AMissingStatusDocumentIsUpdatedThroughOneFollowUp) {
    // Only the draft is stored, with no status document for M1. Both reviewers are current, so
    // Alice's turn ends with Bob still to come.
    const uint32_t draftId =
        draft("M1", {textItem("LCSTATE", "3"), textItem("RvwRouting", "2"),
                     textItem("RvwOriginator", kOlga),
                     listItem("RvwCurrent", {kTestUserAlice, kTestUserBob})});
    FixtureItems req = draftRequest("CompleteReview", draftId);
    req.push_back(textItem("Reviewer", kTestUserAlice));
    const uint32_t id = request(req);
    runPass();
    // The missing status document does not fail the review itself.
    EXPECT_EQ(requestText(id, "Status"), "Success") << requestText(id, "ErrorMessage");

    const std::vector<uint32_t> followUps = archivon_test::requestsOfType(trans, "UpdateStatusDoc");
    ASSERT_EQ(followUps.size(), 1u);
    const uint32_t followUp = followUps[0];
    // The pass that wrote the follow-up leaves it waiting. It is addressed to this same server, so
    // a later pass here can carry it out.
    EXPECT_EQ(requestText(followUp, "Status"), "Pending");
    EXPECT_EQ(requestText(followUp, "IntendedServer"), kTestServerName);
    EXPECT_EQ(requestText(followUp, "ReplicaID"), dbs.libraryReplicaId);
    EXPECT_EQ(requestText(followUp, "DocID"), "M1");
    EXPECT_EQ(requestText(followUp, "State"), "3");
    EXPECT_EQ(requestText(followUp, "UpdateType"), "Review");
    // Alice has finished, so the follow-up carries the list as it stands after her turn.
    EXPECT_EQ(archivon_test::listOf(trans, followUp, "CurrentUser"), Names{kTestUserBob});
    EXPECT_EQ(archivon_test::verifiedSigner(trans, followUp), kTestServerName);

    // The status document arrives (as replication brings it); the next pass applies the update.
    const uint32_t statusId =
        statusDoc("M1", 3, {kTestUserAlice, kTestUserBob}, archivon_test::nowPlus(-3600));
    runPass();
    EXPECT_EQ(requestText(followUp, "Status"), "Success") << requestText(followUp, "ErrorMessage");
    EXPECT_EQ(archivon_test::listOf(dbs.libraryDb, statusId, "CurrentUser"), Names{kTestUserBob});
    // Applying the follow-up does not write another one.
    EXPECT_EQ(archivon_test::requestsOfType(trans, "UpdateStatusDoc").size(), 1u);
}

// A request that lacks one of its items fails as it is read, naming the item.
TEST_F(UpdateStatusDocTest, ARequestWithoutOneOfItsItemsFails) {
    // The document exists, is older than the request and has a lower state, so the complete
    // request would be applied. A failure can then come only from the item left out.
    statusDoc("I1", 3, {kTestUserAlice}, archivon_test::nowPlus(-60));
    const FixtureItems full =
        update("I1", "Review", "4", {kTestUserBob}, archivon_test::nowPlus(0));
    std::vector<std::pair<std::string, uint32_t>> made;
    // TransType and CurrentUser stay in every request; only these five are left out in turn.
    for (const char *missing : {"DocID", "State", "RequestDate", "UpdateType", "ReplicaID"}) {
        FixtureItems items;
        for (const FixtureItem &item : full) {
            if (item.name != missing) items.push_back(item);
        }
        made.emplace_back(missing, request(items, ""));
    }
    runPass();
    const std::vector<std::string> lines = log();
    for (const auto &[missing, id] : made) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(requestText(id, "Status"), "Failed");
        // The log line is the text of message 10, a space and the item's name, which ties each
        // failure to its own request.
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            taskLine(std::string(MessageText(10)) + " " + missing)),
                  lines.end());
    }
}

}  // namespace
}  // namespace avmtran_test
