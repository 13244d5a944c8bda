// Design notes whose compiled formulas claim more bytes than the record or item they are stored
// in: every design reader refuses them instead of handing the platform a formula that runs past
// its bytes (the address sanitizer build shows any read beyond them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zkagent/agent_spec.h"
#include "zkconv/types/compiled_formula.h"
#include "zkform/form_test_fixture.h"
#include "zkview/view_test_fixture.h"

namespace zkapi_test {
namespace {

using archivon_test::Bytes;

// Rewrites the first item `name` of the note with the compiled formula `formula` inside its value
// (at the value's start when `formula` is empty) claiming `extra` bytes more than it holds.
void inflateFormula(VHANDLE db, NOTEID id, const char *name, const Bytes &formula,
                    uint16_t extra = 0x400) {
    VHANDLE note = 0;
    // A failed ASSERT returns from this helper only; the calling test carries on with the note as
    // it then is.
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    const auto nameLength = static_cast<uint16_t>(std::strlen(name));
    VBLOCKID item{}, value{};
    uint16_t type = 0, flags = 0;
    uint32_t length = 0;
    ASSERT_EQ(VSFItemInfo(note, name, nameLength, &item, &type, &value, &length), VNOERROR) << name;
    // The flags are fetched so that the item appended below carries the same ones as the item it
    // replaces.
    VSFItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr);
    const auto *p = static_cast<const unsigned char *>(OSLockObject(value.pool));
    // Leaves out the value's first two bytes, which length counts, because the append below takes
    // the type as an argument of its own. The bytes are copied while the pool is locked, so
    // nothing points into it after the unlock.
    Bytes bytes(p + value.offset + 2, p + value.offset + length);
    OSUnlockObject(value.pool);
    // A formula inside a larger record is found by its compiled bytes, size word included. The
    // caller must therefore compile exactly the text that was stored.
    const auto at = formula.empty() ? bytes.begin()
                                    : std::search(bytes.begin(), bytes.end(), formula.begin(),
                                                  formula.end());
    ASSERT_NE(at, bytes.end()) << name;
    // Only the size word grows, not the data. With the default extra, a size of 0x0020 becomes
    // 0x0420, stored as 20 04.
    const auto size = static_cast<uint16_t>((at[0] | (at[1] << 8)) + extra);
    at[0] = static_cast<unsigned char>(size);
    at[1] = static_cast<unsigned char>(size >> 8);
    // The old item is removed first, or the append would add the damaged value beside it.
    ASSERT_EQ(VSFItemDelete(note, name, nameLength), VNOERROR);
    ASSERT_EQ(VSFItemAppend(note, flags, name, nameLength, type, bytes.data(),
                            static_cast<uint32_t>(bytes.size())),
              VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
}

class DamagedFormulaTest : public ViewTest {
  protected:
    void SetUp() override {
        // The base set-up must come first, because the property below is set on the open handle_.
        ViewTest::SetUp();
        uint32_t on = 1;
        ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_FETCH_DESIGN_FORMULA, &on), ZKSUCCESS);
    }
};

