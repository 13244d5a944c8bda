// Compiling, decompiling and the compiled form, through the public calls.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formula/compiled_form.h"
#include "formula/decompiler.h"
#include "formula/formula_test_support.h"
#include "formula/function_table.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra::formula::test {
namespace {

// The bytes of a compiled-formula handle; the handle is freed.
std::vector<uint8_t> takeBytes(VHANDLE h) {
    const auto *p = static_cast<const uint8_t *>(OSLockObject(h));
    // The copy has to be made before the unlock and free below, after which the pointer is no
    // longer valid.
    std::vector<uint8_t> bytes(p, p + OSMemGetSize(h));
    OSUnlockObject(h);
    OSMemFree(h);
    return bytes;
}

// An empty name is passed as null, which compiles an unnamed formula. The caller must free the
// returned handle or give it to takeBytes.
VHANDLE compileHandle(const std::string &text, const std::string &name = {}) {
    VHANDLE h = 0;
    uint16_t size = 0;
    VSTATUS error = 0;
    EXPECT_EQ(
        VSFFormulaCompile(name.empty() ? nullptr : name.data(), static_cast<uint16_t>(name.size()),
                          text.data(), static_cast<uint16_t>(text.size()), &h, &size, &error,
                          nullptr, nullptr, nullptr, nullptr),
        VNOERROR)
        << text;
    // The reported size must equal the block's, so the bytes taken from the handle carry no slack
    // at the end.
    EXPECT_EQ(size, OSMemGetSize(h));
    return h;
}

// Goes through the public call and frees the text handle, so tests that count live handles can use
// it.
std::string decompile(const std::vector<uint8_t> &bytes, VBOOL selection = VFALSE) {
    VHANDLE text = 0;
    uint16_t length = 0;
    EXPECT_EQ(VSFFormulaDecompile(bytes.data(), selection, &text, &length), VNOERROR);
    const char *p = static_cast<const char *>(OSLockObject(text));
    EXPECT_EQ(p[length], '\0');  // callers hand the locked text on as a C string
    std::string s(p, length);
    OSUnlockObject(text);
    OSMemFree(text);
    return s;
}

// Offset and length count bytes from 0, while line and column count from 1. An error at the end of
// the text has length 0.
TEST(FormulaCompile, SyntaxErrorsGiveTheirPlaceInTheText) {
    struct Bad {
        std::string text;
        VSTATUS status;
        // The order here differs from the call's, which takes line and column before offset and
        // length.
        uint16_t offset, length, line, column;
    };
    const Bad cases[] = {
        {"1 +", VERR_FORMULA_SYNTAX, 3, 0, 1, 4},
        {"1 2", VERR_FORMULA_SYNTAX, 2, 1, 1, 3},
        {"a # b", VERR_FORMULA_SYNTAX, 2, 1, 1, 3},
        {"a + (b * c", VERR_FORMULA_SYNTAX, 10, 0, 1, 11},
        {"x := 1;\r\nfoo := ;", VERR_FORMULA_SYNTAX, 16, 1, 2, 8},
        {"SELECT", VERR_FORMULA_SYNTAX, 6, 0, 1, 7},
        {"FIELD := 1", VERR_FORMULA_SYNTAX, 6, 2, 1, 7},
        {"x := select", VERR_FORMULA_SYNTAX, 5, 6, 1, 6},
        {"@Foo(1)", VERR_FORMULA_UNKNOWN_FUNCTION, 0, 4, 1, 1},
        {"1 + @If(1; 2)", VERR_FORMULA_ARGUMENTS, 4, 3, 1, 5},
        {"@Date(1; 2)", VERR_FORMULA_ARGUMENTS, 0, 5, 1, 1},
        {"x := \"abc", VERR_FORMULA_UNTERMINATED, 5, 4, 1, 6},
        {"1e999", VERR_FORMULA_NUMBER, 0, 5, 1, 1},
        {"12abc", VERR_FORMULA_SYNTAX, 0, 3, 1, 1},
        {"@IsAvailable(1)", VERR_FORMULA_SYNTAX, 13, 1, 1, 14},
        {"abc\x05", VERR_FORMULA_SYNTAX, 3, 1, 1, 4},  // a character cut off by the end
        {"\x05"
         "A + #",
         VERR_FORMULA_SYNTAX, 5, 1, 1, 5},  // columns count characters
        {std::string(70, '(') + "1" + std::string(70, ')'), VERR_FORMULA_TOO_COMPLEX, 65, 1, 1, 66},
    };
    for (const Bad &c : cases) {
        // The handle and size start with values other than 0, so the checks below prove that a
        // failed compile resets them.
        VHANDLE h = 7;
        uint16_t size = 9, line = 0, column = 0, offset = 0, length = 0;
        VSTATUS error = 0;
        EXPECT_EQ(VSFFormulaCompile(nullptr, 0, c.text.data(), static_cast<uint16_t>(c.text.size()),
                                    &h, &size, &error, &line, &column, &offset, &length),
                  c.status)
            << c.text;
        EXPECT_EQ(error, c.status) << c.text;
        EXPECT_EQ(h, 0) << c.text;
        EXPECT_EQ(size, 0) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(column, c.column) << c.text;
    }
}

// A chain of operators needs no parentheses but still builds a deep tree, so it must meet a limit
// too. 200 additions have to pass and 300 have to be refused; the exact limit is left open.
TEST(FormulaCompile, LongOperatorChainsAreBoundedLikeNesting) {
    std::string chain = "1";
    for (int i = 0; i < 300; ++i) chain += " + 1";
    EXPECT_EQ(compileFormula({}, chain).status, VERR_FORMULA_TOO_COMPLEX);
    std::string shorter = "1";
    for (int i = 0; i < 200; ++i) shorter += " + 1";
    EXPECT_EQ(compileFormula({}, shorter).status, VNOERROR);
}

TEST(FormulaCompile, DecompiledTextIsCanonical) {
    struct Case {
        const char *text;
        const char *decompiled;
    };
    // "(1-2)-3" loses its parentheses because subtraction groups from the left, while "1-(2-3)"
    // must keep them. "(!c) = d" keeps them as well, because "!c = d" negates the whole
    // comparison. Remarks and unary plus leave no trace, and a backslash before an ordinary
    // character is dropped.
    const Case cases[] = {
        {"select @all", "SELECT @All"},
        {"@@SELECT@@ @@102@@", "SELECT @All"},
        {"CHOIX @Tout;", "SELECT @All"},
        {"a:=1;FIELD b:=a+1;default c := \"x\"", "a := 1; FIELD b := a + 1; DEFAULT c := \"x\""},
        {"(1+2)*3", "(1 + 2) * 3"},
        {"1-(2-3)", "1 - (2 - 3)"},
        {"(1-2)-3", "1 - 2 - 3"},
        {"!(a & b) | !c = d", "!(a & b) | !c = d"},
        {"(!c) = d", "(!c) = d"},
        {"-(1:2) * +3", "-(1 : 2) * 3"},
        {"\"q\\\"x\\\\y\\z\"", "\"q\\\"x\\\\yz\""},
        {"@if(a;b;c)", "@If(a; b; c)"},
        {"@Now()", "@Now"},
        {"@Sort(x; [descending])", "@Sort(x; [DESCENDING])"},
        {"REM \"gone\"; 0.5e1", "5"},
        {"x := y := 2", "x := y := 2"},
        {"(x := 2) + 1", "(x := 2) + 1"},
    };
    for (const Case &c : cases) EXPECT_EQ(decompile(compiled(c.text)), c.decompiled) << c.text;
}

// Random formulas from the whole grammar: decompiling and compiling again gives the same bytes.
class FormulaGenerator {
  public:
    // The fixed seed makes a failing formula come up again on the next run of the same build.
    explicit FormulaGenerator(unsigned seed) : random_(seed) {}

