// What formulas reach beyond their note: no formula reads or changes the platform's own
// settings, and formulas run on stored designs change nothing at all.
#include <gtest/gtest.h>

#include <string>

#include "store/store_test_support.h"
#include "vantra/vantra.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

std::string setting(const char *name) {
    char value[256] = "";
    return OSGetEnvironmentString(name, value, 255) ? value : "<unset>";
}

class FormulaReachTest : public DatabaseTest {};

TEST_F(FormulaReachTest, ACallersFormulaKeepsItsVariablesApartFromThePlatformsSettings) {
    const auto formula = compileFormula(
        "@SetEnvironment(\"Directory\"; \"/elsewhere\"); @Environment(\"Directory\")");
    VHANDLE compute = VNULLHANDLE;
    ASSERT_EQ(VSFComputeStart(0, formula.data(), &compute), VNOERROR);
    VBOOL matches = VFALSE;
    EXPECT_EQ(
        VSFComputeEvaluate(compute, VNULLHANDLE, nullptr, nullptr, &matches, nullptr, nullptr),
        VNOERROR);
    VSFComputeStop(compute);
    char data[VMAXPATH] = "";
    OSGetDataDirectory(data);
    EXPECT_EQ(setting("Directory"), data);  // the platform's setting is untouched
    EXPECT_EQ(setting("$Directory"), "/elsewhere");
}

TEST_F(FormulaReachTest, AViewFormulaThatReachesForASettingTakesNoDocumentAndChangesNothing) {
    VHANDLE db = createOpen("designs.vsf");
    createDocument(db, {text("Subject", "one")});
    const TestView views[] = {
        {"Setter", "SELECT @SetEnvironment(\"ServerName\"; \"CN=Evil/O=Org\") | @True", {}},
        {"Reader", "SELECT @All", {{"@Environment(\"KeyFileName\")"}}},
        {"Mailer", "SELECT @MailSend(\"someone\"; \"\"; \"\"; \"hi\") | @True", {}},
        {"Printer", "SELECT @Print(\"0\") | @True", {}},
        {"Plain", "SELECT @All", {{"Subject"}}},
    };
    for (const TestView &design : views) {
        SCOPED_TRACE(design.title);
        const NOTEID view = createViewNote(db, design);
        VSTATUS st = VNOERROR;
        const std::vector<NOTEID> ids = viewNoteIds(db, view, &st);
        EXPECT_EQ(st, VNOERROR);
        EXPECT_EQ(ids.size(), design.title == std::string("Plain") ? 1u : 0u);
    }
    EXPECT_EQ(setting("ServerName"), "CN=Server One/O=Org");
    EXPECT_EQ(setting("$ServerName"), "<unset>");
    uint32_t deposited = 0;
    VHANDLE box = VNULLHANDLE;
    if (VSFDbOpen(VMAIL_MAILBOX_PATH, &box) == VNOERROR) {
        TIMEDATE all{};
        TimeConstant(VTIME_CONST_WILDCARD, &all);
        VHANDLE table = VNULLHANDLE;
        if (VSFDbGetModifiedNoteTable(box, VNOTE_CLASS_DOCUMENT, all, &table, nullptr) == 0) {
            deposited = IDEntries(table);
            IDDestroyTable(table);
        }
        VSFDbClose(box);
    }
    EXPECT_EQ(deposited, 0u) << "no mail left from an index";
    VSFDbClose(db);
}

TEST_F(FormulaReachTest, ASearchFormulaThatSetsAVariableIsRefused) {
    VHANDLE db = createOpen("search.vsf");
    createDocument(db, {text("Subject", "one")});
    const auto formula = compileFormula("SELECT @SetEnvironment(\"Mine\"; \"1\") | @True");
    EXPECT_EQ(VERR(VSFSearch(
                  db, formula.data(), nullptr, 0, VNOTE_CLASS_DOCUMENT, nullptr,
                  [](void *, const VSEARCHMATCH *, const void *) { return VSTATUS{VNOERROR}; },
                  nullptr, nullptr)),
              VERR_FORMULA_NOT_HERE);
    EXPECT_EQ(setting("$Mine"), "<unset>");
    VSFDbClose(db);
}

}  // namespace
}  // namespace vantra::test
