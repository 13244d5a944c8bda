// A document rendered as rich text through its form: text fields, missing fields and rich-text
// fields, into the document itself or another, and a failure that leaves the target alone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "vantra/vattach.h"
#include "zkcomp/comp_test_support.h"
#include "zkdoc/document_test_fixture.h"

namespace {

using zkapi_test::Bytes;
using zkapi_test::DocumentTest;

Bytes pabRef(uint16_t id) {
    return {0x83, 0x04, static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8)};
}

// The records of a composite: a text run's text, a paragraph reference's id after '=', else the
// library type after '#'.
std::string records(ZKHANDLE h) {
    std::string all;
    const uint32_t count = ZKCDRecordGetCount(h);
    for (uint32_t n = 1; n <= count; ++n) {
        union {
            ZKCDTEXT text;
            ZKCDPABREF ref;
            unsigned char any[512];
        } record{};
        uint32_t type = 0;
        EXPECT_EQ(ZKCDRecordGetPointer(h, n, &type, &record), ZKSUCCESS);
        if (!all.empty()) all += ",";
        if (type == 5)
            all += std::string(record.text.text, record.text.text_length);
        else if (type == 3)
            all += "=" + std::to_string(record.ref.pab_id);
        else
            all += "#" + std::to_string(type);
    }
    return all;
}

class ConvertDocumentTest : public DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        setOption(3, 1);  // documents bind to the form their "Form" item names
        const Bytes subject = zkapi_test::fieldRecord({"Subject"});
        const Bytes missing = zkapi_test::fieldRecord({"Missing"});
        const Bytes body = zkapi_test::fieldRecord({.name = "Body", .type = VTYPE_COMPOSITE});
        makeForm("Memo",
                 {zkcomp_test::textRun("Subject: "), pabRef(2), subject, zkapi_test::paragraph(),
                  missing, zkapi_test::paragraph(), body, zkcomp_test::textRun("end")});
        const NOTEID id = makeDocument({{"Form", "Memo"}, {"Subject", "Hello"}});
        source_ = openDoc(id);
        const Bytes rich =
            zkcomp_test::join({pabRef(1), zkcomp_test::textRun("rich"), zkcomp_test::paragraph()});
        ASSERT_EQ(VSFItemAppend(noteOf(source_), 0, "Body", 4, VTYPE_COMPOSITE, rich.data(),
                                static_cast<uint32_t>(rich.size())),
                  VNOERROR);
        setOption(3, 0);  // the other documents of the tests have no form
    }
    ZKHANDLE source_ = ZKNULLHANDLE;
};

TEST_F(ConvertDocumentTest, FieldsAreFilledInOrderThroughTheForm) {
    ZKHANDLE h = ZKNULLHANDLE;
    ASSERT_EQ(ZKCompositeConvertDocument(source_, source_, nullptr, &h), ZKSUCCESS);
    // "Missing" has no value and is left out; the body's paragraph id moves above the form's.
    EXPECT_EQ(records(h), "Subject: ,=2,Hello,#4,#4,=3,rich,#4,end");
    ZKCDTEXT run{};
    uint32_t type = 5;
    ASSERT_EQ(ZKCDRecordGetPointer(h, 3, &type, &run), ZKSUCCESS);
    EXPECT_EQ(run.font, 0x0100000Au) << "the field record's font";
    ASSERT_EQ(ZKCompositeClose(h, 0), ZKSUCCESS);

    ZKHANDLE out = 7;
    EXPECT_EQ(ZKCompositeConvertDocument(source_, source_, nullptr, nullptr),
              ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKCompositeConvertDocument(source_, 0x3FFFFF, nullptr, &out),
              ZKFAIL_INVALID_DOCUMENT);
    EXPECT_EQ(out, ZKNULLHANDLE);
    EXPECT_EQ(ZKCompositeConvertDocument(0x3FFFFF, source_, nullptr, &out),
              ZKFAIL_INVALID_DOCUMENT);
}

TEST_F(ConvertDocumentTest, AnotherTargetGetsTheItemsAndTheAttachments) {
    const std::string file = settings_.path() + "/attached.txt";
    std::ofstream(file) << "data";
    ASSERT_EQ(VSFNoteAttachFile(noteOf(source_), "$FILE", 5, file.c_str(), nullptr, 0x0F00),
              VNOERROR);
    const ZKHANDLE target = openDoc(makeDocument({{"Rendered", "old"}}));
    ZKHANDLE h = ZKNULLHANDLE;
    ASSERT_EQ(ZKCompositeConvertDocument(source_, target, "Rendered", &h), ZKSUCCESS);
    EXPECT_EQ(memoryText(target, "Rendered"), "<none>") << "replaced by the composite";
    ASSERT_EQ(ZKCompositeClose(h, 0), ZKSUCCESS);
    VBLOCKID item{};
    uint16_t itemType = 0;
    EXPECT_EQ(VSFItemInfo(noteOf(target), "Rendered", 8, &item, &itemType, nullptr, nullptr),
              VNOERROR);
    EXPECT_EQ(itemType, VTYPE_COMPOSITE);
    EXPECT_EQ(VSFItemInfo(noteOf(target), "$FILE", 5, nullptr, nullptr, nullptr, nullptr), VNOERROR)
        << "the attachment is copied";
    // Into itself a document gets no second copy of its attachments.
    ASSERT_EQ(ZKCompositeConvertDocument(source_, source_, nullptr, &h), ZKSUCCESS);
    uint32_t files = 0;
    VBLOCKID at{};
    for (VSTATUS st = VSFItemInfo(noteOf(source_), "$FILE", 5, &at, nullptr, nullptr, nullptr);
         st == VNOERROR;
         st = VSFItemInfoNext(noteOf(source_), at, "$FILE", 5, &at, nullptr, nullptr, nullptr))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(ConvertDocumentTest, ASourceWithoutAFormChangesNothing) {
    const ZKHANDLE plain = openDoc(makeDocument({{"Subject", "x"}}));
    const ZKHANDLE target = openDoc(makeDocument({{"Rendered", "old"}}));
    doc(target)->comp.modified = 0;
    ZKHANDLE h = 7;
    EXPECT_EQ(ZKCompositeConvertDocument(plain, target, "Rendered", &h), ZKFAIL_FORM_UNAVAIL);
    EXPECT_EQ(h, ZKNULLHANDLE);
    EXPECT_EQ(memoryText(target, "Rendered"), "old");
    EXPECT_EQ(doc(target)->comp.modified, 0u);
}

// Opening a composite on a field that the document's form declares with another type fails as a
// composite that is not there, whether the type's values would convert to rich text or not.
TEST_F(ConvertDocumentTest, OpeningAFieldOfAnotherTypeFindsNoComposite) {
    setOption(3, 1);
    makeForm("Sheet", {zkapi_test::fieldRecord({.name = "Amount", .type = VTYPE_NUMBER}),
                       zkapi_test::fieldRecord({"Title"})});
    const ZKHANDLE sheet = openDoc(makeDocument({{"Form", "Sheet"}, {"Title", "x"}}));
    setOption(3, 0);
    for (const char *field : {"Amount", "Title"}) {
        ZKHANDLE h = 7;
        EXPECT_EQ(ZKCompositeOpen(sheet, field, &h), ZKFAIL_INVALID_COMPOSITE) << field;
        EXPECT_EQ(h, ZKNULLHANDLE);
    }
}

}  // namespace