    std::string formula() {
        std::string out;
        const int statements = pick(1, 4);
        for (int i = 0; i < statements; ++i) {
            if (i) out += pick(0, 1) ? ";" : " ; ";
            // Cases 3 and 4 both reach the default, so a plain expression is twice as likely as
            // each kind of statement.
            switch (pick(0, 4)) {
                case 0:
                    out += "SELECT " + expression(0);
                    break;
                case 1:
                    out += "FIELD " + name() + " := " + expression(0);
                    break;
                case 2:
                    out += "DEFAULT " + name() + ":=" + expression(0);
                    break;
                default:
                    out += expression(0);
                    break;
            }
        }
        return out;
    }

  private:
    // Both ends are included, so a pick from an array must use its last index as the upper end.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::string name() {
        static const char *names[] = {"a", "Form", "$TITLE", "x_1", "Total", "$0001", "b2"};
        return names[pick(0, 6)];
    }

    std::string number() {
        switch (pick(0, 3)) {
            case 0:
                return std::to_string(pick(0, 1000));
            case 1:
                return "0.1";
            case 2: {
                const double d = std::uniform_real_distribution<double>(0, 1e6)(random_);
                char buffer[40];
                // 17 significant digits are enough to read a double back exactly, so the number in
                // the text stands for the very value drawn.
                std::snprintf(buffer, sizeof buffer, "%.17g", d);
                return buffer;
            }
            default:
                return "1e-7";
        }
    }

