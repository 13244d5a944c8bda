// Reading forms and subforms into their cached specs.
#include <gtest/gtest.h>

#include "zkform/form_test_fixture.h"

namespace zkapi_test {
namespace {

using FormSpecTest = FormTest;

// Lists only the top-level table entries, with inserted subforms in brackets, so a subform's
// fields don't show up here. The subform pointer has to be tested first, because a subform entry
// keeps its other members zero and building a string from its null name would be undefined.
std::vector<std::string> entryNames(const FORMSPEC *spec) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < spec->entryCount; ++i) {
        const FIELDSPEC &e = spec->entries[i];
        names.push_back(e.subform != nullptr ? "[" + std::string(e.subform->name) + "]" : e.name);
    }
    return names;
}

TEST_F(FormSpecTest, ReadsTitleFlagsAndFormRecordOnce) {
    // The first title is split at the backslash into menu "Reports" and cascade "Monthly", while
    // the second, "M", becomes the spec's name. The letters C and D in the flags text each raise
    // one library flag.
    const NOTEID id = makeDesign({"Reports\\Monthly", "M"}, "CD", {join({fieldRecord({"A"})})});
    FORMSPEC *spec = formSpec(id);
    ASSERT_NE(spec, nullptr);
    EXPECT_STREQ(spec->name, "M");
    EXPECT_STREQ(spec->menu, "Reports");
    EXPECT_STREQ(spec->cascade, "Monthly");
    EXPECT_EQ(spec->libraryFlags & (ZKFORMF_NO_COMPOSE_MENU | ZKFORMF_NO_QUERY_FORM),
              uint32_t{ZKFORMF_NO_COMPOSE_MENU | ZKFORMF_NO_QUERY_FORM});
    EXPECT_EQ(spec->background, 1u);
    EXPECT_EQ(spec->platformFlags, 0x80u);
    EXPECT_EQ(formSpec(id), spec);  // the cached spec answers again
    // The id is already cached as a form, but that does not make it acceptable as a subform: the
    // same id must still be refused by kind.
    EXPECT_EQ(ZKISubformGetSpec(database_, id, &spec), ZKFAIL_INVALID_SUBFORM);
}

TEST_F(FormSpecTest, BodyWithNestedFormulaChosenAndMissingSubforms) {
    // Address has to be stored before the form is read, because the reader finds an inserted
    // subform by name and takes its fields from that note, not from the records inside the
    // hotspot.
    makeSubform("Address", {fieldRecord({"Street"}), fieldRecord({"City"})});
    const NOTEID id = makeDesign(
        {"Order"}, nullptr,
        {join({fieldRecord({"Customer"}), paragraph(),
               // An inserted subform whose hotspot nests another: skipped as a whole.
               subformHotspot("Address"), subformHotspot("Inner"), fieldRecord({"Hidden1"}),
               hotspotEnd(), fieldRecord({"Hidden2"}), hotspotEnd(), fieldRecord({"Total"})}),
         // A second "$Body" item: a formula-chosen subform, a missing one, an older field record.
         join({subformHotspot("@If(1;\"a\";\"b\")", 0x10), fieldRecord({"Hidden3"}), hotspotEnd(),
               subformHotspot("Nowhere"), hotspotEnd(),
               fieldRecord({.name = "Legacy", .old = true})})});
    FORMSPEC *spec = formSpec(id);
    ASSERT_NE(spec, nullptr);
    // Tracing the nesting depth: Address opens level 1 and Inner level 2, the first end returns to
    // 1, so Hidden2 is still skipped, and the second end returns to 0, so Total counts. Neither
    // the formula-chosen subform nor the missing one leaves an entry, and the missing one does not
    // make the read fail.
    EXPECT_EQ(entryNames(spec),
              (std::vector<std::string>{"Customer", "[Address]", "Total", "Legacy"}));
    EXPECT_EQ(spec->insertedSubforms, 1u);
    // Five fields come from four entries: Customer, Street and City through Address, Total and
    // Legacy.
    EXPECT_EQ(spec->totalFields, 5u);
    // Positions start at 1 and run through the subform: Customer 1, Street 2, City 3, Total 4,
    // Legacy 5. This needs the option to read subform fields, which the test leaves at its
    // default.
    EXPECT_EQ(ZKIFormSpecGetFieldSpec(spec, 3)->name, std::string("City"));
    EXPECT_EQ(ZKIFormSpecGetFieldSpec(spec, 5)->name, std::string("Legacy"));
    EXPECT_EQ(ZKIFormSpecGetFieldSpec(spec, 6), nullptr);
}

