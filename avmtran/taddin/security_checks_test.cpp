// Authenticating requests, finding servers in the address books, the requester a request acts
// for, and the rights check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "taddin/generic_addin.h"
#include "taddin/services_test_fixture.h"
#include "vantra/vacl.h"

namespace avmtran_test {
namespace {

using SecurityChecksTest = TransServicesTest;

// The message a check refused with, or 0 when it passed.
int32_t securityOutcome(AddinTransMgmt &trans) {
    try {
        // EXPECT_EQ is used because a fatal assertion can only stand in a function returning void.
        // A result other than 1 without an exception fails the test here but still gives 0 to the
        // caller.
        EXPECT_EQ(trans.CheckSecurity(), 1);
        return 0;
    } catch (const MessageFailure &failure) {
        return failure.id;
    }
}

// The requests are all made first and kept by note id, then each is opened through a fresh
// transaction object, so no state carries over between cases. The refusal number and the
// securityPassed flag have to agree in every case.
TEST_F(SecurityChecksTest, OnlyARequestSignedByItsLastUpdaterOrAServerPasses) {
    struct Case {
        const char *name;
        int32_t refusal;
    };
    // Each case makes its request, then checks it.
    const uint32_t signedByAlice = aliceRequest({{"Subject", "one"}});
    const uint32_t savedAgainByBob = aliceRequest({{"Subject", "two"}});
    // Bob writes the same Subject value again, so this case turns on who saved last and not on a
    // changed value.
    archivon_test::saveAsUser(server, "bob.id", "trans.vsf", {{"Subject", "two"}}, savedAgainByBob);
    const uint32_t changedAfterSigning = aliceRequest({{"Subject", "three"}});
    // Alice stays the last updater here, so the refusal has to come from the item that no longer
    // matches her signature.
    archivon_test::saveAsUser(server, "alice.id", "trans.vsf", {{"Subject", "changed"}},
                              changedAfterSigning);
    const uint32_t unsigned_ = archivon_test::saveAsUser(server, "alice.id", "trans.vsf",
                                                         {{"Subject", "four"}});
    const uint32_t signedByServer = archivon_test::createDocument(trans, {{"Subject", "five"}});
    archivon_test::signAsServer(trans, signedByServer, "Form", "TransactionForm");
    const std::pair<uint32_t, Case> cases[] = {
        {signedByAlice, {"signed by the last updater", 0}},
        {savedAgainByBob, {"saved again by another user, unsigned", 37}},
        {changedAfterSigning, {"an item changed after signing", 37}},
        {unsigned_, {"never signed", 37}},
        {signedByServer, {"signed and saved by a server", 0}},
    };
    for (const auto &[noteId, c] : cases) {
        SCOPED_TRACE(c.name);
        AddinTransMgmt &checked = request(noteId);
        EXPECT_EQ(securityOutcome(checked), c.refusal);
        // The flag is read after the exception as well: a refused request must leave it at 0.
        EXPECT_EQ(checked.securityPassed, c.refusal == 0 ? 1 : 0);
    }

    // A document never saved has no $UpdatedBy.
    ZKHANDLE fresh = 0;
    ASSERT_EQ(ZKDocumentCreate(trans, 0, &fresh), 0u);
    // The object is built by hand because request() opens a saved document by its note id. The
    // fixture closes only what request() made, so this test closes the document itself.
    AddinTransMgmt unsaved(trans, 0, fresh);
    EXPECT_EQ(securityOutcome(unsaved), 117);
    ZKDocumentClose(fresh, ZKDOCWRITEF_DISCARD_CHANGES);
}

TEST_F(SecurityChecksTest, AServerIsLookedForInEveryAddressBookOfNamesInTurn) {
    // This address book has the lookup view but no server in it, while noview.vsf lacks the view.
    // Both are closed at once, since the lookup is given only file names.
    ZKHANDLE empty = archivon_test::createDatabase("empty.vsf");
    archivon_test::addServersLookup(empty);
    ZKDatabaseClose(empty, 0);
    ZKDatabaseClose(archivon_test::createDatabase("noview.vsf"), 0);

    struct Case {
        const char *names;
        const char *name;
        int32_t listed;
    };
    // The search goes on past a book that merely lacks the name: "empty.vsf, names.vsf" gives 1,
    // with or without the blank after the comma. A book without the view, or one that is missing,
    // ends it: "noview.vsf, names.vsf" gives 0 although names.vsf lists the server. A user's name
    // gives 0 too, since only servers count.
    const Case cases[] = {
        {"", kTestServerName, 1},
        {"names.vsf", "cn=srv1/o=test", 1},
        {"names.vsf", "Srv1/Test", 1},
        {"empty.vsf, names.vsf", kTestServerName, 1},
        {"empty.vsf,names.vsf", kTestServerName, 1},
        {"empty.vsf", kTestServerName, 0},
        {"names.vsf", kTestUserAlice, 0},
        {"noview.vsf, names.vsf", kTestServerName, 0},
        {"missing.vsf, names.vsf", kTestServerName, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.names) + " / " + c.name);
        // Names is set before the object is made, so the case holds whether the value is read on
        // construction or during the lookup.
        setNames(c.names);
        AddinTransMgmt looking;
        EXPECT_EQ(looking.LookupName(c.name), c.listed);
    }
    const std::vector<std::string> log = archivon_test::serverLogLines(server);
    const std::string shown = std::string(MessageText(177)) + " names.vsf";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string &line) {
        return line.find(shown) != std::string::npos;
    })) << "an address book that cannot be opened is shown";
}

