// The tree of a formula. The parser builds it from text, the decoder from the compiled form; the
// encoder and the decompiler write it out and the evaluator runs it. One tree has exactly one
// compiled form and one decompiled text, which is what makes decompiling and compiling again
// give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantra::formula {

// The numbers are the node codes of the compiled form: never renumber.
enum class NodeKind : uint8_t {
    Number = 0x10,   // number constant
    Text = 0x11,     // text constant
    Name = 0x12,     // a field or a temporary variable
    Keyword = 0x13,  // [WORD]: an option of a function
    Assign = 0x14,   // name := value (a temporary variable)
    Unary = 0x20,
    Binary = 0x30,
    Call = 0x40,  // @function(arguments)
};

enum class UnaryOp : uint8_t { Negate = 0, Not = 1 };

enum class BinaryOp : uint8_t {
    List = 0,  // a : b
    Multiply,
    Divide,
    Add,
    Subtract,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    And,
    Or,
    Count_
};

struct Node {
    NodeKind kind = NodeKind::Number;
    uint8_t op = 0;     // UnaryOp, BinaryOp or the function's code
    uint16_t slot = 0;  // Name and Assign: the variable slot (set when the formula is prepared)
    // Binary: kShapeNameConstant when the left operand is a name and the right a number or
    // text constant (set when prepared; lets the evaluator skip two calls on `Form = "x"`).
    uint8_t shape = 0;
    double number = 0;
    std::string text;  // Text: the bytes; Name, Assign: the name; Keyword: the word (upper case)
    std::vector<Node> children;
    // Where the node's text was in the source (compiler diagnostics only; not encoded).
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t height = 1;  // levels of the subtree (bounded by the parser and the decoder)
};

inline constexpr uint8_t kShapeNameConstant = 1;

// Statement codes of the compiled form: never renumber.
enum class StatementKind : uint8_t { Expression = 1, Select = 2, Field = 3, Default = 4 };

struct Statement {
    StatementKind kind = StatementKind::Expression;
    std::string name;   // Field, Default: the field name
    uint16_t slot = 0;  // Field, Default: the variable slot (set when prepared)
    Node value;
};

struct Program {
    std::vector<Statement> statements;
    bool empty() const { return statements.empty(); }
};

// A summary item of a merged formula: a name whose value a view shows, computed by `program`
// (a merged column formula) or, without one, read from the note's item of that name.
struct SummaryEntry {
    std::string name;
    bool hasProgram = false;
    Program program;
};

// Flags kept in the compiled form's header, derived from the main program.
inline constexpr uint16_t kFlagSelect = 0x0001;          // it has a SELECT statement
inline constexpr uint16_t kFlagAllChildren = 0x0002;     // it uses @AllChildren
inline constexpr uint16_t kFlagAllDescendants = 0x0004;  // it uses @AllDescendants

struct Formula {
    std::string name;  // the result's item name given at compile time (a column's), or empty
    Program main;
    std::vector<SummaryEntry> summaries;
    bool empty() const { return name.empty() && main.empty() && summaries.empty(); }
};

// The header flags of a program.
uint16_t programFlags(const Program &program);

}  // namespace vantra::formula