// A pop-up or button inside an inserted subform (their hotspots have the older begin) nests like
// any hotspot: the subform's fields after it are not taken for the form's own.
TEST_F(FormSpecTest, PopupsInsideAnInsertedSubformNest) {
    makeSubform("Address", {fieldRecord({"Street"}), fieldRecord({"City"})});
    VCDHOTSPOTBEGIN popup{};
    popup.signature = VCD_SIG_HOTSPOTBEGIN_OLD;
    // The record length includes the two data bytes appended below, and dataLength must state the
    // same two.
    popup.length = static_cast<uint16_t>(ODSLength(ODS_CDHOTSPOTBEGIN) + 2);
    popup.type = 1;
    popup.flags = 4;
    popup.dataLength = 2;
    const Bytes popupBegin = archivon_test::cdRecord(ODS_CDHOTSPOTBEGIN, &popup, {'x', 0});
    const NOTEID id = makeDesign(
        {"Order"}, nullptr,
        {join({subformHotspot("Address"), fieldRecord({"Street"}), popupBegin, paragraph(),
               hotspotEnd(), fieldRecord({"City"}), hotspotEnd(), fieldRecord({"Total"})})});
    FORMSPEC *spec = formSpec(id);
    ASSERT_NE(spec, nullptr);
    // If the older begin were not counted, the pop-up's end would close Address and City would be
    // listed as the form's own field.
    EXPECT_EQ(entryNames(spec), (std::vector<std::string>{"[Address]", "Total"}));
    EXPECT_EQ(spec->totalFields, 3u);
    uint32_t count = 0;
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
    // The sizing pass walks the body separately from the reader and must follow the same nesting.
    // It may never return fewer entries than the reader fills; here it is exactly two, Address and
    // Total.
    EXPECT_EQ(ZKIFormNoteSizeofFieldTable(note, &count), ZKSUCCESS);
    VSFNoteClose(note);
    EXPECT_EQ(count, 2u);
}

TEST_F(FormSpecTest, SharedFieldIsReadOncePerSession) {
    const NOTEID sharedId = makeSharedField("Owner", {.name = "Owner", .validation = "1"});
    // The reference carries only the name and the shared flag, with no formula of its own, so a
    // validation formula found in either form must have come from the shared note.
    FieldDef reference{.name = "Owner", .flags = ZKFIELDF_EDITABLE | ZKFIELDF_SHARED_FIELD};
    const NOTEID first = makeForm("First", {fieldRecord(reference)});
    const NOTEID second = makeForm("Second", {fieldRecord(reference)});
    // This read must come before the note is changed, since it is what puts the shared field into
    // the cache.
    const FORMSPEC *a = formSpec(first);
    ASSERT_NE(a, nullptr);
    // The shared field changed after it was read: the second form still gets the cached one.
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, sharedId, 0, &note), VNOERROR);
    ASSERT_EQ(VSFItemDelete(note, "$Body", 5), VNOERROR);
    // The replacement has no validation formula. Reading the note again for the second form would
    // therefore lose the formula and fail the checks below.
    const Bytes plain = fieldRecord({"Owner"});
    ASSERT_EQ(VSFItemAppend(note, 0, "$Body", 5, VTYPE_COMPOSITE, plain.data(),
                            static_cast<uint32_t>(plain.size())),
              VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    const FORMSPEC *b = formSpec(second);
    ASSERT_NE(b, nullptr);
    for (const FORMSPEC *spec : {a, b}) {
        EXPECT_NE(spec->entries[0].flags & ZKFIELDF_SHARED_FIELD, 0u);
        EXPECT_EQ(spec->validationStep, 1u);
        EXPECT_NE(spec->libraryFlags & ZKFORMF_USES_VALIDATION, 0u);
    }
    // These are pointers, so equality means both forms use the very same compiled formula. It
    // belongs to the shared-field cache, and clearing one form must not free it.
    EXPECT_EQ(a->entries[0].formulas[ZKI_FORMULA_VALIDATION],
              b->entries[0].formulas[ZKI_FORMULA_VALIDATION]);
    EXPECT_NE(ZKIDbInfoFindSpec(database_->dbInfo, ZKI_SPEC_FIELD, sharedId), nullptr);
}

