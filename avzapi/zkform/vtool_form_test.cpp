// Forms made by "vtool form create" from a description, read by the library: documents of the
// form open bound to it (the default strict binding), its fields carry their kinds, item flags
// and default formulas, and an item the form does not declare is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "avzapi.h"
#include "runtime/runtime_test_support.h"
#include "zkdbase/database_fixture.h"

namespace zkapi_test {
namespace {

class VtoolFormTest : public ZKDatabaseTest {
  protected:
    vantra::test::ProcessResult vtool(const std::vector<std::string> &args) {
        return vantra::test::runVtool(settings_.path() + "/VANTRA.INI", args);
    }
};

TEST_F(VtoolFormTest, DocumentsOpenBoundToTheFormAndTakeItsTypes) {
    vantra::test::writeFile(settings_.path() + "/order.txt",
                            "form: Order\n"
                            "field: Subject text\n"
                            "field: Amount number default 5\n"
                            "field: Tags textlist\n"
                            "field: DocReaders readers\n");
    vantra::test::ProcessResult r;
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"db", "create", "orders.vsf"},
          {"form", "create", "orders.vsf", settings_.path() + "/order.txt"},
          {"doc", "put", "orders.vsf", "Form=text:Order", "Subject=text:Äpfel", "Amount=number:3",
           "Tags=textlist:a,b"}}) {
        r = vtool(args);
        ASSERT_EQ(r.exitCode, 0) << args[0] << " " << args[1] << ": " << r.err;
    }
    const auto order = static_cast<uint32_t>(std::stoul(r.out.substr(0, r.out.find(' '))));
    const ZKHANDLE db = open("orders.vsf");
    const uint32_t form = ZKFormLocateByName(db, "Order");
    ASSERT_NE(form, 0u);
    ASSERT_EQ(ZKFieldGetCount(db, form), 4u);
    ZKFIELD field{};
    ASSERT_EQ(ZKFieldFetch(db, form, "Amount", &field), ZKSUCCESS);
    EXPECT_EQ(field.value_type, static_cast<uint32_t>(ZKTYPE_NUMBER));
    ASSERT_EQ(ZKFieldFetch(db, form, "DocReaders", &field), ZKSUCCESS);
    EXPECT_EQ(field.value_type, static_cast<uint32_t>(ZKTYPE_TEXT_LIST));
    EXPECT_EQ(field.flags & (ZKFIELDF_READERS | ZKFIELDF_NAMES | ZKFIELDF_EDITABLE),
              static_cast<uint32_t>(ZKFIELDF_READERS | ZKFIELDF_NAMES | ZKFIELDF_EDITABLE));

    ZKHANDLE document = ZKNULLHANDLE;
    ASSERT_EQ(ZKDocumentOpen(db, order, 0, &document), ZKSUCCESS);
    double amount = 0;
    uint32_t wanted = ZKTYPE_NUMBER;
    EXPECT_EQ(ZKItemFetch(document, "Amount", nullptr, nullptr, &wanted, &amount), ZKSUCCESS);
    EXPECT_EQ(amount, 3.0);
    char tags[32] = "";
    uint32_t length = sizeof tags;
    wanted = ZKTYPE_TEXT;
    EXPECT_EQ(ZKItemFetch(document, "Tags", nullptr, &length, &wanted, tags), ZKSUCCESS);
    EXPECT_STREQ(tags, "a, b");
    // Only the form's fields are read or written.
    EXPECT_EQ(ZKItemGetInfo(document, "Unknown", nullptr, nullptr, nullptr), ZKFAIL_INVALID_FIELD);
    EXPECT_EQ(ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES), ZKSUCCESS);
    EXPECT_EQ(ZKDatabaseClose(db, 0), ZKSUCCESS);
}

}  // namespace
}  // namespace zkapi_test