TEST_F(SecurityChecksTest, TheSignerMustBeTheLastUpdaterOrAServer) {
    AddinTransMgmt checking;
    // The last updater is put straight into the object, so the comparison is tested without a
    // document. Alice is accepted in full, lower-case and abbreviated form; the server is accepted
    // though it is not the last updater; an empty signer is refused.
    std::strcpy(checking.lastUpdater, kTestUserAlice);
    const std::pair<const char *, int32_t> signers[] = {
        {kTestUserAlice, 1}, {"cn=alice/o=test", 1}, {"Alice/Test", 1},
        {kTestUserBob, 0},   {kTestServerName, 1},   {"", 0},
    };
    for (const auto &[signer, accepted] : signers) {
        EXPECT_EQ(checking.VerifyLastSigner(signer), accepted) << signer;
    }
}

TEST_F(SecurityChecksTest, ForgedRequesterItemsNeverSurviveTheServersSave) {
    // Alice herself sets items that a server writes when it forwards a request, and signs them, so
    // the signature is valid and cannot expose the forgery.
    const uint32_t forged = aliceRequest(
        {{"LastUpdatedBy", kTestUserBob}, {"IsForwarded", "1"}, {"AllowRetry", "YES"}});
    AddinTransMgmt &checked = request(forged);
    ASSERT_EQ(checked.CheckSecurity(), 1);
    // The requester comes from who really saved the document, Alice, and not from the
    // LastUpdatedBy item that names Bob.
    EXPECT_STREQ(checked.requester, kTestUserAlice);
    EXPECT_STREQ(checked.isForwarded, "");
    // The cast fixes the argument's type: message numbers are passed as int32_t, platform failure
    // codes as uint32_t, as in the retry test below.
    checked.LogTransFail(static_cast<int32_t>(38));

    // From here the stored document is read and not the object, to see what the server's save
    // really wrote.
    EXPECT_EQ(item(forged, "LastUpdatedBy"), kTestUserAlice);
    EXPECT_EQ(item(forged, "IsForwarded"), "<none>");
    EXPECT_EQ(item(forged, "Status"), MessageText(MSG_STATUS_FAILED_RETRY));
    EXPECT_EQ(archivon_test::verifiedSigner(trans, forged), kTestServerName)
        << "an authenticated request's outcome is signed, so a retry can authenticate it";
    EXPECT_EQ(archivon_test::lastUpdaterOf(trans, forged), kTestServerName);

    // Saved by the server, the request still acts for Alice.
    AddinTransMgmt &again = request(forged);
    // The last updater is now the server, so Alice's name can only come from the LastUpdatedBy
    // item that the server's own save corrected.
    ASSERT_EQ(again.CheckSecurity(), 1);
    EXPECT_EQ(again.lastUpdaterIsServer, 1);
    EXPECT_STREQ(again.requester, kTestUserAlice);
}

// The retry pass over the requests of this test's transaction database.
void runRetryPass(ZKHANDLE transDb, uint32_t retryView) {
    // The task is not started: the pass is given just the database handle and the view to walk.
    GenericAddin task(0);
    task.hDb = transDb;
    task.retryViewId = retryView;
    task.ProcessRetry();
    // The handle belongs to the fixture, which closes it in TearDown, so it is taken out of the
    // task before the task is destroyed.
    task.hDb = 0;
}

