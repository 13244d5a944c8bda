// The language on a fixture document: one table of formula texts and their results.
#include <gtest/gtest.h>

#include "formula/formula_test_support.h"
#include "runtime/runtime_test_support.h"

namespace vantra::formula::test {
namespace {

// Holds one document in memory and the two environment settings that fix the results. Members are
// built before SetUp runs, so zone and clock are in place for the evaluations. As gtest makes a
// new fixture object per test, changes to the document in one test can't reach another.
class FormulaLanguage : public ::testing::Test {
  protected:
    // Times are read and shown in GMT, and "now" is fixed.
    vantra::test::ScopedEnv zone_{"VANTRA_TZ", "UTC0"};
    // The rows for @Now, @Today and @Yesterday expect 2026-03-15 10:00:00, 2026-03-15 and
    // 2026-03-14, so a change here must be carried over to them.
    vantra::test::ScopedEnv clock_{"VANTRA_CLOCK", "2026-03-15T10:00:00Z"};
    MemoryDocument doc_;

    // The tables below rely on these values. With Amount at 1250.5, Amount * 2 is the whole number
    // 2501 and Amount > 1000 holds. No field may be called Missing or Nope, as the tables use
    // those names for absent fields.
    void SetUp() override {
        doc_.setText("Form", "Invoice");
        doc_.setText("Subject", "Quarterly report");
        doc_.setText("Status", "Open");
        doc_.setText("$TITLE", "Main");
        doc_.setText("Empty", "");
        doc_.setNumber("Amount", 1250.5);
        doc_.setNumberList("Quantities", {1, 2, 3});
        // Not in ascending order, so @Sort has something to move. @Member("blue"; Tags) gives 3,
        // as positions count from 1.
        doc_.setTextList("Tags", {"red", "green", "blue"});
        // Noon on a Friday. @Weekday gives 6, counting Sunday as 1, and the next midnight minus
        // Due is 12 * 3600 = 43200, because date-times differ in seconds.
        doc_.setTime("Due", utc(2024, 3, 15, 12, 0, 0));
        // Catalog documents keep a replica id as a time value: word 0, then word 1.
        doc_.setTime("ReplicaID", TIMEDATE{{0x12345678u, 0x9ABCDEF0u}});
        // @NoteID pads this to eight hex digits behind NT, giving NT00001234.
        doc_.setNoteId(0x1234);
        // Four different words make their order visible: @DocumentUniqueID writes the second word
        // of each pair before the first, so the 2s come before the 1s and the 4s before the 3s.
        doc_.setUnid(UNID{{{0x11111111u, 0x22222222u}}, {{0x33333333u, 0x44444444u}}});
        // Word 1 is written first here as well, so @ReplicaID gives 010203040A0B0C0D.
        doc_.setReplicaId(TIMEDATE{{0x0A0B0C0Du, 0x01020304u}});
    }
};

// The result is compared in its rendered form: texts stand in quotes, list elements are joined by
// " : ", and an error value reads "ERROR: " followed by its message.
struct Case {
    const char *formula;
    const char *result;
};

// The rows run in turn on the same doc_. None of them uses FIELD or @SetField, so they can count
// on the values from SetUp; a row that stores a field would need its own copy, as the selection
// test makes. The rows that need Missing to be absent come before the DEFAULT row that names it.
TEST_F(FormulaLanguage, FormulasGiveTheirResults) {
    // Some rows pin down evaluation order. In 0 & 1 / 0 the division belongs to the right operand
    // and is never reached. The ! in !Status = "Open" negates the whole comparison.
    // @ReplaceSubstring swaps a and b in one pass, so "ab" gives "ba"; applying the pairs one
    // after the other would give "bb" and then "aa". @DoWhile tests its last argument after the
    // body, so n runs through 1, 2 and 3 and stops there. @Integer(-2.7) cuts toward zero to -2.
    const Case cases[] = {
        // Arithmetic, with list semantics (pairwise, the shorter list repeating its last).
        {"1 + 2", "3"},
        {"2 * 3 + 4", "10"},
        {"2 * (3 + 4)", "14"},
        {"10 / 4", "2.5"},
        {"-3 + 1", "-2"},
        {"1 - 2 - 3", "-4"},
        {"Amount * 2", "2501"},
        {"Quantities + 1", "2 : 3 : 4"},
        {"(1 : 2) + (10 : 20 : 30)", "11 : 22 : 32"},
        {"-Quantities", "-1 : -2 : -3"},
        {"1 / 0", "ERROR: Division by zero"},
        {"\"a\" + 1", "ERROR: Incorrect data type for operator or @function"},
        // Comparisons: true when any pair holds; != is the negation of =.
        {"Quantities = 2", "1"},
        {"Quantities != 2", "0"},
        {"Quantities > 5", "0"},
        {"Tags = \"green\"", "1"},
        {"Status != \"Open\"", "0"},
        {"\"abc\" < \"abd\"", "1"},
        {"Missing = \"\"", "1"},
        {"Due = \"\"", "0"},
        {"Due > @Date(2024; 1; 1)", "1"},
        {"1 < 2 & 2 < 1", "0"},
        {"1 < 2 | 2 < 1", "1"},
        {"!Status = \"Open\"", "0"},
        {"0 & 1 / 0", "0"},  // & stops at a false left operand
        {"Tags : \"white\"", "\"red\" : \"green\" : \"blue\" : \"white\""},
        {"1 : \"a\"", "ERROR: Incorrect data type for operator or @function"},
        // Text
        {"Subject + \"!\"", "\"Quarterly report!\""},
        {"Tags + \"s\"", "\"reds\" : \"greens\" : \"blues\""},
        {"@Left(Subject; 9)", "\"Quarterly\""},
        {"@Left(Subject; \" \")", "\"Quarterly\""},
        {"@Right(Subject; 6)", "\"report\""},
        {"@Right(Subject; \"Quarterly \")", "\"report\""},
        {"@LeftBack(\"a.b.c\"; \".\")", "\"a.b\""},
        {"@RightBack(\"a.b.c\"; \".\")", "\"c\""},
        {"@LeftBack(\"abcd\"; 1)", "\"abc\""},
        {"@Middle(Subject; 2; 3)", "\"art\""},
        {"@Length(Subject)", "16"},
        {"@Length(Tags)", "3 : 5 : 4"},
        {"@Length(\"\x05"
         "Ab\")",
         "2"},  // a two-byte KMBCS character counts once
        {"@Left(\"\x05"
         "Ab\"; 1)",
         "\"\x05"
         "A\""},
        {"@Trim(\"  a   b  \")", "\"a b\""},
        {"@Trim(\" x \" : \"  \" : \"y\")", "\"x\" : \"y\""},
        {"@UpperCase(Status)", "\"OPEN\""},
        {"@LowerCase(Status)", "\"open\""},
        {"@ProperCase(\"hello WORLD\")", "\"Hello World\""},
        {"@Contains(Subject; \"report\")", "1"},
        {"@Contains(Tags; \"x\" : \"ee\")", "1"},
        {"@Begins(Subject; \"Q\")", "1"},
        {"@Ends(Subject; \"x\")", "0"},
        {"@ReplaceSubstring(\"a-b-c\"; \"-\"; \"+\")", "\"a+b+c\""},
        {"@ReplaceSubstring(\"ab\"; \"a\" : \"b\"; \"b\" : \"a\")", "\"ba\""},
        {"@Replace(Tags; \"green\"; \"lime\")", "\"red\" : \"lime\" : \"blue\""},
        {"@Word(\"a,b,c\"; \",\"; 2)", "\"b\""},
        {"@Word(\"a,b,c\"; \",\"; -1)", "\"c\""},
        {"@Explode(\"a, b;c\")", "\"a\" : \"b\" : \"c\""},
        {"@Explode(\"a--b\"; \"-\"; 1)", "\"a\" : \"\" : \"b\""},
        {"@Implode(Tags; \",\")", "\"red,green,blue\""},
        {"@Text(12)", "\"12\""},
        {"@Text(ReplicaID; \"*\")", "\"9ABCDEF0:12345678\""},
        {"@TextToNumber(\" 42.5 \")", "42.5"},
        {"@TextToNumber(\"abc\")", "ERROR: The text is not a number"},
        // Lists
        {"@Elements(Tags)", "3"},
        {"@Elements(Missing)", "0"},
        {"@Subset(Tags; 2)", "\"red\" : \"green\""},
        {"@Subset(Tags; -1)", "\"blue\""},
        {"@IsMember(\"red\"; Tags)", "1"},
        {"@IsMember(\"red\" : \"pink\"; Tags)", "0"},
        {"@IsNotMember(\"pink\"; Tags)", "1"},
        {"@Member(\"blue\"; Tags)", "3"},
        {"@Unique(\"b\" : \"a\" : \"b\" : \"a\")", "\"b\" : \"a\""},
        {"@Sort(Tags)", "\"blue\" : \"green\" : \"red\""},
        {"@Sort(Tags; [DESCENDING])", "\"red\" : \"green\" : \"blue\""},
        {"@Nothing : \"x\"", "\"x\""},
        // Numbers
        {"@Min(Quantities)", "1"},
        {"@Max(3; Quantities; 2)", "3"},
        {"@Sum(Quantities; 4)", "10"},
        {"@Abs(-2 : 3)", "2 : 3"},
        {"@Round(2.5)", "3"},
        {"@Round(1234; 100)", "1200"},
        {"@Integer(-2.7)", "-2"},
        {"@Modulo(7; 3)", "1"},
        // Date-times
        {"@Date(2024; 3; 15)", "2024-03-15"},
        {"@Date(Due)", "2024-03-15"},
        {"@Time(10; 30; 0)", "10:30:00"},
        {"@Date(2024; 2; 30)", "ERROR: Invalid date or time"},
        {"@Year(Due) : @Month(Due) : @Day(Due) : @Hour(Due)", "2024 : 3 : 15 : 12"},
        {"@Weekday(Due)", "6"},  // a Friday
        {"@Adjust(Due; 0; 1; 0; 0; 0; 0)", "2024-04-15 12:00:00"},
        {"Due + 3600", "2024-03-15 13:00:00"},
        {"@Date(2024; 3; 16; 0; 0; 0) - Due", "43200"},
        {"@TextToTime(\"2024-03-15 12:00:00\") = Due", "1"},
        {"@TextToTime(\"2024-03-15\")", "2024-03-15"},
        {"@TextToTime(\"3/15/2024 1:05 PM\")", "2024-03-15 13:05:00"},
        {"@TextToTime(\"soon\")", "ERROR: The text is not a date or time"},
        {"@Now", "2026-03-15 10:00:00"},
        {"@Today", "2026-03-15"},
        {"@Yesterday", "2026-03-14"},
        {"@Min(Due; @Date(2020; 1; 1; 0; 0; 0))", "2020-01-01 00:00:00"},
        // Variables, control and errors
        {"x := 2; y := x * 3; y + 1", "7"},
        {"@If(Amount > 1000; \"big\"; \"small\")", "\"big\""},
        {"@If(0; 1; 0; 2; 3)", "3"},
        {"i := 0; s := 0; @While(i < 5; i := i + 1; s := s + i); s", "15"},
        {"@For(i := 1; i <= 3; i := i + 1; x := @If(i = 1; i; x : i)); x", "1 : 2 : 3"},
        {"n := 0; @DoWhile(n := n + 1; n < 3); n", "3"},
        {"@Do(1; 2; 3)", "3"},
        {"@Return(5); 6", "5"},
        {"@IfError(1 / 0; 9)", "9"},
        {"@IsError(1 / 0) : @IsNumber(1) : @IsText(1) : @IsTime(Due)", "1 : 1 : 0 : 1"},
        {"@Error", "ERROR: @Error"},
        {"@If(\"x\"; 1; 2)", "ERROR: Incorrect data type for operator or @function"},
        {"DEFAULT Missing := 7; Missing", "7"},
        {"DEFAULT Amount := 7; Amount", "1250.5"},
        {"amount", "1250.5"},  // field names without regard to case
        {"@IsAvailable(Amount) : @IsUnavailable(Nope)", "1 : 1"},
        {"@GetField(\"Sta\" + \"tus\")", "\"Open\""},
        {"REM \"a remark\"; 4", "4"},
        // The document
        {"@NoteID", "\"NT00001234\""},
        {"@DocumentUniqueID", "\"22222222111111114444444433333333\""},
        {"@ReplicaID", "\"010203040A0B0C0D\""},
        {"@IsResponseDoc : @IsNewDoc", "0 : 0"},
        {"@DocNumber", "\"\x7FP\xFF\""},  // filled in where a view shows it
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports all failing rows, each with
    // its formula.
    for (const Case &c : cases) {
        std::string result;
        evaluate(c.formula, doc_, &result);
        EXPECT_EQ(result, c.result) << c.formula;
    }
}

// Stands apart from the table because a row's result is a C string, which would end at the NUL.
TEST_F(FormulaLanguage, NewLineIsOneNulByte) {
    std::string result;
    evaluate("@NewLine", doc_, &result);
    // The length 3 is given explicitly (quote, NUL, quote); without it the string would be cut
    // after the first quote.
    EXPECT_EQ(result, std::string("\"\0\"", 3));
}

// With a SELECT, a true number matches, while a text or an error does not. Without one, a number
// decides by its value, @Failure and errors don't match, and other results such as a text do.
TEST_F(FormulaLanguage, SelectionKeywordsAndValidationDecideTheMatch) {
    struct Selection {
        const char *formula;
        bool matches;
    };
    // The first rows check that different spellings of the keywords, and a trailing semicolon or
    // blanks, select alike. In the row where FIELD follows SELECT, the assignment's value must not
    // replace the selection's answer.
    const Selection cases[] = {
        {"SELECT @All", true},
        {"select @all;", true},
        {"SELECT @All ;  ", true},
        {"@All", true},
        {"@Tout", true},
        {"@@SELECT@@ @@102@@", true},
        {"CHOIX Form = \"Invoice\"", true},
        {"SELECT Form = \"Memo\"", false},
        {"SELECT $TITLE = \"Main\"", true},
        {"@@SELECT@@ (Form=\"Invoice\" | $TITLE=\"Invoice\") & (Status = \"Open\")", true},
        {"@@SELECT@@ (Form=\"Memo\" | $TITLE=\"Memo\") & (Status = \"Open\")", false},
        {"SELECT Form = \"Invoice\"; FIELD Seen := 1", true},  // the last SELECT decides
        {"SELECT 1 / 0", false},
        {"SELECT Form", false},  // a text is no condition
        {"1 + 2", true},         // without SELECT a number selects by its value
        {"Form = \"Memo\"", false},
        {"FIELD Seen := \"yes\"", true},  // any other result selects
        {"@If(Amount > 0; @Success; @Failure(\"Amount must be positive\"))", true},
        {"@If(Amount < 0; @Success; @Failure(\"Amount must be negative\"))", false},
    };
    for (const Selection &c : cases) {
        // Some rows assign the field Seen, so each works on a copy and doc_ stays as SetUp left
        // it.
        MemoryDocument doc = doc_;
        EXPECT_EQ(evaluate(c.formula, doc).matches, c.matches) << c.formula;
    }
    // Besides refusing the match, @Failure hands its message back as an ordinary text, hence the
    // quotes and no "ERROR: " in front.
    std::string message;
    evaluate("@Failure(\"Amount must be negative\")", doc_, &message);
    EXPECT_EQ(message, "\"Amount must be negative\"");
}

TEST_F(FormulaLanguage, NameForms) {
    // Names are accepted with or without their labels. In "Ann Lee/Sales/Org1" the position
    // decides: the first part is the CN, the last the O, and what lies between is an OU. An action
    // that isn't known gives an error value and not an empty text.
    const Case cases[] = {
        {"@Name([CN]; \"CN=Ann Lee/OU=Sales/O=Org1\")", "\"Ann Lee\""},
        {"@Name([O]; \"CN=Ann Lee/OU=Sales/O=Org1\")", "\"Org1\""},
        {"@Name([OU1]; \"Ann Lee/Sales/Org1\")", "\"Sales\""},
        {"@Name([Abbreviate]; \"CN=Ann Lee/OU=Sales/O=Org1\")", "\"Ann Lee/Sales/Org1\""},
        {"@Name([Canonicalize]; \"Ann Lee/Org1\")", "\"CN=Ann Lee/O=Org1\""},
        {"@Name([Nonsense]; \"Ann\")", "ERROR: Unknown @Name action"},
    };
    // These formulas read no field; doc_ is passed because evaluate needs a document.
    for (const Case &c : cases) {
        std::string result;
        evaluate(c.formula, doc_, &result);
        EXPECT_EQ(result, c.result) << c.formula;
    }
}

}  // namespace
}  // namespace vantra::formula::test