TEST(CompiledFormulaBytes, FitsOnlyWithinItsBytes) {
    const Bytes formula = archivon_test::compiledFormula("Subject");
    // With at least 4 bytes, size - 1 still covers the size word, so the refusal below comes from
    // the stated size and not from a missing word.
    ASSERT_GE(formula.size(), 4u);
    const auto size = static_cast<uint32_t>(formula.size());
    EXPECT_TRUE(ZKIFormulaFits(formula.data(), size));
    EXPECT_FALSE(ZKIFormulaFits(formula.data(), size - 1));
    EXPECT_FALSE(ZKIFormulaFits(formula.data(), 1));
    EXPECT_FALSE(ZKIFormulaFits(nullptr, 2));
    // States a size of 1, which is less than the two bytes of the size word itself.
    const unsigned char tooSmall[2] = {1, 0};
    EXPECT_FALSE(ZKIFormulaFits(tooSmall, 2));

    // A copy holds the formula's own bytes even when more follow it.
    Bytes longer = formula;
    // With size + 2 bytes available, the copied length can be right only if it is taken from the
    // size word.
    longer.insert(longer.end(), {'x', 'y'});
    void *copy = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(ZKIFormulaCopy(longer.data(), size + 2, &copy, &length), ZKSUCCESS);
    EXPECT_EQ(length, size);
    EXPECT_EQ(std::memcmp(copy, formula.data(), size), 0);
    std::free(copy);
    // Both outputs still hold values from the successful call, including the freed pointer, so the
    // null and 0 below show that a failure resets them.
    EXPECT_EQ(ZKIFormulaCopy(formula.data(), size - 1, &copy, &length), ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(DamagedFormulaTest, ViewFormulasThatPassTheirBytesAreRefused) {
    struct Case {
        const char *what;
        const char *item;
        Bytes formula;  // empty: the item's value starts with it
    };
    // The column formula sits inside $ViewFormat and has to be searched for, so its compiled bytes
    // are given. $Formula begins with its formula, so an empty entry is enough.
    const Case cases[] = {
        {"column formula", "$ViewFormat", archivon_test::compiledFormula("Subject", "$0002")},
        {"selection formula", "$Formula", {}},
    };
    for (const Case &c : cases) {
        ordersView();
        std::strcpy(view_.name, c.what);
        // Each case damages a view of its own, so one case's damage cannot explain the other's
        // refusal.
        const NOTEID id = createView();
        ASSERT_NE(id, 0u);
        inflateFormula(db_, id, c.item, c.formula);
        ZKVIEW view{};
        EXPECT_EQ(ZKViewFetch(handle_, id, &view), ZKFAIL_BAD_FORMAT) << c.what;
        ZKCOLUMN column{};
        uint32_t number = 0;
        // The column calls know a view they cannot read as none.
        EXPECT_EQ(ZKColumnList(handle_, id, ZKLIST_FIRST, &number, &column), ZKFAIL_INVALID_VIEW)
            << c.what;
        EXPECT_EQ(ZKColumnFetch(handle_, id, 1, &column), ZKFAIL_INVALID_VIEW) << c.what;
    }
}

TEST_F(DamagedFormulaTest, FormulaItemOfTheViewFormIsChecked) {
    ordersView();
    const NOTEID id = createView();
    ASSERT_NE(id, 0u);
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
    const Bytes form = archivon_test::compiledFormula("\"Order\"");
    // Here the data is shortened instead of the size word raised: the last byte is not stored, so
    // the formula claims one byte more than the item has.
    ASSERT_EQ(VSFItemAppend(note, VITEM_SUMMARY, "$FormFormula", 12, VTYPE_FORMULA, form.data(),
                            static_cast<uint32_t>(form.size() - 1)),
              VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    ZKVIEW view{};
    EXPECT_EQ(ZKViewFetch(handle_, id, &view), ZKFAIL_BAD_FORMAT);
}

TEST_F(DamagedFormulaTest, FieldAndWindowTitleFormulasThatPassTheirBytesAreRefused) {
    // These must be the same three texts as the field's default, translation and validation
    // formulas below, since inflateFormula finds them by their bytes. Each pass damages one of
    // them in a new form, which leaves the other two intact.
    const Bytes formulas[] = {compile("\"default\""), compile("@Trim(Subject)"),
                              compile("@If(Subject = \"\"; @Failure(\"empty\"); @Success)")};
    for (const Bytes &formula : formulas) {
        FieldDef field{"Subject"};
        field.defaultFormula = "\"default\"";
        field.translation = "@Trim(Subject)";
        field.validation = "@If(Subject = \"\"; @Failure(\"empty\"); @Success)";
        const NOTEID id = makeDesignNote(
            archivon_test::formNote({"Form " + std::to_string(formula.size())}, nullptr,
                                    {join({fieldRecord(field), fieldRecord({"Second"})})}));
        inflateFormula(db_, id, "$Body", formula);
        ZKFIELD read{};
        EXPECT_EQ(ZKFieldList(handle_, id, ZKLIST_FIRST, &read), ZKFAIL_BAD_FORMAT);
        // The field asked for is undamaged, but the record before it is not, and the fetch is
        // refused all the same.
        EXPECT_EQ(ZKFieldFetch(handle_, id, "Second", &read), ZKFAIL_BAD_FORMAT);
        ZKFORM form{};
        EXPECT_EQ(ZKFormFetch(handle_, id, &form), ZKFAIL_BAD_FORMAT);
    }

    archivon_test::DesignNote titled =
        archivon_test::formNote({"Titled"}, nullptr, {fieldRecord({"Subject"})});
    titled.items.push_back({"$WindowTitle", VTYPE_FORMULA, compile("Subject")});
    const NOTEID id = makeDesignNote(titled);
    // The empty formula means the start of the value, which is where a formula item's size word
    // stands.
    inflateFormula(db_, id, "$WindowTitle", {});
    ZKFORM form{};
    EXPECT_EQ(ZKFormFetch(handle_, id, &form), ZKFAIL_BAD_FORMAT);
    ZKFIELD read{};
    // The field record in this form is intact; the damaged title alone makes the field list fail.
    EXPECT_EQ(ZKFieldList(handle_, id, ZKLIST_FIRST, &read), ZKFAIL_BAD_FORMAT);
}

TEST_F(DamagedFormulaTest, AgentFormulasThatPassTheirBytesAreRefused) {
    struct Case {
        const char *what;
        bool newFormat;
        const char *item;
    };
    const Case cases[] = {{"old format", false, "$Formula"}, {"new format", true, "$AssistAction"}};
    for (const Case &c : cases) {
        ZKAGENT agent = ZKAGENT_DEFAULT;
        std::strcpy(agent.name, c.what);
        agent.codeText = const_cast<char *>("FIELD Seen := 1");
        // These settings make the agent store its formula in $AssistAction instead of $Formula.
        // Without them inflateFormula would not find the item named in the second case.
        if (c.newFormat) {
            agent.trigger = ZKI_AGENT_TRIGGER_NO_SEARCH;
            agent.search = ZKI_AGENT_SEARCH_NONE;
        }
        NOTEID id = 0;
        ASSERT_EQ(ZKAgentCreate(handle_, &agent, &id), ZKSUCCESS) << c.what;
        // Must be the same source text as codeText, so that the compiled bytes match those stored
        // in the item.
        inflateFormula(db_, id, c.item, compile("FIELD Seen := 1"));
        ZKAGENT read{};
        // The agent call reports its own code here, where the view and form fetches above give
        // ZKFAIL_BAD_FORMAT.
        EXPECT_EQ(ZKAgentFetch(handle_, id, &read), ZKFAIL_INVALID_AGENT) << c.what;
    }
}

}  // namespace
}  // namespace zkapi_test