    std::string text() {
        // Quotes and backslashes to escape, and a two-byte KMBCS character whose second byte is
        // a quote.
        static const char *texts[] = {"\"\"",          "\"plain\"",
                                      "\"q\\\"uote\"", "\"back\\\\slash\"",
                                      "\"\x05\"\"",    "\"line\nbreak\""};
        // The fifth text is the four bytes quote, 0x05, quote, quote. A scanner that went byte by
        // byte would end it at the second quote and leave the last one over.
        return texts[pick(0, 5)];
    }

    std::string expression(int depth) {
        // Beyond depth 4 only the kinds without a subexpression are picked, which ends the
        // recursion at depth 5 at the latest.
        const int kind = depth > 4 ? pick(0, 3) : pick(0, 9);
        switch (kind) {
            case 0:
                return number();
            case 1:
                return text();
            case 2:
                return name();
            case 3:
                return pick(0, 1) ? "[CN]" : "@All";
            case 4: {
                static const char *ops[] = {
                    "+", "-", "*", "/", ":", "=", "!=", "<>", "<", ">", "<=", ">=", "&", "|"};
                return expression(depth + 1) + " " + ops[pick(0, 13)] + " " + expression(depth + 1);
            }
            case 5:
                return "(" + expression(depth + 1) + ")";
            case 6:
                return (pick(0, 1) ? "-" : "!") + expression(depth + 1);
            case 7:
                // An assignment takes in what follows it, so the parentheses are needed to make it
                // one operand of a surrounding operator.
                return "(" + name() + " := " + expression(depth + 1) + ")";
            case 8: {
                static const char *calls[] = {"@If", "@Do", "@Text", "@Sum", "@Left", "@Sort"};
                // Runs parallel to the names above: argc[2] is 1 because "@Text" gets one
                // argument. A count the compiler does not accept would fail the test at the first
                // compile.
                static const int argc[] = {3, 2, 1, 3, 2, 1};
                const int f = pick(0, 5);
                std::string out = std::string(calls[f]) + "(";
                for (int i = 0; i < argc[f]; ++i) out += (i ? "; " : "") + expression(depth + 1);
                return out + ")";
            }
            default:
                return "@Elements(" + expression(depth + 1) + ")";
        }
    }

    // Advanced by each pick, so adding or removing one changes the formulas that come after it.
    std::mt19937 random_;
};

TEST(FormulaCompile, DecompilingAndCompilingAgainGivesTheSameBytes) {
    FormulaGenerator generator(20240315);
    for (int i = 0; i < 400; ++i) {
        const std::string text = generator.formula();
        CompileResult first = compileFormula({}, text);
        // The generator writes valid formulas only, so a refusal is a failure here and is not
        // skipped.
        ASSERT_EQ(first.status, VNOERROR) << text << " at " << first.offset;
        const std::string back = decompile(first.compiled);
        CompileResult second = compileFormula({}, back);
        ASSERT_EQ(second.status, VNOERROR) << back;
        EXPECT_EQ(second.compiled, first.compiled) << text << "\n -> " << back;
    }
    // A column formula keeps its name when compiled again under it.
    const std::vector<uint8_t> column = compiled("Subject + \"!\"", "$0001");
    EXPECT_EQ(compiled(decompile(column), "$0001"), column);
}

