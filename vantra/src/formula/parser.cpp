/*
 * Turns formula text into a Program by recursive descent, looking one token ahead. The formula
 * loop reads statements parted by semicolons, and their expressions descend through one method per
 * binding level, from assignment (loosest) through |, &, !, comparison, sums, products and the
 * list colon to prefix operators and operands. A parenthesis or call argument goes back up to
 * expression, one level deeper. The methods share lexer_ and current_, and each leaves current_ on
 * the first token it did not use. Errors found here are thrown as CompileError with their place in
 * the text.
 */
#include "formula/parser.h"

#include <algorithm>

#include "formula/compile_error.h"
#include "formula/function_table.h"
#include "formula/lexer.h"
#include "runtime/ascii_case.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

namespace {

// The role a token plays as a statement word; None for every other token.
enum class Reserved { None, Select, Field, Default, Rem };

// Words match in any ASCII case, but only as Name tokens; @@SELECT@@ alone comes as a Function
// token. A Text token reading SELECT is therefore never reserved.
Reserved reservedWord(const Token &t) {
    if (t.kind == TokenKind::Function && equalsAsciiNoCase(t.text, "@@SELECT@@"))
        return Reserved::Select;
    if (t.kind != TokenKind::Name) return Reserved::None;
    if (equalsAsciiNoCase(t.text, "SELECT") || equalsAsciiNoCase(t.text, "CHOIX"))
        return Reserved::Select;
    if (equalsAsciiNoCase(t.text, "FIELD")) return Reserved::Field;
    if (equalsAsciiNoCase(t.text, "DEFAULT")) return Reserved::Default;
    if (equalsAsciiNoCase(t.text, "REM")) return Reserved::Rem;
    return Reserved::None;
}

// Two limits work side by side. The depth passed down counts nesting in the text against
// kMaxNesting and bounds the parser's own recursion; the height built up in finish bounds the tree
// that is returned.
class Parser {
  public:
    // The first token is read here because the other methods expect current_ to hold the next
    // unused token.
    explicit Parser(std::string_view text) : lexer_(text) { advance(); }

    // Empty statements are skipped: "a;;b" gives two statements, and text without any gives an
    // empty Program.
    Program formula() {
        Program program;
        while (true) {
            while (current_.kind == TokenKind::Semicolon) advance();
            if (current_.kind == TokenKind::End) break;
            statement(program);
            if (current_.kind == TokenKind::End) break;
            // A statement stops at the first token it cannot use. Only a semicolon may stand
            // there, so "(a)(b)" fails at the second opening parenthesis.
            if (current_.kind != TokenKind::Semicolon) unexpected();
            if (program.statements.size() > 65535) fail(VERR_FORMULA_TOO_COMPLEX, current_);
        }
        return program;
    }

  private:
    [[noreturn]] static void fail(VSTATUS status, const Token &at) {
        throw CompileError{status, at.offset, at.length};
    }
    [[noreturn]] void unexpected() const { fail(VERR_FORMULA_SYNTAX, current_); }

    void advance() { current_ = lexer_.next(); }
    // Reads ahead on a copy of the lexer, so lexer_ and current_ stay where they are.
    Token peekSecond() const {
        Lexer copy = lexer_;
        return copy.next();
    }
    void expect(TokenKind kind) {
        if (current_.kind != kind) unexpected();
        advance();
    }

    void statement(Program &program) {
        Statement s;
        switch (reservedWord(current_)) {
            case Reserved::Select:
                advance();
                s.kind = StatementKind::Select;
                s.value = expression(0);
                break;
            case Reserved::Field:
            case Reserved::Default: {
                // The word must be looked at before advance replaces it, since both cases share
                // this code.
                s.kind = reservedWord(current_) == Reserved::Field ? StatementKind::Field
                                                                   : StatementKind::Default;
                advance();
                // The target has to be a plain name that is not itself a statement word: FIELD
                // SELECT := 1 is a syntax error.
                if (current_.kind != TokenKind::Name || reservedWord(current_) != Reserved::None)
                    unexpected();
                s.name = current_.text;
                advance();
                expect(TokenKind::Assign);
                s.value = expression(0);
                break;
            }
            case Reserved::Rem:
                // A remark: REM "text". It is not kept in the compiled form.
                advance();
                expect(TokenKind::Text);
                // Returns before the push below, so a remark adds no statement, though it still
                // needs a semicolon before the next one.
                return;
            case Reserved::None:
                s.kind = StatementKind::Expression;
                s.value = expression(0);
                break;
        }
        program.statements.push_back(std::move(s));
    }

