// A forward carries the source document, rendered through its form, as its body.
#include <gtest/gtest.h>

#include <string>

#include "vantra/vmail.h"
#include "zkcomp/comp_test_support.h"
#include "zkdoc/document_test_fixture.h"
#include "zkmail.h"

namespace {

using zkapi_test::Bytes;

class MailForwardTest : public zkapi_test::DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        makeForm("Note", {zkcomp_test::textRun("Subject: "), zkapi_test::fieldRecord({"Subject"})});
        id_ = makeDocument({{"Form", "Note"}, {"Subject", "Forwarded words"}});
    }
    // Every text run of the message's "Body".
    static std::string bodyText(ZKHANDLE message) {
        ZKHANDLE body = ZKNULLHANDLE;
        EXPECT_EQ(ZKCompositeOpen(message, "Body", &body), ZKSUCCESS);
        std::string all;
        const uint32_t count = ZKCDRecordGetCount(body);
        for (uint32_t n = 1; n <= count; ++n) {
            union {
                ZKCDTEXT text;
                unsigned char any[512];
            } record{};
            uint32_t type = 0;
            EXPECT_EQ(ZKCDRecordGetPointer(body, n, &type, &record), ZKSUCCESS);
            if (type == 5) all += std::string(record.text.text, record.text.text_length);
        }
        ZKCompositeClose(body, ZKCOMPWRITEF_DISCARD_CHANGES);
        return all;
    }
    NOTEID id_ = 0;
};

TEST_F(MailForwardTest, AForwardCarriesTheDocumentThroughItsForm) {
    ZKMAIL mail{};
    mail.sendTo = "Ann Lee/Org";
    mail.body = "not used";
    ZKHANDLE message = 77;
    // A document bound to no form cannot be forwarded; nothing is left behind.
    setOption(3, 0);
    const ZKHANDLE unbound = openDoc(id_);
    EXPECT_EQ(ZKMailCreate(handle_, unbound, &mail, 1, &message), ZKFAIL_FORM_UNAVAIL);
    EXPECT_EQ(message, ZKNULLHANDLE);

    setOption(3, 1);  // documents bind to the form their "Form" item names
    const ZKHANDLE bound = openDoc(id_);
    ASSERT_EQ(ZKMailCreate(handle_, bound, &mail, 1, &message), ZKSUCCESS);
    EXPECT_EQ(memoryText(message, "Form"), "Memo");
    EXPECT_EQ(bodyText(message), "Subject: Forwarded words");
    EXPECT_EQ(ZKDocumentClose(message, 0), ZKSUCCESS);
}

}  // namespace
