// The field calls over forms with inserted subforms, by position and by name.
#include <gtest/gtest.h>

#include "zkform/form_test_fixture.h"

namespace zkapi_test {
namespace {

// Each test starts with a form "Order" of three own fields and an inserted subform "Address" of
// two. FormTest supplies the database, handle_ and the helpers that write notes, so SetUp of the
// base must run first.
class FieldCallsTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        makeSubform("Address", {fieldRecord({"Street"}), fieldRecord({"City"})});
        form_ =
            makeForm("Order", {fieldRecord({"Customer"}), fieldRecord({"Date"}),
                               subformHotspot("Address"), hotspotEnd(), fieldRecord({"Total"})});
    }
    NOTEID form_ = 0;
};

TEST_F(FieldCallsTest, SubformFieldsCountOnlyWhileTheOptionIsOn) {
    // Three fields of the form plus two of the subform make 5, and the walk meets the subform's
    // fields where it is inserted, between "Date" and "Total".
    EXPECT_EQ(ZKFieldGetCount(handle_, form_), 5u);
    EXPECT_EQ(listed(form_),
              (std::vector<std::string>{"Customer", "Date", "Street", "City", "Total"}));

    // This call puts the listing on "Customer" before the option changes. The walk below is
    // expected to go on from there, so it starts at "Date" and passes over "Street" and "City".
    ZKFIELD field{};
    EXPECT_EQ(ZKFieldList(handle_, form_, ZKLIST_FIRST, &field), ZKSUCCESS);
    setReadSubformFields(0);
    EXPECT_EQ(ZKFieldGetCount(handle_, form_), 3u);
    EXPECT_EQ(listed(form_), (std::vector<std::string>{"Date", "Total"}));
    EXPECT_EQ(ZKFieldList(handle_, form_, ZKLIST_LAST, &field), ZKFAIL_END_OF_DATA);
    // The record was filled by the successful ZKLIST_FIRST call, so an empty name shows that a
    // failed listing call clears it.
    EXPECT_EQ(field.name[0], '\0');
}

TEST_F(FieldCallsTest, FetchIsCaseBlindWithoutPrefixes) {
    ZKFIELD field{};
    EXPECT_EQ(ZKFieldFetch(handle_, form_, "customer", &field), ZKSUCCESS);
    EXPECT_STREQ(field.name, "Customer");
    // A leading part of a name is no match, even though "Customer" is the one field starting with
    // it.
    EXPECT_EQ(ZKFieldFetch(handle_, form_, "Cust", &field), ZKFAIL_INVALID_FIELD);
    EXPECT_EQ(ZKFieldFetch(handle_, form_, "CITY", &field), ZKSUCCESS);
    // The name passed in lies inside the record that receives the result. The fetch must therefore
    // take the name before it clears or fills that record.
    std::strcpy(field.name, "total");
    EXPECT_EQ(ZKFieldFetch(handle_, form_, field.name, &field), ZKSUCCESS);
    EXPECT_STREQ(field.name, "Total");
    setReadSubformFields(0);
    EXPECT_EQ(ZKFieldFetch(handle_, form_, "City", &field), ZKFAIL_INVALID_FIELD);
    // An empty name counts as a missing parameter and not as an unknown field.
    EXPECT_EQ(ZKFieldFetch(handle_, form_, "", &field), ZKFAIL_NULL_PARAMETER);
}

