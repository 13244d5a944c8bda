// Mail calls under allocation failure: a message is made whole or not at all (no document is left
// after a failure), a send leaves the message usable, and nothing is left behind.
#include <gtest/gtest.h>

#include <cstring>

#include "oomtests/oom_calls.h"
#include "vantra/vmail.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "zkcomp/comp_test_support.h"
#include "zkdoc/document_test_fixture.h"
#include "zkmail.h"

namespace zkapi_test {
namespace {

using archivon_test::AllocationFailure;

class MailAllocationTest : public DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        makeForm("Note", {zkcomp_test::textRun("Subject: "), fieldRecord({"Subject"})});
        setOption(3, 1);  // documents bind to the form their "Form" item names
        ASSERT_EQ(VSFDbCreate("self.vsf", 0, VFALSE), VNOERROR);
        ASSERT_EQ(OSSetEnvironmentVariable("MailFile", "self.vsf"), VNOERROR);
        mail_.sendTo = "Ann Lee/Org, Bob Day/Org";
        mail_.copyTo = "Cy Fox/Org";
        mail_.blindCopyTo = "Di Gray/Org";
        mail_.subject = "Plans";
        mail_.body = "Words";
    }
    void TearDown() override {
        OSSetEnvironmentVariable("MailFile", "");
        DocumentTest::TearDown();
    }
    // The documents open in the session.
    static std::size_t openDocuments() {
        std::size_t count = 0;
        for (ZKIOBJLINK *link : currentSession()->documents.buckets)
            for (; link != nullptr; link = link->next) ++count;
        return count;
    }
    ZKMAIL mail_{};
};

TEST_F(MailAllocationTest, MakingEveryKindOfMessage) {
    // A message from Ann to answer, and a document shown through its form to forward.
    ZKHANDLE received = ZKNULLHANDLE;
    ASSERT_EQ(ZKMailCreate(handle_, 0, &mail_, 0, &received), ZKSUCCESS);
    const char ann[] = "CN=Ann Lee/O=Org";
    ASSERT_EQ(MailReplaceHeaderItem(ZKIFindDocument(currentSession(), received)->comp.note,
                                    VMAIL_ITEM_FROM, ann, sizeof ann - 1),
              VNOERROR);
    const ZKHANDLE document = openDoc(makeDocument({{"Form", "Note"}, {"Subject", "Sent on"}}));
    const std::size_t documents = openDocuments();
    // A note makes the memory handle behind its item BLOCKIDs when it first gives one out, which
    // making a message from it does: the sources give one out before the handles are counted, so
    // the count holds what every run must leave behind.
    for (const ZKHANDLE source : {received, document}) {
        VBLOCKID item{};
        ASSERT_EQ(VSFItemInfo(ZKIFindDocument(currentSession(), source)->comp.note, "Form", 4,
                              &item, nullptr, nullptr, nullptr),
                  VNOERROR);
    }
    const uint32_t live = OSMemLiveHandles();
    struct Kind {
        const char *what;
        ZKHANDLE source;
        uint32_t kind;
    } const kinds[] = {{"memo", ZKNULLHANDLE, 0},
                       {"copy", received, 0},
                       {"forward", document, 1},
                       {"reply", received, 2},
                       {"reply to all", received, 3}};
    for (const AllocationFailure mode : kFailureModes) {
        for (const Kind &kind : kinds) {
            ZKHANDLE message = 77;
            EXPECT_GT(
                underEveryFailure(
                    mode,
                    [&] { return ZKMailCreate(handle_, kind.source, &mail_, kind.kind, &message); },
                    [&](uint32_t status) {
                        if (status == ZKSUCCESS) {
                            ASSERT_NE(message, ZKNULLHANDLE) << kind.what;
                            ASSERT_EQ(ZKDocumentClose(message, ZKDOCWRITEF_DISCARD_CHANGES),
                                      ZKSUCCESS);
                        }
                        EXPECT_EQ(message, status == ZKSUCCESS ? message : ZKNULLHANDLE)
                            << kind.what;
                        EXPECT_EQ(openDocuments(), documents) << kind.what;
                        EXPECT_EQ(OSMemLiveHandles(), live) << kind.what;
                    }),
                0u)
                << kind.what;
        }
    }
    EXPECT_EQ(OSMemLiveHandles(), live);
    ASSERT_EQ(ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES), ZKSUCCESS);
    ASSERT_EQ(ZKDocumentClose(received, ZKDOCWRITEF_DISCARD_CHANGES), ZKSUCCESS);
}

TEST_F(MailAllocationTest, SendingAMessage) {
    // Values the message replaces stay with its note until it is closed.
    const uint32_t live = OSMemLiveHandles();
    ZKHANDLE message = ZKNULLHANDLE;
    ASSERT_EQ(ZKMailCreate(handle_, 0, &mail_, 0, &message), ZKSUCCESS);
    for (const AllocationFailure mode : kFailureModes) {
        // Saved in the sender's mail file and given to this machine's router.
        EXPECT_GT(underEveryFailure(
                      mode, [&] { return ZKMailSend(message, ZKMAILF_SAVE_MAIL | ZKMAILF_LOCAL); }),
                  0u);
    }
    // The message is still whole and can be sent again.
    EXPECT_EQ(ZKMailSend(message, ZKMAILF_LOCAL), ZKSUCCESS);
    ASSERT_EQ(ZKDocumentClose(message, ZKDOCWRITEF_DISCARD_CHANGES), ZKSUCCESS);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

}  // namespace
}  // namespace zkapi_test
