#include "formula/decompiler.h"

#include <charconv>

#include "formula/function_table.h"
#include "kmbcs/kmbcs.h"

namespace vantra::formula {

namespace {

// Binding strength, loosest first; it mirrors the parser's grammar.
enum Level : int {
    kAssign = 0,
    kOr,
    kAnd,
    kNot,
    kCompare,
    kAdd,
    kMultiply,
    kList,
    kNegate,
    kPrimary,
};

int binaryLevel(BinaryOp op) {
    switch (op) {
        case BinaryOp::List:
            return kList;
        case BinaryOp::Multiply:
        case BinaryOp::Divide:
            return kMultiply;
        case BinaryOp::Add:
        case BinaryOp::Subtract:
            return kAdd;
        case BinaryOp::And:
            return kAnd;
        case BinaryOp::Or:
            return kOr;
        default:
            return kCompare;
    }
}

const char *binarySymbol(BinaryOp op) {
    switch (op) {
        case BinaryOp::List:
            return " : ";
        case BinaryOp::Multiply:
            return " * ";
        case BinaryOp::Divide:
            return " / ";
        case BinaryOp::Add:
            return " + ";
        case BinaryOp::Subtract:
            return " - ";
        case BinaryOp::Equal:
            return " = ";
        case BinaryOp::NotEqual:
            return " != ";
        case BinaryOp::Less:
            return " < ";
        case BinaryOp::Greater:
            return " > ";
        case BinaryOp::LessEqual:
            return " <= ";
        case BinaryOp::GreaterEqual:
            return " >= ";
        case BinaryOp::And:
            return " & ";
        case BinaryOp::Or:
            return " | ";
        default:
            return " ? ";
    }
}

int levelOf(const Node &n) {
    switch (n.kind) {
        case NodeKind::Assign:
            return kAssign;
        case NodeKind::Binary:
            return binaryLevel(static_cast<BinaryOp>(n.op));
        case NodeKind::Unary:
            return static_cast<UnaryOp>(n.op) == UnaryOp::Not ? kNot : kNegate;
        default:
            return kPrimary;
    }
}

void write(std::string &out, const Node &n);

bool isUnary(const Node &n) {
    return n.kind == NodeKind::Unary;
}

// Writes a unary node where the parser reads an operand ("a = !b", the "-" of "-!b"): there "!"
// and "-" both take the tightest operand after them, so runs of them need no parentheses and a
// decompiled formula nests no deeper than its text did.
void writeOperandUnary(std::string &out, const Node &n) {
    out += static_cast<UnaryOp>(n.op) == UnaryOp::Not ? '!' : '-';
    const Node &child = n.children[0];
    if (isUnary(child)) {
        writeOperandUnary(out, child);
    } else if (levelOf(child) < kNegate) {
        out += '(';
        write(out, child);
        out += ')';
    } else {
        write(out, child);
    }
}

// Writes `n` where an expression of at least `minimum` level is needed.
void writeAt(std::string &out, const Node &n, int minimum) {
    if (levelOf(n) < minimum) {
        out += '(';
        write(out, n);
        out += ')';
    } else {
        write(out, n);
    }
}

void writeNumber(std::string &out, double d) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

// Walks whole KMBCS characters: a following byte of a multi-byte character may be '"' or '\\'
// and is not escaped (the lexer reads such a character whole).
void writeText(std::string &out, const std::string &text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = static_cast<std::size_t>(kmbcsCharLength(c));
        if (n == 1 && (c == '"' || c == '\\')) out += '\\';
        out.append(text, i, n);
        i += n;
    }
    out += '"';
}

void write(std::string &out, const Node &n) {
    switch (n.kind) {
        case NodeKind::Number:
            writeNumber(out, n.number);
            break;
        case NodeKind::Text:
            writeText(out, n.text);
            break;
        case NodeKind::Name:
            out += n.text;
            break;
        case NodeKind::Keyword:
            out += '[';
            out += n.text;
            out += ']';
            break;
        case NodeKind::Assign:
            out += n.text;
            out += " := ";
            writeAt(out, n.children[0], kAssign);
            break;
        case NodeKind::Unary:
            if (static_cast<UnaryOp>(n.op) == UnaryOp::Not) {
                out += '!';
                writeAt(out, n.children[0], kNot);
            } else {
                writeOperandUnary(out, n);
            }
            break;
        case NodeKind::Binary: {
            const int level = binaryLevel(static_cast<BinaryOp>(n.op));
            // Left-associative: the right operand needs a strictly tighter binding.
            writeAt(out, n.children[0], level);
            out += binarySymbol(static_cast<BinaryOp>(n.op));
            // A right operand is read as an operand, so a "!" there needs no parentheses; on the
            // left it would negate the whole comparison ("!a = b" is !(a = b)).
            if (level >= kCompare && isUnary(n.children[1]))
                writeOperandUnary(out, n.children[1]);
            else
                writeAt(out, n.children[1], level + 1);
            break;
        }
        case NodeKind::Call: {
            const FunctionInfo *info = functionByCode(n.op);
            out += info != nullptr ? info->name : "@Error";
            if (n.children.empty()) break;
            out += '(';
            for (std::size_t i = 0; i < n.children.size(); ++i) {
                if (i != 0) out += "; ";
                writeAt(out, n.children[i], kAssign);
            }
            out += ')';
            break;
        }
    }
}

}  // namespace

std::string decompileProgram(const Program &program) {
    std::string out;
    for (std::size_t i = 0; i < program.statements.size(); ++i) {
        const Statement &s = program.statements[i];
        if (i != 0) out += "; ";
        switch (s.kind) {
            case StatementKind::Select:
                out += "SELECT ";
                break;
            case StatementKind::Field:
                out += "FIELD " + s.name + " := ";
                break;
            case StatementKind::Default:
                out += "DEFAULT " + s.name + " := ";
                break;
            case StatementKind::Expression:
                break;
        }
        write(out, s.value);
    }
    return out;
}

}  // namespace vantra::formula