TEST_F(FieldCallsTest, SubformsAndUnknownNotes) {
    FORMSPEC *subform = nullptr;
    // An ASSERT, because the spec is dereferenced next to get the subform's note id.
    ASSERT_EQ(_ZKISubformGetSpecByName(currentSession(), database_, "Address", 0, &subform),
              ZKSUCCESS);
    // A subform's note id is accepted wherever a form's is, here with the two fields of "Address".
    EXPECT_EQ(ZKFieldGetCount(handle_, subform->head.noteId), 2u);
    // The count call has no status to return, so an unknown note shows as 0 fields.
    EXPECT_EQ(ZKFieldGetCount(handle_, 0x7FF0), 0u);
    ZKFIELD field{};
    // A value other than zero, so that the check after the failed call proves the record was
    // cleared.
    field.flags = 7;
    EXPECT_EQ(ZKFieldList(handle_, 0x7FF0, ZKLIST_NEXT, &field), ZKFAIL_INVALID_FORM);
    EXPECT_EQ(field.flags, 0u);
    EXPECT_EQ(ZKFieldList(handle_, form_, 9, &field), ZKFAIL_ILLEGAL_ENUM);
    // No earlier call in this test placed the listing on a field, so there is no current entry.
    // The two failed calls above must not create one.
    EXPECT_EQ(ZKFieldList(handle_, form_, ZKLIST_CURRENT, &field), ZKFAIL_DATA_UNAVAIL);
}

TEST_F(FieldCallsTest, DescriptionKeywordsAndFormulasOnRequest) {
    // The four keyword fields share 0x0202 and differ in the two top bits: both set gives "allow
    // new", 0x8000 radio buttons, 0x4000 check boxes and neither a standard list.
    const NOTEID id =
        makeForm("Keywords", {fieldRecord({.name = "Plain",
                                           .defaultFormula = "\"x\"",
                                           .validation = "1",
                                           .description = "Help"}),
                              fieldRecord({.name = "Any", .flags = 0x0202 | 0xC000}),
                              fieldRecord({.name = "Radio", .flags = 0x0202 | 0x8000}),
                              fieldRecord({.name = "Box", .flags = 0x0202 | 0x4000}),
                              fieldRecord({.name = "List", .flags = 0x0202}),
                              fieldRecord({.name = "People", .type = VTYPE_USERDATA})});
    ZKFIELD field{};
    ASSERT_EQ(ZKFieldFetch(handle_, id, "Plain", &field), ZKSUCCESS);
    EXPECT_STREQ(field.description, "Help");
    EXPECT_EQ(field.keyword_kind, uint32_t{ZKKEYWORDS_NONE});
    EXPECT_EQ(field.keywords, nullptr);
    EXPECT_EQ(field.validation_formula, nullptr);  // formulas only on request
    const uint32_t on = 1;
    // The field has already been fetched once without formulas. Setting the property must affect
    // the next fetch all the same.
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_FETCH_DESIGN_FORMULA, &on), ZKSUCCESS);
    ASSERT_EQ(ZKFieldFetch(handle_, id, "Plain", &field), ZKSUCCESS);
    EXPECT_STREQ(field.default_formula, "\"x\"");
    EXPECT_STREQ(field.validation_formula, "1");
    // With formulas requested, a formula the field does not have is still null and not an empty
    // text.
    EXPECT_EQ(field.translation_formula, nullptr);

    const struct {
        const char *name;
        uint32_t kind;
    } kinds[] = {{"Any", ZKKEYWORDS_ALLOW_NEW},
                 {"Radio", ZKKEYWORDS_RADIO},
                 {"Box", ZKKEYWORDS_CHECKBOX},
                 {"List", ZKKEYWORDS_STANDARD}};
    for (const auto &k : kinds) {
        ASSERT_EQ(ZKFieldFetch(handle_, id, k.name, &field), ZKSUCCESS);
        EXPECT_EQ(field.keyword_kind, k.kind) << k.name;
        // The keyword bits are reported through keyword_kind and must not leak into flags: 0xC202
        // for "Any" may leave 0x0002 at most, as 0x0200 and 0xC000 lie outside the mask.
        EXPECT_EQ(field.flags & ~0x3D3Fu, 0u) << k.name;
    }
    ASSERT_EQ(ZKFieldFetch(handle_, id, "People", &field), ZKSUCCESS);
    // The record of "People" sets no flags. The bit comes from its data type, for which fillField
    // adds kAuthorsFlag.
    EXPECT_NE(field.flags & ZKFIELDF_READWRITERS, 0u);
}

}  // namespace
}  // namespace zkapi_test
