/*
 * Writes a formula tree as a compact byte block and reads such a block back. The block holds its
 * total size, a magic and a version byte, flags, the formula's name, the main program, the summary
 * entries and a trailer; each program carries its own length. encodeFormula walks the tree with a
 * Writer and fills in the sizes afterwards. decodeFormula reads through a bounded Reader and
 * checks that names, counts, flags and lengths agree, so that one tree keeps exactly one form. A
 * violated rule throws Invalid, which decodeFormula turns into a status.
 */
#include "formula/compiled_form.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "formula/function_table.h"
#include "formula/item_value.h"
#include "formula/lexer.h"
#include "formula/parser.h"
#include "kmbcs/kmbcs.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

using itemvalue::readDouble;
using itemvalue::readU16;

namespace {

// Appends to the caller's vector. Positions are kept as indexes, not pointers, because growing the
// vector can move its bytes.
class Writer {
  public:
    explicit Writer(std::vector<uint8_t> &out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    // The low byte goes first: 0x1234 is written as 34 12.
    void u16(uint16_t v) {
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void bytes(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
    // The length must fit in one byte, so names and keywords may have at most 255 bytes.
    void shortText(std::string_view s) {  // u8 length: names and keywords
        u8(static_cast<uint8_t>(s.size()));
        bytes(s);
    }
    void number(double d) {
        const std::size_t at = out_.size();
        out_.resize(at + 8);
        itemvalue::writeDouble(out_.data() + at, d);
    }
    std::size_t size() const { return out_.size(); }
    void patchU16(std::size_t at, uint16_t v) { itemvalue::writeU16(out_.data() + at, v); }

  private:
    std::vector<uint8_t> &out_;
};

// Writes a node before its children, left to right. No end mark is needed: the code, or the
// argument count of a call, tells the reader how many children follow.
void encodeNode(Writer &w, const Node &n) {
    switch (n.kind) {
        case NodeKind::Number:
            w.u8(static_cast<uint8_t>(n.kind));
            w.number(n.number);
            break;
        case NodeKind::Text:
            w.u8(static_cast<uint8_t>(n.kind));
            w.u16(static_cast<uint16_t>(n.text.size()));
            w.bytes(n.text);
            break;
        case NodeKind::Name:
        case NodeKind::Keyword:
            w.u8(static_cast<uint8_t>(n.kind));
            w.shortText(n.text);
            break;
        case NodeKind::Assign:
            w.u8(static_cast<uint8_t>(n.kind));
            w.shortText(n.text);
            encodeNode(w, n.children[0]);
            break;
        case NodeKind::Unary:
        case NodeKind::Binary:
            // The operator is folded into the code byte: Subtract is operator 4, so a subtraction
            // is written as 0x30 + 4 = 0x34.
            w.u8(static_cast<uint8_t>(static_cast<uint8_t>(n.kind) + n.op));
            for (const Node &child : n.children) encodeNode(w, child);
            break;
        case NodeKind::Call:
            w.u8(static_cast<uint8_t>(n.kind));
            w.u8(n.op);
            w.u8(static_cast<uint8_t>(n.children.size()));
            for (const Node &child : n.children) encodeNode(w, child);
            break;
    }
}

// Writes u16 code length + code.
void encodeProgram(Writer &w, const Program &p) {
    // The length is not known until the statements are written, so a zero holds its place and is
    // patched at the end. It counts the statement count and the code, but not the length word
    // itself.
    const std::size_t lengthAt = w.size();
    w.u16(0);
    const std::size_t start = w.size();
    w.u16(static_cast<uint16_t>(p.statements.size()));
    for (const Statement &s : p.statements) {
        w.u8(static_cast<uint8_t>(s.kind));
        if (s.kind == StatementKind::Field || s.kind == StatementKind::Default) w.shortText(s.name);
        encodeNode(w, s.value);
    }
    const std::size_t length = w.size() - start;
    // Limited rather than cut to 16 bits, where 65537 would turn into a believable length of 1.
    w.patchU16(lengthAt, static_cast<uint16_t>(length > 65535 ? 65535 : length));
}

// Searches the whole subtree, so a call nested in the arguments of another still sets its flag.
void collectFlags(const Node &n, uint16_t &flags) {
    if (n.kind == NodeKind::Call) {
        if (n.op == static_cast<uint8_t>(Fn::AllChildren)) flags |= kFlagAllChildren;
        if (n.op == static_cast<uint8_t>(Fn::AllDescendants)) flags |= kFlagAllDescendants;
    }
    for (const Node &child : n.children) collectFlags(child, flags);
}

// ---- reading ----

struct Invalid {};

// Reads forward through a byte range it does not own. Each read first checks that enough bytes are
// left and throws Invalid otherwise, so the callers need no bounds checks of their own.
class Reader {
  public:
    Reader(const uint8_t *data, std::size_t size) : p_(data), end_(data + size) {}
    uint8_t u8() {
        need(1);
        return *p_++;
    }
    uint16_t u16() {
        need(2);
        const uint16_t v = readU16(p_);
        p_ += 2;
        return v;
    }
    double number() {
        need(8);
        const double d = readDouble(p_);
        p_ += 8;
        return d;
    }
    std::string bytes(std::size_t n) {
        need(n);
        std::string s(reinterpret_cast<const char *>(p_), n);
        p_ += n;
        return s;
    }
    std::string shortText() { return bytes(u8()); }
    const uint8_t *position() const { return p_; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    // Splits off the next `n` bytes as a reader of their own and moves past them, so a program can
    // neither read beyond its stated length nor disturb what follows it.
    Reader sub(std::size_t n) {
        need(n);
        Reader r(p_, n);
        p_ += n;
        return r;
    }

  private:
    void need(std::size_t n) const {
        // Compares with the count of bytes left instead of computing `p_ + n`, which could point
        // past the end of the data.
        if (static_cast<std::size_t>(end_ - p_) < n) throw Invalid{};
    }
    const uint8_t *p_;
    const uint8_t *end_;
};

bool validName(const std::string &name) {
    return isPlainName(name) && !isReservedWord(name);
}

// Text constants hold whole KMBCS characters (text that ends inside a character cannot be written
// as a constant).
bool wholeCharacters(const std::string &text) {
    std::size_t i = 0;
    while (i < text.size())
        i += static_cast<std::size_t>(kmbcsCharLength(static_cast<unsigned char>(text[i])));
    // A character that is cut off carries `i` beyond the end: three bytes whose last one starts a
    // two-byte character give 4, not 3.
    return i == text.size();
}

bool validKeyword(const std::string &word) {
    // Lower case is refused below because the tree keeps keywords in upper case; accepting it
    // would allow a second form of the same word.
    if (word.empty() || word.size() > 32) return false;
    for (char c : word)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Rebuilds one node and, by recursion, its children in the order encodeNode wrote them. `depth` is
// the level of this node, 1 for the root of a statement.
Node decodeNode(Reader &r, int depth) {
    // Checked before anything is read, so deeply nested data ends in Invalid instead of using up
    // the call stack.
    if (depth > kMaxDepth) throw Invalid{};
    const uint8_t code = r.u8();
    Node n;
    // Unary codes are 0x20 and 0x21, binary codes 0x30 to 0x3C. They are handled before the switch
    // because the operator is part of the code and just the first of each range is an enumerator.
    if (code >= 0x20 && code < 0x20 + 2) {
        n.kind = NodeKind::Unary;
        n.op = static_cast<uint8_t>(code - 0x20);
        n.children.push_back(decodeNode(r, depth + 1));
    } else if (code >= 0x30 && code < 0x30 + static_cast<uint8_t>(BinaryOp::Count_)) {
        n.kind = NodeKind::Binary;
        n.op = static_cast<uint8_t>(code - 0x30);
        // The left operand is stored first and must be read first; swapping the two would turn a -
        // b into b - a.
        n.children.push_back(decodeNode(r, depth + 1));
        n.children.push_back(decodeNode(r, depth + 1));
    } else {
        // NodeKind has a fixed underlying type, so casting an unknown byte is well defined and
        // ends in the default case.
        switch (static_cast<NodeKind>(code)) {
            case NodeKind::Number:
                n.kind = NodeKind::Number;
                n.number = r.number();
                // Text never yields a negative, infinite or NaN constant ("-1" is a negation).
                if (!std::isfinite(n.number) || std::signbit(n.number)) throw Invalid{};
                break;
            case NodeKind::Text:
                n.kind = NodeKind::Text;
                n.text = r.bytes(r.u16());
                if (!wholeCharacters(n.text)) throw Invalid{};
                break;
            case NodeKind::Name:
                n.kind = NodeKind::Name;
                n.text = r.shortText();
                if (!validName(n.text)) throw Invalid{};
                break;
            case NodeKind::Keyword:
                n.kind = NodeKind::Keyword;
                n.text = r.shortText();
                if (!validKeyword(n.text)) throw Invalid{};
                break;
            case NodeKind::Assign:
                n.kind = NodeKind::Assign;
                n.text = r.shortText();
                if (!validName(n.text)) throw Invalid{};
                n.children.push_back(decodeNode(r, depth + 1));
                break;
            case NodeKind::Call: {
                n.kind = NodeKind::Call;
                n.op = r.u8();
                const FunctionInfo *info = functionByCode(n.op);
                const std::size_t argc = r.u8();
                // An unknown function or a wrong number of arguments is refused before the
                // arguments are decoded.
                if (info == nullptr || !argumentCountValid(*info, argc)) throw Invalid{};
                for (std::size_t i = 0; i < argc; ++i)
                    n.children.push_back(decodeNode(r, depth + 1));
                // These two functions ask about a field itself and not its value, so their first
                // argument has to be a name.
                if ((info->code == Fn::IsAvailable || info->code == Fn::IsUnavailable) &&
                    n.children[0].kind != NodeKind::Name)
                    throw Invalid{};
                break;
            }
            default:
                throw Invalid{};
        }
    }
    // Height is not stored in the form and is worked out from the children: a constant has 1, a +
    // b has 2 and a + -b has 3.
    uint32_t height = 0;
    for (const Node &child : n.children) height = std::max(height, child.height);
    n.height = height + 1;
    return n;
}

// The reader covers exactly one program and is passed by value, so using it up does not affect the
// caller.
Program decodeProgram(Reader code) {
    Program p;
    const std::size_t count = code.u16();
    for (std::size_t i = 0; i < count; ++i) {
        Statement s;
        const uint8_t kind = code.u8();
        // The range is checked before the cast, so the statement kind is always one of the four
        // enumerators.
        if (kind < 1 || kind > 4) throw Invalid{};
        s.kind = static_cast<StatementKind>(kind);
        if (s.kind == StatementKind::Field || s.kind == StatementKind::Default) {
            s.name = code.shortText();
            if (!validName(s.name)) throw Invalid{};
        }
        s.value = decodeNode(code, 1);
        p.statements.push_back(std::move(s));
    }
    // Bytes left after the last statement would be lost on encoding again, so the program is
    // refused.
    if (code.left() != 0) throw Invalid{};
    return p;
}

}  // namespace

// Used for writing the header and again for checking it on reading, so both sides follow the same
// rule.
uint16_t programFlags(const Program &program) {
    uint16_t flags = 0;
    for (const Statement &s : program.statements) {
        if (s.kind == StatementKind::Select) flags |= kFlagSelect;
        collectFlags(s.value, flags);
    }
    return flags;
}

bool encodeFormula(const Formula &formula, std::vector<uint8_t> &out) {
    out.clear();
    // An empty formula is just its size word, without header or trailer.
    if (formula.empty()) {
        out = {static_cast<uint8_t>(kEmptyFormSize), 0};
        return true;
    }
    Writer w(out);
    // Holds the place of the total size, which is patched once everything is written.
    w.u16(0);
    w.u8(kFormMagic);
    w.u8(kFormVersion);
    w.u16(programFlags(formula.main));
    w.shortText(formula.name);
    encodeProgram(w, formula.main);
    w.u16(static_cast<uint16_t>(formula.summaries.size()));
    for (const SummaryEntry &e : formula.summaries) {
        w.shortText(e.name);
        // Length 0 can stand for "no program" because an encoded program has at least the two
        // bytes of its statement count.
        if (e.hasProgram)
            encodeProgram(w, e.program);
        else
            w.u16(0);
    }
    for (uint8_t b : kTrailer) w.u8(b);
    // Checked after writing, when the size is known. On false `out` still holds the bytes, with a
    // size word of 0, and must not be used as a form.
    if (out.size() > kMaxFormSize || formula.summaries.size() > 65535) return false;
    w.patchU16(0, static_cast<uint16_t>(out.size()));
    // A program longer than its length word can say makes the block too big as well.
    return true;
}

// Has no length to check against, so `data` must be null or point to at least two readable bytes.
uint16_t formSize(const void *data) {
    return data == nullptr ? 0 : readU16(data);
}

VSTATUS decodeFormula(const void *data, std::size_t available, Formula &out) {
    // Cleared first and filled only at the very end, so a failed call leaves an empty formula,
    // never half of one.
    out = Formula{};
    if (data == nullptr || available < 2) return VERR_FORMULA_INVALID;
    const auto *bytes = static_cast<const uint8_t *>(data);
    const std::size_t size = readU16(bytes);
    // The block may be shorter than the memory offered; bytes after its stated size are not looked
    // at.
    if (size > available || size < kEmptyFormSize) return VERR_FORMULA_INVALID;
    if (size == kEmptyFormSize) return VNOERROR;
    try {
        Reader r(bytes + 2, size - 2);
        if (r.u8() != kFormMagic || r.u8() != kFormVersion) throw Invalid{};
        const uint16_t flags = r.u16();
        Formula f;
        f.name = r.shortText();
        f.main = decodeProgram(r.sub(r.u16()));
        const std::size_t summaries = r.u16();
        for (std::size_t i = 0; i < summaries; ++i) {
            SummaryEntry e;
            e.name = r.shortText();
            const std::size_t length = r.u16();
            if (length != 0) {
                e.hasProgram = true;
                e.program = decodeProgram(r.sub(length));
            }
            f.summaries.push_back(std::move(e));
        }
        // Exactly the trailer must be left, so both missing and surplus bytes are refused before
        // it is compared.
        if (r.left() != sizeof kTrailer) throw Invalid{};
        for (uint8_t b : kTrailer)
            if (r.u8() != b) throw Invalid{};
        // The stored flags must match those worked out from the decoded program. A long form with
        // no content is refused as well, since an empty formula has only the two-byte form.
        if (flags != programFlags(f.main) || f.empty()) throw Invalid{};
        out = std::move(f);
        return VNOERROR;
    } catch (const Invalid &) {
        return VERR_FORMULA_INVALID;
    }
}

}  // namespace vantra::formula
