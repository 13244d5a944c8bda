// What formulas reach beyond their note: no formula reads or changes the platform's own
// settings, and formulas run on stored designs change nothing at all.
#include <gtest/gtest.h>

#include <string>

#include "store/store_test_support.h"
#include "vantra/vantra.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

// Reads a setting directly from the platform, so the checks don't depend on what a formula
// reports. The size of 255 leaves room for a terminator in the 256 bytes, and "<unset>" marks a
// lookup that found nothing.
std::string setting(const char *name) {
    char value[256] = "";
    return OSGetEnvironmentString(name, value, 255) ? value : "<unset>";
}

class FormulaReachTest : public DatabaseTest {};

// Formula variables live under a name with $ in front: setting Directory from a formula writes
// $Directory, and reading it back goes to the same place.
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
    // The data directory reported by the platform serves as the expected value, as the test's
    // directory isn't known in advance.
    char data[VMAXPATH] = "";
    OSGetDataDirectory(data);
    EXPECT_EQ(setting("Directory"), data);  // the platform's setting is untouched
    EXPECT_EQ(setting("$Directory"), "/elsewhere");
}

TEST_F(FormulaReachTest, AViewFormulaThatReachesForASettingTakesNoDocumentAndChangesNothing) {
    VHANDLE db = createOpen("designs.vsf");
    createDocument(db, {text("Subject", "one")});
    // The "| @True" would select the document if the call on its left merely gave false, so an
    // empty view shows that the whole evaluation was stopped. Reader has its call in a column,
    // which must drop the document just the same. Plain is the control that proves the view and
    // document work.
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
        // A refused formula costs the view its documents but doesn't make reading the view fail.
        EXPECT_EQ(st, VNOERROR);
        EXPECT_EQ(ids.size(), design.title == std::string("Plain") ? 1u : 0u);
    }
    EXPECT_EQ(setting("ServerName"), "CN=Server One/O=Org");
    // The prefixed name is checked too, since that is where a permitted @SetEnvironment would have
    // written.
    EXPECT_EQ(setting("$ServerName"), "<unset>");
    uint32_t deposited = 0;
    VHANDLE box = VNULLHANDLE;
    // The mailbox database need not exist; if it can't be opened, nothing was deposited and the
    // count stays 0.
    if (VSFDbOpen(VMAIL_MAILBOX_PATH, &box) == VNOERROR) {
        TIMEDATE all{};
        // The wildcard time stands for all times, so the table lists the mailbox's documents
        // whatever their age.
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
    // Unlike a view, a search passes the refusal on to its caller as its own status.
    EXPECT_EQ(VERR(VSFSearch(
                  db, formula.data(), nullptr, 0, VNOTE_CLASS_DOCUMENT, nullptr,
                  [](void *, const VSEARCHMATCH *, const void *) { return VSTATUS{VNOERROR}; },
                  nullptr, nullptr)),
              VERR_FORMULA_NOT_HERE);
    EXPECT_EQ(setting("$Mine"), "<unset>");
    VSFDbClose(db);
}

// The reach a caller asks for when it starts a formula it did not write: the caller's own (0),
// an agent's, a stored design's. A function outside the reach stops the evaluation and has no
// effect.
TEST_F(FormulaReachTest, VSFComputeStartGivesEachFormulaTheReachItsFlagsName) {
    // The expected status for each kind of function. The column variable covers both setting and
    // reading.
    struct Row {
        uint16_t flags;
        VSTATUS variable, mail, print;
    } rows[] = {
        {0, VNOERROR, VNOERROR, VNOERROR},
        {VCOMPUTE_REACH_AGENT, VERR_FORMULA_NOT_HERE, VNOERROR, VNOERROR},
        {VCOMPUTE_REACH_DESIGN, VERR_FORMULA_NOT_HERE, VERR_FORMULA_NOT_HERE, VERR_FORMULA_NOT_HERE},
        {VCOMPUTE_REACH_AGENT | VCOMPUTE_REACH_DESIGN, VERR_FORMULA_NOT_HERE,
         VERR_FORMULA_NOT_HERE, VERR_FORMULA_NOT_HERE},
    };
    // Without a mail service @MailSend gives an error value: it was reached, not refused.
    auto evaluate = [](uint16_t flags, const char *text) {
        const auto formula = compileFormula(text);
        VHANDLE compute = VNULLHANDLE;
        EXPECT_EQ(VSFComputeStart(flags, formula.data(), &compute), VNOERROR);
        const VSTATUS st =
            VSFComputeEvaluate(compute, VNULLHANDLE, nullptr, nullptr, nullptr, nullptr, nullptr);
        VSFComputeStop(compute);
        return VERR(st);
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.flags);
        // Reset for each row, otherwise the "set" left by the first row would make the refused
        // ones look as if they had written.
        OSSetEnvironmentVariable("$Reach", "before");
        EXPECT_EQ(evaluate(row.flags, "@SetEnvironment(\"Reach\"; \"set\")"), row.variable);
        EXPECT_EQ(setting("$Reach"), row.variable == VNOERROR ? "set" : "before");
        EXPECT_EQ(evaluate(row.flags, "@Environment(\"Reach\")"), row.variable);
        // Only refused or not refused is compared, because a permitted @MailSend still fails here
        // for want of a mail service.
        EXPECT_EQ(evaluate(row.flags, "@MailSend(\"CN=Nobody/O=Org\"; \"\"; \"\"; \"hi\")") ==
                      VERR_FORMULA_NOT_HERE,
                  row.mail == VERR_FORMULA_NOT_HERE);
        EXPECT_EQ(evaluate(row.flags, "@Print(\"0\")"), row.print);
    }
    const auto formula = compileFormula("1");
    VHANDLE compute = VNULLHANDLE;
    // A flag outside the known ones is refused at the start and leaves no handle, so there is
    // nothing to stop.
    EXPECT_EQ(VSFComputeStart(0x0004, formula.data(), &compute), VERR_BAD_PARAM);
    EXPECT_EQ(compute, VNULLHANDLE);
}

}  // namespace
}  // namespace vantra::test