    // expression := name ":=" expression | or
    Node expression(int depth) {
        // With a limit of 64, depth 64 still parses and depth 65 fails.
        if (depth > kMaxNesting) fail(VERR_FORMULA_TOO_COMPLEX, current_);
        // A name alone does not tell an assignment from an operand, so the token after it decides.
        // Operands of operators never come through here: an assignment inside a sum needs
        // parentheses, as in a + (b := 1).
        if (current_.kind == TokenKind::Name && peekSecond().kind == TokenKind::Assign) {
            if (reservedWord(current_) != Reserved::None) unexpected();
            Node n;
            n.kind = NodeKind::Assign;
            n.text = current_.text;
            n.offset = current_.offset;
            n.length = current_.length;
            advance();
            advance();
            // Recursing on the right makes assignment group to the right: a := b := 1 is a := (b
            // := 1). Each link of such a chain costs one level of depth.
            n.children.push_back(expression(depth + 1));
            return finish(n);
        }
        return logicalOr(depth);
    }

    // Checks the height of a finished node: long operator chains build deep trees without deep
    // parsing, and every tree walk recurses once per level.
    static Node finish(Node &n) {
        // Children are finished before their parent, so their heights are final and one look at
        // each is enough. Leaves made by primary do not pass through here and keep the height a
        // Node starts with.
        uint32_t height = 0;
        for (const Node &child : n.children) height = std::max(height, child.height);
        n.height = height + 1;
        if (n.height > static_cast<uint32_t>(kMaxDepth))
            throw CompileError{VERR_FORMULA_TOO_COMPLEX, n.offset, n.length};
        return std::move(n);
    }

    // The node takes the position of its operator token, not of its left operand, so a height
    // error points at the operator that went too far.
    static Node binary(BinaryOp op, Node left, Node right, const Token &at) {
        Node n;
        n.kind = NodeKind::Binary;
        n.op = static_cast<uint8_t>(op);
        n.offset = at.offset;
        n.length = at.length;
        n.children.push_back(std::move(left));
        n.children.push_back(std::move(right));
        return finish(n);
    }

    Node logicalOr(int depth) {
        Node left = logicalAnd(depth);
        while (current_.kind == TokenKind::Bar) {
            // Copied because advance overwrites current_, and the node needs the operator's
            // position afterwards.
            Token op = current_;
            advance();
            // The tree so far becomes the left child, so a | b | c is (a | b) | c. Each further
            // operator adds a level of height while depth stays the same, which is why finish has
            // to check. The other binary levels work alike.
            left = binary(BinaryOp::Or, std::move(left), logicalAnd(depth), op);
        }
        return left;
    }

    Node logicalAnd(int depth) {
        Node left = logicalNot(depth);
        while (current_.kind == TokenKind::Ampersand) {
            Token op = current_;
            advance();
            left = binary(BinaryOp::And, std::move(left), logicalNot(depth), op);
        }
        return left;
    }

    // "!" binds more loosely than comparisons: !Form = "x" is !(Form = "x").
    Node logicalNot(int depth) {
        if (depth > kMaxNesting) fail(VERR_FORMULA_TOO_COMPLEX, current_);
        if (current_.kind != TokenKind::Bang) return comparison(depth);
        Node n;
        n.kind = NodeKind::Unary;
        n.op = static_cast<uint8_t>(UnaryOp::Not);
        n.offset = current_.offset;
        n.length = current_.length;
        advance();
        // Repeated signs recurse here, so !!a costs two levels of depth and builds two nodes.
        n.children.push_back(logicalNot(depth + 1));
        return finish(n);
    }

    // Sets op only when it returns true; the loop in comparison reads op only then.
    static bool comparisonOp(TokenKind kind, BinaryOp &op) {
        switch (kind) {
            case TokenKind::Equal:
                op = BinaryOp::Equal;
                return true;
            case TokenKind::NotEqual:
                op = BinaryOp::NotEqual;
                return true;
            case TokenKind::Less:
                op = BinaryOp::Less;
                return true;
            case TokenKind::Greater:
                op = BinaryOp::Greater;
                return true;
            case TokenKind::LessEqual:
                op = BinaryOp::LessEqual;
                return true;
            case TokenKind::GreaterEqual:
                op = BinaryOp::GreaterEqual;
                return true;
            default:
                return false;
        }
    }

    Node comparison(int depth) {
        Node left = additive(depth);
        BinaryOp op;
        // Comparisons chain to the left: a = b = c compares the result of a = b with c.
        while (comparisonOp(current_.kind, op)) {
            Token at = current_;
            advance();
            left = binary(op, std::move(left), additive(depth), at);
        }
        return left;
    }

    Node additive(int depth) {
        Node left = multiplicative(depth);
        while (current_.kind == TokenKind::Plus || current_.kind == TokenKind::Minus) {
            Token at = current_;
            advance();
            left = binary(at.kind == TokenKind::Plus ? BinaryOp::Add : BinaryOp::Subtract,
                          std::move(left), multiplicative(depth), at);
        }
        return left;
    }