TEST_F(FormSpecTest, FailedReadsLeaveNothingCached) {
    const struct {
        const char *what;
        // Each element becomes one "$Body" item, so an empty list stores a note without a body.
        std::vector<Bytes> items;
        bool info;
        uint32_t status;
    } cases[] = {
        {"missing shared field",
         {fieldRecord({.name = "Gone", .flags = ZKFIELDF_SHARED_FIELD})},
         true,
         ZKFAIL_SHARED_FIELD_NOT_FOUND},
        {"record longer than its item",
         {Bytes{0x8A, 0xFF, 0x40, 0, 0, 0}},
         true,
         ZKFAIL_BAD_FORMAT},
        {"field record shorter than its texts",
         {[] {
             Bytes r = fieldRecord({"Name"});
             // The record really holds four name bytes, so the declared length runs beyond its end
             // and must be refused before the name is read.
             r[30] = 200;  // name length past the record
             return r;
         }()},
         true,
         ZKFAIL_BAD_FORMAT},
        {"no body", {}, true, ZKFAIL_NOT_FOUND},
        {"no form record", {fieldRecord({"A"})}, false, ZKFAIL_INVALID_FORM},
    };
    for (const auto &c : cases) {
        const NOTEID id = makeDesign({c.what}, nullptr, c.items, c.info);
        FORMSPEC *spec = nullptr;
        // Calls the reader directly because the fixture's formSpec expects success. A failure must
        // leave the output null and no partly filled spec in the form chain, where a later request
        // would find it.
        EXPECT_EQ(_ZKIFormGetSpec(currentSession(), database_, id, nullptr, &spec), c.status)
            << c.what;
        EXPECT_EQ(spec, nullptr) << c.what;
        EXPECT_EQ(ZKIDbInfoFindSpec(database_->dbInfo, ZKI_SPEC_FORM, id), nullptr) << c.what;
    }
}

TEST(FormTranslateTest, EnumerationsBothWays) {
    using Translate = uint32_t (*)(uint32_t, uint32_t *, uint32_t *);
    // Each row is checked in both directions. Trigger value 0 is left out because it has no bits
    // and would read back as 1.
    const struct {
        Translate translate;
        uint32_t value;
        uint32_t bits;
    } cases[] = {
        {ZKIFormTranslateType, 0, 0},
        {ZKIFormTranslateType, 1, 0x8},
        {ZKIFormTranslateType, 2, 0x4},
        {ZKIFormTranslateUpdate, 0, 0},
        {ZKIFormTranslateUpdate, 1, 0x4000},
        {ZKIFormTranslateUpdate, 2, 0x8000},
        {ZKIFormTranslateUpdate, 3, 0x800000},
        {ZKIFormTranslateUpdateTrigger, 1, 0},
        {ZKIFormTranslateUpdateTrigger, 2, 0x400000},
        {ZKIFormTranslateOpen, 1, 0x80000},
        {ZKIFormTranslateOpen, 2, 0x100000},
        {ZKIFormTranslateOpen, 6, 0x300000},
    };
    for (const auto &c : cases) {
        uint32_t value = c.value;
        // Starts from zero because direction 2 only adds bits and would otherwise mix in those of
        // an earlier row.
        uint32_t platform = 0;
        EXPECT_EQ(c.translate(2, &value, &platform), ZKSUCCESS);
        EXPECT_EQ(platform, c.bits) << c.value;
        // Cleared before reading back, since ZKIFormTranslateOpen ORs into the value instead of
        // assigning it.
        value = 0;
        EXPECT_EQ(c.translate(1, &value, &platform), ZKSUCCESS);
        EXPECT_EQ(value, c.value) << c.bits;
    }
    // ZKIFormTranslateOpen is not in this list: it tests single bits and has no value that it
    // rejects.
    for (Translate t :
         {ZKIFormTranslateType, ZKIFormTranslateUpdate, ZKIFormTranslateUpdateTrigger}) {
        // 4 lies outside all three tables, which have 3, 4 and 3 entries.
        uint32_t value = 4;
        uint32_t platform = 0;
        EXPECT_EQ(t(2, &value, &platform), ZKFAIL_ILLEGAL_ENUM);
        // As an unsigned number this is the largest value, so the single upper-bound check also
        // catches a negative one.
        value = static_cast<uint32_t>(-1);
        EXPECT_EQ(t(2, &value, &platform), ZKFAIL_ILLEGAL_ENUM);
        EXPECT_EQ(platform, 0u);
    }
}

}  // namespace
}  // namespace zkapi_test