TEST_F(SecurityChecksTest, ARequestThatFailedAuthenticationIsNeverSignedNorRetried) {
    const uint32_t retryView = archivon_test::addSortedView(
        trans, "FailedRetryTransactions", "SELECT Status = \"FailedRetry\"", "@Created");
    // The order matters: Status must stay at index 1, because the forged copy below replaces that
    // element by position.
    const TextItems retryable = {{"AllowRetry", "YES"},
                                 {"Status", "Pending"},
                                 {"RetryFailCount", "0"},
                                 {"RetryFailCountLeft", "0"}};
    // Changed by Bob after Alice signed it: refused, and refused for good.
    const uint32_t tampered = aliceRequest(retryable);
    archivon_test::saveAsUser(server, "bob.id", "trans.vsf", {{"DocID", "other"}}, tampered);
    AddinTransMgmt &refused = request(tampered);
    EXPECT_EQ(securityOutcome(refused), 37);
    // AllowRetry is YES here as well, yet a failed authentication must be stored as Failed, which
    // the view does not select.
    refused.LogTransFail(static_cast<int32_t>(37));
    // Saved by a user as if it had failed before, never authenticated by the task.
    TextItems forgedRetry = retryable;
    // This status alone brings the request into the retry view, although the server never saved
    // it. Form and IntendedServer are added by hand because only aliceRequest() fills them in.
    forgedRetry[1] = {"Status", "FailedRetry"};
    forgedRetry.push_back({"Form", "TransactionForm"});
    forgedRetry.push_back({"IntendedServer", kTestServerName});
    const uint32_t forged =
        archivon_test::saveAsUser(server, "alice.id", "trans.vsf", forgedRetry);
    // Authenticated, then failed with a retryable failure.
    const uint32_t genuine = aliceRequest(retryable);
    AddinTransMgmt &failed = request(genuine);
    ASSERT_EQ(failed.CheckSecurity(), 1);
    failed.LogTransFail(static_cast<uint32_t>(ZKFAIL_NOT_FOUND));
    // The request began as Pending and is expected to be Pending after the pass, so without this
    // step a request that never failed would satisfy the later check too.
    ASSERT_EQ(item(genuine, "Status"), MessageText(MSG_STATUS_FAILED_RETRY));

    runRetryPass(trans, retryView);

    // The two get here differently: the tampered one was already Failed before the pass, the
    // forged one was selected by the view and refused during it.
    for (uint32_t noteId : {tampered, forged}) {
        SCOPED_TRACE(noteId == tampered ? "tampered" : "forged");
        EXPECT_EQ(item(noteId, "Status"), MessageText(MSG_STATUS_FAILED));
        EXPECT_NE(item(noteId, "ErrorMessage").find(MessageText(37)), std::string::npos);
        EXPECT_NE(archivon_test::verifiedSigner(trans, noteId), kTestServerName);
    }
    EXPECT_EQ(item(genuine, "Status"), MessageText(MSG_STATUS_PENDING));
    // The pass changes Status, so it has to sign again; otherwise the next CheckSecurity would
    // refuse the request it has just released.
    EXPECT_EQ(archivon_test::verifiedSigner(trans, genuine), kTestServerName);
    AddinTransMgmt &retried = request(genuine);
    ASSERT_EQ(retried.CheckSecurity(), 1);
    EXPECT_STREQ(retried.requester, kTestUserAlice);
}

TEST_F(SecurityChecksTest, TheRightsCheckTakesTheRequestersLevelAndPassesAServer) {
    // The server gets only level 2 here, so when its own request passes at level 6 that cannot
    // come from this ACL.
    archivon_test::storeAcl(library, {{ACL_DEFAULT_NAME, 0},
                       {kTestServerName, 2},
                       {kTestUserAlice, 3},
                       {kTestUserBob, 2},
                       // someone else manages the library: an ACL always keeps a Manager
                       {"CN=Library Admin/O=Test", 6}});
    const uint32_t byAlice = aliceRequest();
    const uint32_t byBob = archivon_test::signedRequest(server, "bob.id", "trans.vsf",
                                                        {{"Form", "TransactionForm"}});
    // Forwarded by a server for Alice, and a follow-up a server made for itself.
    const uint32_t forwarded =
        archivon_test::createDocument(trans, {{"LastUpdatedBy", kTestUserAlice}});
    // Without a LastUpdatedBy item the request acts for the server itself, while the one above
    // acts for Alice.
    const uint32_t followUp = archivon_test::createDocument(trans, {});
    for (uint32_t noteId : {forwarded, followUp}) {
        archivon_test::signAsServer(trans, noteId, "Form", "TransactionForm");
    }
    struct Case {
        const char *name;
        uint32_t noteId;
        uint16_t level;
        int32_t refusal;
    };
    const Case cases[] = {
        {"Alice, Author asked", byAlice, 3, 0},
        {"Alice, Editor asked", byAlice, 4, 37},
        {"Bob, Author asked", byBob, 3, 37},
        {"forwarded for Alice, Author asked", forwarded, 3, 0},
        {"forwarded for Alice, Editor asked", forwarded, 4, 37},
        {"the server's own, Manager asked", followUp, 6, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AddinTransMgmt &checked = request(c.noteId);
        int32_t refusal = 0;
        try {
            // CheckSecurity is not called first, so the requester has to be worked out within this
            // call. For the forwarded request Alice's level 3 counts: asking for 3 passes, asking
            // for 4 is refused with 37, although a server signed it.
            checked.CheckRequesterRights(c.level, library);
        } catch (const MessageFailure &failure) {
            refusal = failure.id;
        }
        EXPECT_EQ(refusal, c.refusal);
    }
}

}  // namespace
}  // namespace avmtran_test
