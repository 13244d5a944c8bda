// Evaluating formulas: the compute calls, changes to the document, and bounded evaluation.
#include <gtest/gtest.h>

#include <cstring>

#include "formula/formula_test_support.h"
#include "formula/item_value.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::formula::test {
namespace {

// A formula writes to the document only through FIELD or @SetField, and modified reports that. The
// three evaluations share doc, so the later ones start from what the earlier ones stored.
TEST(FormulaCompute, AssignmentsChangeTheDocumentAndSetModified) {
    MemoryDocument doc;
    doc.setNumber("Amount", 10);
    doc.setText("Old", "x");

    Outcome read = evaluate("t := Amount * 2; t", doc);
    EXPECT_FALSE(read.modified);  // a temporary variable is no field
    EXPECT_EQ(doc.itemValue("t").size(), 0u);

    std::string result;
    Outcome write =
        evaluate("FIELD Total := Amount * 2; FIELD Old := @DeleteField; Total + 1", doc, &result);
    EXPECT_TRUE(write.modified);
    EXPECT_FALSE(write.deleteRequested);
    EXPECT_EQ(result, "21");  // later statements read the new field
    // A stored number is a two-byte type word followed by an eight-byte double, which makes 10
    // bytes. The size is asserted first because the reads below go straight into the buffer.
    const std::vector<uint8_t> total = doc.itemValue("Total");
    ASSERT_EQ(total.size(), 10u);
    EXPECT_EQ(itemvalue::readU16(total.data()), itemvalue::kNumber);
    EXPECT_EQ(itemvalue::readDouble(total.data() + 2), 20);
    EXPECT_TRUE(doc.itemValue("Old").empty());

    // @SetField takes effect at once: @Elements(Tags) in the same formula already counts both
    // elements.
    Outcome set = evaluate("@SetField(\"Tags\"; \"a\" : \"b\"); @Elements(Tags)", doc, &result);
    EXPECT_TRUE(set.modified);
    EXPECT_EQ(result, "2");
}

TEST(FormulaCompute, DeleteDocumentSetsDeleteAndAnErrorIsNeverStored) {
    MemoryDocument doc;
    // @DeleteDocument only raises a flag for the caller to act on. It doesn't count as a
    // modification, and the document still matches.
    Outcome del = evaluate("SELECT @All; @DeleteDocument", doc);
    EXPECT_TRUE(del.deleteRequested);
    EXPECT_FALSE(del.modified);
    EXPECT_TRUE(del.matches);

    std::string message;
    // The error value surfaces when it is about to be assigned, so X is never created. The
    // evaluation ends there, which is why the valid assignment to Y has no effect either.
    Outcome bad = evaluate("FIELD X := 1 / 0; FIELD Y := 2", doc, &message);
    EXPECT_EQ(bad.status, VERR_FORMULA_EVALUATION);
    EXPECT_EQ(message, "ERROR: Division by zero");
    EXPECT_FALSE(bad.matches);
    EXPECT_TRUE(doc.itemValue("X").empty());
    EXPECT_TRUE(doc.itemValue("Y").empty());  // the formula stopped at the error
}

TEST(FormulaCompute, RunawayFormulasAreStopped) {
    MemoryDocument doc;
    // Tight limits let the endless loops end quickly: 100000 steps and 1 MiB (1u << 20 bytes).
    Limits small;
    small.steps = 100000;
    small.memory = 1u << 20;
    // Never ends.
    EXPECT_EQ(evaluate("@While(1; x := 1)", doc, nullptr, small).status, VERR_FORMULA_STEPS);
    EXPECT_EQ(evaluate("@DoWhile(0; 1)", doc, nullptr, small).status, VERR_FORMULA_STEPS);
    // Builds ever larger values.
    EXPECT_EQ(evaluate("x := \"ab\"; @While(1; x := x + x)", doc, nullptr, small).status,
              VERR_FORMULA_MEMORY);
    Outcome lists = evaluate("l := 1; @For(i := 0; i < 40; i := i + 1; l := l : l); @Elements(l)",
                             doc, nullptr, small);
    // The list doubles on each of 40 passes and would reach 2^40 elements. Either limit may trip
    // first, so the check is just that the evaluation failed.
    EXPECT_NE(lists.status, VNOERROR);
    // One large text repeated in a list costs its size wherever it is worked on.
    const Outcome amplified = evaluate(
        "x := \"ab\"; @For(i := 0; i < 20; i := i + 1; x := x + x); l := x; "
        "@For(i := 0; i < 12; i := i + 1; l := l : l); @Implode(l)",
        doc);
    // This one runs under the default limits. Twenty doublings turn "ab" into 2^21 characters and
    // twelve more make a list of 2^12 such texts, so @Implode would have to build about 2^33
    // characters.
    EXPECT_TRUE(amplified.status == VERR_FORMULA_STEPS || amplified.status == VERR_FORMULA_MEMORY)
        << amplified.status;
    // A stopped evaluation leaves the evaluator usable.
    std::string result;
    evaluate("1 + 1", doc, &result, small);
    EXPECT_EQ(result, "2");
}

// ---- the public calls ----

struct Computed {
    // The flags start at -1, so one that the call left unwritten fails a comparison with VTRUE or
    // VFALSE.
    VSTATUS status = VNOERROR;
    std::vector<uint8_t> result;
    VBOOL matches = -1, shouldDelete = -1, modified = -1;
};

// Runs one formula through start, evaluate and stop, and copies the result out so that no handle
// outlives the call. It uses EXPECT throughout because gtest's ASSERT macros can't be used in a
// function that returns a value.
Computed compute(const std::string &text, VHANDLE note = VNULLHANDLE) {
    Computed c;
    const std::vector<uint8_t> bytes = compiled(text);
    VHANDLE handle = 0;
    EXPECT_EQ(VSFComputeStart(0, bytes.data(), &handle), VNOERROR);
    // Junk values on purpose: the failure branch below can then prove that the call resets both
    // handle and length.
    VHANDLE result = 7;
    uint16_t length = 9;
    c.status = VSFComputeEvaluate(handle, note, &result, &length, &c.matches, &c.shouldDelete,
                                  &c.modified);
    if (c.status == VNOERROR) {
        // The result arrives as a memory handle that the caller owns. It is locked for reading,
        // copied, unlocked and then freed, in that order.
        const auto *p = static_cast<const uint8_t *>(OSLockObject(result));
        c.result.assign(p, p + length);
        OSUnlockObject(result);
        EXPECT_EQ(OSMemFree(result), VNOERROR);
    } else {
        EXPECT_EQ(result, VNULLHANDLE);
        EXPECT_EQ(length, 0);
    }
    EXPECT_EQ(VSFComputeStop(handle), VNOERROR);
    // The first stop ends the handle's life, so a second one must be turned down.
    EXPECT_EQ(VSFComputeStop(handle), VERR_INVALID_HANDLE);
    return c;
}

TEST(FormulaComputeCalls, ResultsCarryTheirTypeWord) {
    // Baseline for the leak check below. It covers the failing and the stopped evaluation too,
    // since the Computed values hold plain copies and no handles.
    const uint32_t liveBefore = OSMemLiveHandles();
    Computed sum = compute("1 + 2");
    ASSERT_EQ(sum.status, VNOERROR);
    EXPECT_EQ(sum.result.size(), 10u);
    EXPECT_EQ(itemvalue::readU16(sum.result.data()), itemvalue::kNumber);
    EXPECT_EQ(itemvalue::readDouble(sum.result.data() + 2), 3);
    EXPECT_EQ(sum.matches, VTRUE);
    EXPECT_EQ(sum.shouldDelete, VFALSE);
    EXPECT_EQ(sum.modified, VFALSE);

    Computed list = compute("\"a\" : \"bc\"");
    // Behind the type word come the element count 2, the lengths 1 and 2, and then the characters
    // of both elements without separators.
    const std::vector<uint8_t> expected = {0x01, 0x05, 2, 0, 1, 0, 2, 0, 'a', 'b', 'c'};
    EXPECT_EQ(list.result, expected);

    // @Failure is a normal result and no evaluation error: the status stays VNOERROR, the message
    // is the result, and only matches turns false.
    Computed failed = compute("@Failure(\"Give a title\")");
    EXPECT_EQ(failed.status, VNOERROR);
    EXPECT_EQ(failed.matches, VFALSE);
    EXPECT_EQ(std::string(failed.result.begin() + 2, failed.result.end()), "Give a title");

    Computed error = compute("@TextToNumber(\"x\")");
    EXPECT_EQ(error.status, VERR_FORMULA_EVALUATION);

    Computed runaway = compute("@While(1; 0)");
    EXPECT_EQ(runaway.status, VERR_FORMULA_STEPS);

    EXPECT_EQ(OSMemLiveHandles(), liveBefore);

    VBOOL matches = 5;
    // The outputs are optional, and matches is cleared even though the handle is refused.
    EXPECT_EQ(VSFComputeEvaluate(0xFFFE, 0, nullptr, nullptr, &matches, nullptr, nullptr),
              VERR_INVALID_HANDLE);
    EXPECT_EQ(matches, VFALSE);
}

// On a stored note: fields written by the formula are items of the note, kept by its next save.
TEST(FormulaComputeCalls, EvaluatesOnANoteOfADatabase) {
    vantra::test::TempDir dir;
    vantra::test::writeFile(dir.file("VANTRA.INI"), "Directory=" + dir.path() + "\n");
    // The string must outlive the init call, because argv points into its buffer.
    std::string iniArg = "=" + dir.file("VANTRA.INI");
    char *argv[] = {const_cast<char *>("test"), iniArg.data()};
    ASSERT_EQ(VantraInitExtended(2, argv), VNOERROR);

    ASSERT_EQ(VSFDbCreate("formula.vsf", 0, VFALSE), VNOERROR);
    VHANDLE db = 0, note = 0;
    ASSERT_EQ(VSFDbOpen("formula.vsf", &db), VNOERROR);
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Form", "Invoice", 65535), VNOERROR);
    uint8_t amount[8];
    itemvalue::writeDouble(amount, 10.5);
    // The type is passed separately here, so the value is the bare eight-byte double without a
    // type word.
    ASSERT_EQ(VSFItemAppend(note, VITEM_SUMMARY, "Amount", 6, VTYPE_NUMBER, amount, 8), VNOERROR);

    // SELECT is evaluated while Form still exists, so the note matches although the last statement
    // deletes that field. Total becomes 10.5 * 2 = 21.
    Computed c = compute(
        "SELECT Form = \"Invoice\"; FIELD Total := Amount * 2; FIELD Form := @DeleteField", note);
    ASSERT_EQ(c.status, VNOERROR);
    EXPECT_EQ(c.matches, VTRUE);
    EXPECT_EQ(c.modified, VTRUE);
    EXPECT_EQ(c.shouldDelete, VFALSE);
    // The open note has already lost the item, before anything is saved.
    EXPECT_EQ(VSFItemInfo(note, "Form", 4, nullptr, nullptr, nullptr, nullptr),
              VERR_ITEM_NOT_FOUND);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    NOTEID id = 0;
    ASSERT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_ID, &id), VNOERROR);
    ASSERT_EQ(VSFNoteClose(note), VNOERROR);

    // Opening the note again makes Total come from the database and not from the note that was
    // just closed. @IsNewDoc is false for a stored note, so the formula returns Total.
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    Computed total = compute("@If(@IsNewDoc; 0; Total)", note);
    ASSERT_EQ(total.result.size(), 10u);
    EXPECT_EQ(itemvalue::readDouble(total.result.data() + 2), 21);
    DBREPLICAINFO replica{};
    ASSERT_EQ(VSFDbReplicaInfoGet(db, &replica), VNOERROR);
    Computed rid = compute("@ReplicaID", note);
    std::string expected(16, '0');
    // The text form puts word 1 before word 0. The count of 17 takes in the terminator, which
    // falls on the string's own end position.
    std::snprintf(expected.data(), 17, "%08X%08X", replica.id.w[1], replica.id.w[0]);
    EXPECT_EQ(std::string(rid.result.begin() + 2, rid.result.end()), expected);
    Computed del = compute("@DeleteDocument", note);
    EXPECT_EQ(del.shouldDelete, VTRUE);
    EXPECT_EQ(del.modified, VFALSE);

    // Closed from the inside out: the note, its database, then the platform both depend on.
    EXPECT_EQ(VSFNoteClose(note), VNOERROR);
    EXPECT_EQ(VSFDbClose(db), VNOERROR);
    vantra::test::stopPlatform();
}

}  // namespace
}  // namespace vantra::formula::test
