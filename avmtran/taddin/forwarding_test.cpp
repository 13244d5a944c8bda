// Finding the master server of a library and forwarding requests to it.
#include <gtest/gtest.h>

#include <string>

#include "avutil/failures.h"
#include "taddin/services_test_fixture.h"

namespace avmtran_test {
namespace {

// Tests how AddinTransMgmt picks a library's master server and hands a request over to it. Each
// test first writes server profiles into the library, since GetMasterServer reads them through a
// view, and the forwarding tests then load a saved request and call ForwardTransaction. What was
// forwarded is checked on the stored request: its address, recorded requester and signer. The
// three names differ in one letter, so their order in the view is A, B, C.
constexpr const char *kServerA = "CN=SrvA/O=Test";
constexpr const char *kServerB = "CN=SrvB/O=Test";
constexpr const char *kServerC = "CN=SrvC/O=Test";

class ForwardingTest : public TransServicesTest {
  protected:
    void SetUp() override {
        TransServicesTest::SetUp();
        // GetMasterServer opens the view by this name and raises message 51 without it. Sorting by
        // Server makes the walk's order independent of the order in which profiles are created.
        archivon_test::addSortedView(library, "ServerProfileInfo",
                                     "SELECT Form = \"ServerProfile\"", "Server");
    }
    // Fills every item GetMasterServer reads from a master's profile, as a missing one would
    // raise. Index 3 is the character after "CN=", so "CN=SrvB/O=Test" gives "libraries/S.vsf".
    uint32_t profile(const char *serverName, const char *isMaster) {
        return archivon_test::createDocument(
            library, {{"Form", "ServerProfile"},
                      {"Server", serverName},
                      {"IsMaster", isMaster},
                      {"HomeLibraryPath", std::string("libraries/") + serverName[3] + ".vsf"},
                      {"HomeServer", serverName}});
    }
    // Closing with flags 0 stores the changed item; the discarding flag used elsewhere would lose
    // it.
    void makeMaster(uint32_t profileId, const char *isMaster) {
        ZKHANDLE document = 0;
        ASSERT_EQ(ZKDocumentOpen(library, profileId, 0, &document), 0u);
        ZKItemPut(document, "IsMaster", ZKTYPE_TEXT, 0, ZKTYPE_TEXT, isMaster, 0);
        ASSERT_EQ(ZKDocumentClose(document, 0), 0u);
    }
};

// Created as C, A, B but walked as A, B, C: A is passed over for its "0", B is taken, and the walk
// stops before C.
TEST_F(ForwardingTest, TheMasterIsTheFirstProfileInViewOrderWhoseIsMasterIsOne) {
    profile(kServerC, "1");
    profile(kServerA, "0");
    profile(kServerB, "1");
    AddinTransMgmt finder;
    ASSERT_EQ(finder.GetMasterServer(library), 1);
    EXPECT_STREQ(finder.masterServer, kServerB);
    EXPECT_STREQ(finder.homeServer, kServerB);
    EXPECT_STREQ(finder.homeLibraryPath, "libraries/S.vsf");
}

// Neither "0" nor an empty text equals "1", so the walk runs to the end of the view and the name
// stays as cleared at the start, which raises message 51.
TEST_F(ForwardingTest, WithoutAMasterProfileTheMasterIsUnknown) {
    profile(kServerA, "0");
    profile(kServerB, "");
    AddinTransMgmt finder;
    int32_t refusal = 0;
    try {
        finder.GetMasterServer(library);
    } catch (const MessageFailure &failure) {
        refusal = failure.id;
    }
    EXPECT_EQ(refusal, 51);
    EXPECT_STREQ(finder.masterServer, "");
}

TEST_F(ForwardingTest, ARequestGoesToTheMasterWithItsRequesterOnceAndOnlyItsAddressAfter) {
    const uint32_t master = profile(kServerB, "1");
    const uint32_t requestId = aliceRequest({{"Subject", "review"}});

    AddinTransMgmt &first = request(requestId);
    ASSERT_EQ(first.CheckSecurity(), 1);
    ASSERT_EQ(first.ForwardTransaction(library), 1);
    EXPECT_EQ(first.hDoc, 0u) << "a forwarded request is saved and closed";
    EXPECT_EQ(item(requestId, "IntendedServer"), kServerB);
    EXPECT_EQ(item(requestId, "LastUpdatedBy"), kTestUserAlice);
    EXPECT_EQ(item(requestId, "IsForwarded"), "1");
    // Forwarding signs anew, so the stored signature is now this server's and no longer Alice's.
    EXPECT_EQ(archivon_test::verifiedSigner(trans, requestId), kTestServerName);

    // The master changed meanwhile: forwarded again, only the address changes.
    makeMaster(master, "0");
    // C is found only because B lost its "1" first; with both set, B would still come first in the
    // view.
    profile(kServerC, "1");
    AddinTransMgmt &second = request(requestId);
    ASSERT_EQ(second.CheckSecurity(), 1);
    // The requester is still Alice although the server signed the document, so the person recorded
    // at the first forwarding is carried along.
    EXPECT_STREQ(second.requester, kTestUserAlice);
    ASSERT_EQ(second.ForwardTransaction(library), 1);
    EXPECT_EQ(item(requestId, "IntendedServer"), kServerC);
    EXPECT_EQ(item(requestId, "LastUpdatedBy"), kTestUserAlice);
    EXPECT_EQ(item(requestId, "IsForwarded"), "1");
    EXPECT_EQ(archivon_test::verifiedSigner(trans, requestId), kTestServerName);
}

// ForwardTransaction returns 0 as soon as the master's name matches its own, before it changes,
// signs or saves anything. Alice's signature therefore stays valid.
TEST_F(ForwardingTest, OnTheMasterNothingChanges) {
    profile(kTestServerName, "1");
    const uint32_t requestId = aliceRequest({{"Subject", "review"}});
    AddinTransMgmt &onMaster = request(requestId);
    ASSERT_EQ(onMaster.CheckSecurity(), 1);
    EXPECT_EQ(onMaster.ForwardTransaction(library), 0);
    EXPECT_NE(onMaster.hDoc, 0u) << "the caller goes on with the request";
    // The handle stays open when nothing was forwarded, so the test closes it and sets it to 0, as
    // ForwardTransaction does itself after a hand-over.
    ZKDocumentClose(onMaster.hDoc, ZKDOCWRITEF_DISCARD_CHANGES);
    onMaster.hDoc = 0;
    EXPECT_EQ(item(requestId, "IntendedServer"), kTestServerName);
    EXPECT_EQ(item(requestId, "IsForwarded"), "<none>");
    EXPECT_EQ(archivon_test::verifiedSigner(trans, requestId), kTestUserAlice);
    EXPECT_EQ(archivon_test::lastUpdaterOf(trans, requestId), kTestUserAlice);
}

TEST_F(ForwardingTest, AnUnauthenticatedRequestIsNeverForwarded) {
    profile(kServerB, "1");
    const uint32_t requestId = archivon_test::saveAsUser(
        server, "alice.id", "trans.vsf", {{"IntendedServer", kTestServerName}});
    // CheckSecurity is not called here: ForwardTransaction runs it itself while securityPassed is
    // 0. Its refusal, message 37, comes before the master is looked up, so the address stays
    // unchanged.
    AddinTransMgmt &unsignedRequest = request(requestId);
    int32_t refusal = 0;
    try {
        unsignedRequest.ForwardTransaction(library);
    } catch (const MessageFailure &failure) {
        refusal = failure.id;
    }
    EXPECT_EQ(refusal, 37);
    EXPECT_EQ(item(requestId, "IntendedServer"), kTestServerName);
}

}  // namespace
}  // namespace avmtran_test