// Formulas at the edge of what the compiler accepts: long runs of unary operators, deep
// parentheses, negative and extreme numbers. Every one the compiler accepts decompiles to text
// that compiles to the same bytes.
TEST(FormulaCompile, DeeplyNestedFormulasDecompileToTheSameBytes) {
    std::mt19937 random(20261217);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Besides plain values the operands include a negated zero, a number next to the top of the
    // double range, and parenthesised comparisons and lists whose parentheses matter under a
    // prefix.
    static const char *const kOperands[] = {"a",
                                            "5",
                                            "0.5",
                                            "1e300",
                                            "\"t\"",
                                            "@All",
                                            "[CN]",
                                            "(a = b)",
                                            "-0",
                                            "(a : b)",
                                            "1.7976931348623157e308"};
    static const char *const kPrefixes[] = {"-", "!", "+", "- ", "! "};
    int accepted = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // About a third of the formulas get up to 70 levels, which reaches past the nesting limit
        // on purpose.
        const int parens = pick(0, 2) == 0 ? pick(0, 70) : 0;
        for (int p = 0; p < parens; ++p) text += pick(0, 1) ? "(" : "-(";
        // A quarter may get up to 80 prefixes in a row; the others stay at 6 or fewer, so that
        // enough formulas are accepted.
        const int run = pick(0, 3) == 0 ? pick(0, 80) : pick(0, 6);
        for (int r = 0; r < run; ++r) text += kPrefixes[pick(0, 4)];
        text += kOperands[pick(0, 10)];
        // One closing parenthesis matches either opening, since "(" and "-(" both open just one.
        for (int p = 0; p < parens; ++p) text += ")";
        // A third are put inside an assignment and followed by another operator, so the prefixes
        // also meet a multiplication or a list and are not just the end of the text.
        if (pick(0, 2) == 0) text = "x := " + text + (pick(0, 1) ? " * -b" : " : !c = d");
        CompileResult first = compileFormula({}, text);
        // Refusals are expected at these depths, so they are skipped here and the count below
        // makes sure that enough formulas remain.
        if (first.status != VNOERROR) continue;  // beyond what the compiler takes
        ++accepted;
        const std::string back = decompile(first.compiled);
        CompileResult second = compileFormula({}, back);
        ASSERT_EQ(second.status, VNOERROR) << text << "\n -> " << back;
        ASSERT_EQ(second.compiled, first.compiled) << text << "\n -> " << back;
    }
    // Without this the test would also pass if the compiler refused everything.
    EXPECT_GT(accepted, 1000);  // the generator reaches the cases it is for
}

TEST(FormulaCompile, TheEmptyFormulaIsTwoBytesHoldingTwo) {
    const std::vector<uint8_t> empty = compiled("  ; ");
    // The two bytes are the size word, low byte first, and it counts itself. There is no magic,
    // flags or trailer in this form.
    EXPECT_EQ(empty, (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(decompile(empty), "");
    // The same two bytes read as empty text above and as a full selection here; the flag alone
    // makes the difference.
    EXPECT_EQ(decompile(empty, VTRUE), "SELECT @All");
    // A named formula with no statements still keeps its name.
    EXPECT_GT(compiled("", "$0001").size(), 2u);
}

TEST(FormulaCompile, EveryCompiledBlockEndsWithATrailerThatIsNever0x92) {
    // The third text fills the program with 0x92 bytes, so one of them would stand in the checked
    // place if the trailer were missing or shorter.
    for (const char *text : {"SELECT @All", "@DocNumber", "x := \"\x92\x92\x92\x92\"; x"}) {
        const std::vector<uint8_t> bytes = compiled(text);
        // The size word and the trailer take 6 bytes together, and the index 4 before the end
        // needs at least that many.
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(bytes[0] | (bytes[1] << 8), static_cast<int>(bytes.size()));
        // This byte is the first of the trailer, which is why its value does not depend on the
        // program.
        EXPECT_NE(bytes[bytes.size() - 4], 0x92);
        EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 4, kTrailer, 4), 0);
    }
}