    Node multiplicative(int depth) {
        Node left = list(depth);
        while (current_.kind == TokenKind::Star || current_.kind == TokenKind::Slash) {
            Token at = current_;
            advance();
            left = binary(at.kind == TokenKind::Star ? BinaryOp::Multiply : BinaryOp::Divide,
                          std::move(left), list(depth), at);
        }
        return left;
    }

    // The colon binds more tightly than arithmetic, so 2 * 3:4 is 2 * (3:4), which gives 6:8
    // pairwise. Prefix signs bind tighter still: -1:2 is (-1):2.
    Node list(int depth) {
        Node left = unary(depth);
        while (current_.kind == TokenKind::Colon) {
            Token at = current_;
            advance();
            left = binary(BinaryOp::List, std::move(left), unary(depth), at);
        }
        return left;
    }

    Node unary(int depth) {
        if (depth > kMaxNesting) fail(VERR_FORMULA_TOO_COMPLEX, current_);
        if (current_.kind == TokenKind::Plus) {  // a unary plus changes nothing
            advance();
            // No node is made, but depth still grows, so a long run of plus signs cannot recurse
            // without bound.
            return unary(depth + 1);
        }
        // "!" at the start of a comparison negates the comparison (logicalNot); met where an
        // operand is expected ("a = !b") it negates that operand.
        if (current_.kind != TokenKind::Minus && current_.kind != TokenKind::Bang)
            return primary(depth);
        Node n;
        n.kind = NodeKind::Unary;
        n.op = static_cast<uint8_t>(current_.kind == TokenKind::Minus ? UnaryOp::Negate
                                                                      : UnaryOp::Not);
        n.offset = current_.offset;
        n.length = current_.length;
        advance();
        n.children.push_back(unary(depth + 1));
        return finish(n);
    }

    Node primary(int depth) {
        if (depth > kMaxNesting) fail(VERR_FORMULA_TOO_COMPLEX, current_);
        Node n;
        n.offset = current_.offset;
        n.length = current_.length;
        switch (current_.kind) {
            case TokenKind::Number:
                n.kind = NodeKind::Number;
                n.number = current_.number;
                advance();
                return n;
            case TokenKind::Text:
                n.kind = NodeKind::Text;
                // The text is moved out before advance puts the next token into current_; the
                // reverse order would take the wrong token's text.
                n.text = std::move(current_.text);
                advance();
                return n;
            case TokenKind::Keyword:
                n.kind = NodeKind::Keyword;
                n.text = std::move(current_.text);
                advance();
                return n;
            case TokenKind::Name:
                if (reservedWord(current_) != Reserved::None) unexpected();
                n.kind = NodeKind::Name;
                n.text = std::move(current_.text);
                advance();
                return n;
            case TokenKind::Function:
                return call(depth);
            case TokenKind::LeftParen: {
                advance();
                Node inner = expression(depth + 1);
                expect(TokenKind::RightParen);
                // Parentheses leave no node: they shape the tree and cost depth, but add no
                // height, and the inner node keeps its own position.
                return inner;
            }
            default:
                unexpected();
        }
    }

    Node call(int depth) {
        // Kept as a copy so that errors found after the arguments are read still point at the
        // function's name.
        const Token name = current_;
        if (reservedWord(name) == Reserved::Select) unexpected();  // @@SELECT@@ in an expression
        const FunctionInfo *info = findFunction(name.text);
        if (info == nullptr) fail(VERR_FORMULA_UNKNOWN_FUNCTION, name);
        Node n;
        n.kind = NodeKind::Call;
        n.op = static_cast<uint8_t>(info->code);
        n.offset = name.offset;
        n.length = name.length;
        advance();
        // Parentheses are optional: a bare name and a name with empty parentheses both give a call
        // without arguments.
        if (current_.kind == TokenKind::LeftParen) {
            advance();
            if (current_.kind != TokenKind::RightParen) {
                while (true) {
                    n.children.push_back(expression(depth + 1));
                    // A semicolon here parts arguments, not statements. After one an expression
                    // must follow, so a semicolon right before the closing parenthesis is a syntax
                    // error.
                    if (current_.kind != TokenKind::Semicolon) break;
                    advance();
                }
            }
            expect(TokenKind::RightParen);
        }
        if (!argumentCountValid(*info, n.children.size())) fail(VERR_FORMULA_ARGUMENTS, name);
        // These two functions take a name as it stands, not a computed value. The count is checked
        // first because children[0] is read here. A name in parentheses passes too, as parentheses
        // leave no node.
        if ((info->code == Fn::IsAvailable || info->code == Fn::IsUnavailable) &&
            n.children[0].kind != NodeKind::Name)
            throw CompileError{VERR_FORMULA_SYNTAX, n.children[0].offset, n.children[0].length};
        return finish(n);
    }

    Lexer lexer_;
    Token current_;
};

}  // namespace

Program parseFormula(std::string_view text) {
    Parser parser(text);
    return parser.formula();
}

}  // namespace vantra::formula