// The default view: "SELECT @All" with "@DocNumber" merged in as the summary item "#", and the
// patch of the byte 4 before the end, which must change nothing.
TEST(FormulaCompile, DefaultViewMergeAndPatch) {
    // Compared with the count at the end, which finds any handle that the calls or the helpers
    // left allocated.
    const uint32_t liveBefore = OSMemLiveHandles();
    VHANDLE selection = compileHandle("SELECT @All");
    VHANDLE column = compileHandle("@DocNumber");
    // The item is added without a program first. Merging the unnamed column then gives its program
    // to that item, so one summary is expected below and not two.
    ASSERT_EQ(VSFFormulaSummaryItem(selection, "#", 1), VNOERROR);
    ASSERT_EQ(VSFFormulaMerge(column, selection), VNOERROR);
    uint16_t size = 0;
    // Asked for after the merge, because both calls above rewrite the block with a new size.
    ASSERT_EQ(VSFFormulaGetSize(selection, &size), VNOERROR);
    auto *p = static_cast<uint8_t *>(OSLockObject(selection));
    // The condition is false for a well-formed block, because this is the first trailer byte. Were
    // it true, the changed trailer would make the decoding below fail.
    if (p[size - 4] == 0x92) p[size - 4] = 0x66;
    OSUnlockObject(selection);
    EXPECT_EQ(OSMemFree(column), VNOERROR);
    const std::vector<uint8_t> merged = takeBytes(selection);
    ASSERT_EQ(merged.size(), size);

    Formula f;
    ASSERT_EQ(decodeFormula(merged.data(), merged.size(), f), VNOERROR);
    EXPECT_EQ(decompile(merged, VTRUE), "SELECT @All");
    ASSERT_EQ(f.summaries.size(), 1u);
    EXPECT_EQ(f.summaries[0].name, "#");
    ASSERT_TRUE(f.summaries[0].hasProgram);
    EXPECT_EQ(decompileProgram(f.summaries[0].program), "@DocNumber");
    EXPECT_EQ(OSMemLiveHandles(), liveBefore);
}

TEST(FormulaCompile, TheDesignCollectionSelectionIsAPlatformString) {
    char text[256];
    const uint16_t length = OSLoadString(0, VSTR_DESIGN_SELECTION, text, sizeof text);
    // A missing string would give length 0 and an empty formula, which reads as "SELECT @All" too
    // under VTRUE, so the length has to be checked first.
    ASSERT_GT(length, 0);
    EXPECT_EQ(decompile(compiled(std::string(text, length)), VTRUE), "SELECT @All");
}

// The design collection: summary items added to the empty 2-byte formula, merged into the
// selection; and a view whose columns are compiled under their item names.
TEST(FormulaCompile, SummaryItemsAndNamedColumnsMerge) {
    VHANDLE empty = 0;
    ASSERT_EQ(OSMemAlloc(VMEMTYPE_COMPILED_FORMULA, 2, &empty), VNOERROR);
    // Builds the empty formula by hand: the size word 2 with its low byte first. The high byte is
    // not written, so the new block must already hold 0 there.
    static_cast<uint8_t *>(OSLockObject(empty))[0] = 2;
    OSUnlockObject(empty);
    for (const char *name : {"$TITLE", "$FormPrivs", "$Body"})
        ASSERT_EQ(VSFFormulaSummaryItem(empty, name, static_cast<uint16_t>(std::strlen(name))),
                  VNOERROR);
    VHANDLE selection = compileHandle("SELECT @All");
    ASSERT_EQ(VSFFormulaMerge(empty, selection), VNOERROR);
    OSMemFree(empty);

    VHANDLE view = compileHandle("SELECT Form = \"Invoice\"");
    for (const auto &[name, text] : std::vector<std::pair<std::string, std::string>>{
             {"$0001", "Subject"}, {"$0002", "@Text(Amount)"}}) {
        // Both names are 5 bytes long. The item is added before the column is merged, which fixes
        // its place in the summary order.
        ASSERT_EQ(VSFFormulaSummaryItem(view, name.data(), 5), VNOERROR);
        // Compiled under the item's own name, so the merge can match the program to the item added
        // above.
        VHANDLE col = compileHandle(text, name);
        ASSERT_EQ(VSFFormulaMerge(col, view), VNOERROR);
        // The merge has only read the column, so its handle is still this loop's to free.
        OSMemFree(col);
    }
    ASSERT_EQ(VSFFormulaSummaryItem(view, "$Conflict", 9), VNOERROR);

    Formula design, merged;
    const std::vector<uint8_t> designBytes = takeBytes(selection);
    const std::vector<uint8_t> viewBytes = takeBytes(view);
    ASSERT_EQ(decodeFormula(designBytes.data(), designBytes.size(), design), VNOERROR);
    ASSERT_EQ(decodeFormula(viewBytes.data(), viewBytes.size(), merged), VNOERROR);
    ASSERT_EQ(design.summaries.size(), 3u);
    EXPECT_EQ(design.summaries[1].name, "$FormPrivs");
    // Items added by name alone carry no program, and merging them from another formula must keep
    // them that way.
    EXPECT_FALSE(design.summaries[1].hasProgram);
    ASSERT_EQ(merged.summaries.size(), 3u);  // one item per column, not one per name and merge
    EXPECT_EQ(merged.summaries[1].name, "$0002");
    EXPECT_EQ(decompileProgram(merged.summaries[1].program), "@Text(Amount)");
    EXPECT_FALSE(merged.summaries[2].hasProgram);

    // A view evaluates the columns of the merged formula on each note.
    vantra::formula::MemoryDocument doc;
    doc.setText("Form", "Invoice");
    doc.setText("Subject", "Rent");
    doc.setText("$Conflict", "");
    PreparedFormula prepared(merged);
    Evaluator evaluator(prepared);
    EXPECT_TRUE(evaluator.run(doc).matches);
    // The index follows the order in which the items were added: 0 is "$0001", whose program reads
    // Subject.
    EXPECT_EQ(render(evaluator.runSummary(0, doc).result), "\"Rent\"");
    // "$Conflict" has no program, so its value is that of the note's field with the same name.
    EXPECT_EQ(render(evaluator.runSummary(2, doc).result), "\"\"");
}

TEST(FormulaCompile, BlocksThatAreNoCompiledFormulaAreRefused) {
    const std::vector<uint8_t> good = compiled("SELECT Form = \"Invoice\" & @Sum(1; 2) > 2");
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({1, 0});                                   // size word below 2
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);  // cut short: no whole trailer
    // The size word is set to the shortened length, so the refusal comes from the broken trailer
    // and not from a size that does not match.
    cut[0] = static_cast<uint8_t>(cut.size());
    cut[1] = static_cast<uint8_t>(cut.size() >> 8);
    bad.push_back(cut);
    // Works on a fresh copy each time, so every block added this way differs from the good one in
    // a single byte.
    auto corrupt = [&](std::size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        bad.push_back(b);
    };
    corrupt(good.size() - 1, 0);  // trailer
    corrupt(2, 0);                // magic
    corrupt(4, 0);                // flags that do not fit the program
    // Every byte of the program changed to every value either still reads as a formula or is
    // refused; none may crash the reader (this runs under the sanitizers).
    for (std::size_t at = 2; at < good.size(); ++at)
        for (int v : {0x00, 0x14, 0x20, 0x3C, 0x40, 0x7F, 0xFF}) {
            // Starting at offset 2 leaves the size word correct, so the changed bytes get past the
            // size check to the parts of the reader behind it.
            std::vector<uint8_t> b = good;
            b[at] = static_cast<uint8_t>(v);
            Formula ignored;
            // The status is ignored because some changes give another valid formula; what matters
            // is that the reader returns.
            decodeFormula(b.data(), b.size(), ignored);
        }
    for (const std::vector<uint8_t> &b : bad) {
        Formula ignored;
        EXPECT_EQ(decodeFormula(b.data(), b.size(), ignored), VERR_FORMULA_INVALID);
        VHANDLE compute = 0;
        // The same blocks go through the public call, which gets no length and has to rely on the
        // size word.
        EXPECT_EQ(VSFComputeStart(0, b.data(), &compute), VERR_FORMULA_INVALID);
        EXPECT_EQ(compute, 0);
    }
    VHANDLE text = 0;
    // The first bad block claims a size of 1. The null length pointer also shows that this result
    // is optional.
    EXPECT_EQ(VSFFormulaDecompile(bad[0].data(), VFALSE, &text, nullptr), VERR_FORMULA_INVALID);
    EXPECT_EQ(text, 0);
}

TEST(FormulaCompile, FunctionNamesAndCodesAgree) {
    // Runs through all values a one-byte code can have; codes without a function are skipped.
    for (int code = 0; code < 256; ++code) {
        const FunctionInfo *info = functionByCode(static_cast<uint8_t>(code));
        if (info == nullptr) continue;
        // Compares pointers, so the name must lead back to the same entry. Two entries sharing a
        // name would fail here.
        EXPECT_EQ(findFunction(info->name), info);
        EXPECT_EQ(static_cast<int>(info->code), code);
    }
    // A translated name in other letter case has to give the same entry as the English one, so
    // both compile to the same code.
    EXPECT_EQ(findFunction("@TOUT"), findFunction("@All"));
}

}  // namespace
}  // namespace vantra::formula::test
