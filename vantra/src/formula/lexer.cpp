/*
 * Turns formula text into tokens one call at a time, and answers two questions about names for
 * code outside the lexer. Lexer::next() skips separators, looks at one byte and at most one more,
 * and either builds an operator token itself or hands over to a private lex method. These methods
 * share pos_, which they find on the token's first byte and leave just past its last. Multi-byte
 * characters are stepped over whole, so a trailing byte that looks like a quote or an operator is
 * not read as one. Bad input ends in a thrown CompileError carrying the offending offset and
 * length.
 */
#include "formula/lexer.h"

#include <charconv>
#include <cmath>

#include "formula/compile_error.h"
#include "kmbcs/kmbcs.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

namespace {

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Bytes that start a name: letters, '_', '$' and every non-ASCII character.
bool startsName(unsigned char c) {
    // Digits are left out here and added by continuesName(), so a name can hold a digit but not
    // begin with one.
    return isAsciiLetter(c) || c == '_' || c == '$' || c >= 0x80 || kmbcsStartsTwoByte(c) ||
           kmbcsStartsThreeByte(c);
}
bool continuesName(unsigned char c) {
    return startsName(c) || isDigit(c);
}

// Offset and length are byte positions in the source text, not character counts.
[[noreturn]] void fail(VSTATUS status, std::size_t offset, std::size_t length) {
    throw CompileError{status, static_cast<uint32_t>(offset), static_cast<uint32_t>(length)};
}

}  // namespace

// Tests only the lead byte of each character and then jumps by its length; a character cut off at
// the end makes the name unfit. Reserved words and the 255-byte limit of lexName() are not looked
// at here, so "select" passes.
bool isPlainName(std::string_view name) {
    if (name.empty() || !startsName(static_cast<unsigned char>(name[0]))) return false;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!continuesName(c)) return false;
        const std::size_t n = static_cast<std::size_t>(kmbcsCharLength(c));
        if (i + n > name.size()) return false;
        i += n;
    }
    return true;
}

bool isReservedWord(std::string_view word) {
    static constexpr std::string_view kWords[] = {"SELECT", "CHOIX", "FIELD", "DEFAULT", "REM"};
    for (std::string_view w : kWords) {
        // Equal sizes are what make word[i] valid in the loop below.
        if (w.size() != word.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < w.size() && same; ++i) {
            char c = word[i];
            // Folds ASCII letters only, whatever the locale: 'a' (97) becomes 'A' (65).
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            same = c == w[i];
        }
        if (same) return true;
    }
    return false;
}

void Lexer::skipSpace() {
    while (pos_ < source_.size() && isSpace(static_cast<unsigned char>(source_[pos_]))) ++pos_;
}

Token Lexer::next() {
    skipSpace();
    Token t;
    // Taken after the separators are skipped, so an End token sits at the end of the text with
    // length 0.
    t.offset = static_cast<uint32_t>(pos_);
    if (pos_ >= source_.size()) return t;
    const auto c = static_cast<unsigned char>(source_[pos_]);
    // At the last byte the lookahead is NUL, which matches no second character of an operator.
    const char n = pos_ + 1 < source_.size() ? source_[pos_ + 1] : '\0';
    auto simple = [&](TokenKind kind, std::size_t length) {
        t.kind = kind;
        t.length = static_cast<uint32_t>(length);
        pos_ += length;
        return t;
    };
    // A '.' opens a number only with a digit behind it; a lone one reaches the default case and is
    // a syntax error.
    if (isDigit(c) || (c == '.' && isDigit(static_cast<unsigned char>(n)))) return lexNumber();
    if (c == '"') return lexText();
    if (c == '@') return lexFunction();
    if (c == '[') return lexKeyword();
    // Has to come before the switch, so that lead bytes of multi-byte characters go to lexName()
    // instead of failing as unknown operators.
    if (startsName(c)) return lexName();
    switch (c) {
        case ':':
            return n == '=' ? simple(TokenKind::Assign, 2) : simple(TokenKind::Colon, 1);
        case '+':
            return simple(TokenKind::Plus, 1);
        case '-':
            return simple(TokenKind::Minus, 1);
        case '*':
            return simple(TokenKind::Star, 1);
        case '/':
            return simple(TokenKind::Slash, 1);
        case '=':
            return simple(TokenKind::Equal, 1);
        case '!':
            return n == '=' ? simple(TokenKind::NotEqual, 2) : simple(TokenKind::Bang, 1);
        case '<':
            // Two-character operators are tried first; otherwise "<=" would come out as Less and
            // Equal.
            if (n == '=') return simple(TokenKind::LessEqual, 2);
            if (n == '>') return simple(TokenKind::NotEqual, 2);
            return simple(TokenKind::Less, 1);
        case '>':
            return n == '=' ? simple(TokenKind::GreaterEqual, 2) : simple(TokenKind::Greater, 1);
        case '&':
            return simple(TokenKind::Ampersand, 1);
        case '|':
            return simple(TokenKind::Bar, 1);
        case '(':
            return simple(TokenKind::LeftParen, 1);
        case ')':
            return simple(TokenKind::RightParen, 1);
        case ';':
            return simple(TokenKind::Semicolon, 1);
        default:
            fail(VERR_FORMULA_SYNTAX, pos_, static_cast<std::size_t>(kmbcsCharLength(c)));
    }
}

Token Lexer::lexNumber() {
    const std::size_t start = pos_;
    auto digits = [&] {
        while (pos_ < source_.size() && isDigit(static_cast<unsigned char>(source_[pos_]))) ++pos_;
    };
    digits();
    if (pos_ < source_.size() && source_[pos_] == '.') {
        ++pos_;
        digits();
    }
    // The exponent is consumed only when a digit follows. In "2e+3" p passes 'e' and '+' and finds
    // 3, while in "2e" pos_ stays on the 'e' and the name check at the end rejects the text.
    if (pos_ < source_.size() && (source_[pos_] == 'e' || source_[pos_] == 'E')) {
        std::size_t p = pos_ + 1;
        if (p < source_.size() && (source_[p] == '+' || source_[p] == '-')) ++p;
        if (p < source_.size() && isDigit(static_cast<unsigned char>(source_[p]))) {
            pos_ = p;
            digits();
        }
    }
    Token t;
    t.kind = TokenKind::Number;
    t.offset = static_cast<uint32_t>(start);
    t.length = static_cast<uint32_t>(pos_ - start);
    const char *first = source_.data() + start;
    const char *last = source_.data() + pos_;
    // from_chars does not take a leading '.', so ".5" is read as "0.5".
    std::string buffer;
    if (*first == '.') {
        // buffer is declared outside this block because first and last point into it until the
        // conversion is done.
        buffer = "0" + std::string(first, last);
        first = buffer.data();
        last = buffer.data() + buffer.size();
    }
    auto [end, ec] = std::from_chars(first, last, t.number);
    // Catches values a double cannot hold, such as 1e999, and any text the conversion did not use
    // up.
    if (ec != std::errc() || end != last || !std::isfinite(t.number))
        fail(VERR_FORMULA_NUMBER, start, pos_ - start);
    // A number running straight into a name ("12abc") is a typing error, not two tokens.
    if (pos_ < source_.size() && startsName(static_cast<unsigned char>(source_[pos_])))
        fail(VERR_FORMULA_SYNTAX, start, pos_ - start + 1);
    return t;
}

// Reads from the opening quote to the closing one. For "a\"b" the text is the three bytes a"b,
// while length is 6 because it counts the source with quotes and backslash.
Token Lexer::lexText() {
    const std::size_t start = pos_++;
    Token t;
    t.kind = TokenKind::Text;
    t.offset = static_cast<uint32_t>(start);
    while (true) {
        if (pos_ >= source_.size()) fail(VERR_FORMULA_UNTERMINATED, start, pos_ - start);
        const auto c = static_cast<unsigned char>(source_[pos_]);
        if (c == '"') {
            ++pos_;
            break;
        }
        if (c == '\\') {
            // A backslash takes the next character as it is ("\"" and "\\").
            if (pos_ + 1 >= source_.size()) fail(VERR_FORMULA_UNTERMINATED, start, pos_ - start);
            ++pos_;
        }
        // Copies a whole character, escaped or not. One cut off by the end of the source is
        // clipped to what is there, and the next round then reports the text as unterminated.
        const std::size_t length = std::min<std::size_t>(
            static_cast<std::size_t>(kmbcsCharLength(static_cast<unsigned char>(source_[pos_]))),
            source_.size() - pos_);
        t.text.append(source_.substr(pos_, length));
        pos_ += length;
    }
    t.length = static_cast<uint32_t>(pos_ - start);
    // The limit applies to the bytes left after unescaping; 65535 is the most a 16-bit length can
    // hold.
    if (t.text.size() > 65535) fail(VERR_FORMULA_TOO_COMPLEX, start, t.length);
    return t;
}

// next() calls this only on a byte that starts a name, so the text is not empty. Reserved words
// come out as Name too, in their original spelling; isReservedWord() tells them apart.
Token Lexer::lexName() {
    const std::size_t start = pos_;
    while (pos_ < source_.size() && continuesName(static_cast<unsigned char>(source_[pos_]))) {
        const auto n =
            static_cast<std::size_t>(kmbcsCharLength(static_cast<unsigned char>(source_[pos_])));
        // A character cut off by the end of the text is no part of a name.
        if (pos_ + n > source_.size()) fail(VERR_FORMULA_SYNTAX, pos_, source_.size() - pos_);
        pos_ += n;
    }
    Token t;
    t.kind = TokenKind::Name;
    t.offset = static_cast<uint32_t>(start);
    t.length = static_cast<uint32_t>(pos_ - start);
    t.text = std::string(source_.substr(start, pos_ - start));
    // Counts bytes, so a name of multi-byte characters reaches the limit with fewer characters.
    if (t.text.size() > 255) fail(VERR_FORMULA_TOO_COMPLEX, start, t.length);
    return t;
}

Token Lexer::lexFunction() {
    const std::size_t start = pos_;
    Token t;
    t.kind = TokenKind::Function;
    t.offset = static_cast<uint32_t>(start);
    if (source_.substr(pos_, 2) == "@@") {
        // The bracketed forms "@@SELECT@@" and "@@102@@".
        const std::size_t close = source_.find("@@", pos_ + 2);
        // Leaves at most 30 bytes between the markers, which are not checked further. For
        // "@@SELECT@@" close lies 8 bytes in and the token is 10 long.
        if (close == std::string_view::npos || close - pos_ > 32)
            fail(VERR_FORMULA_SYNTAX, start, std::min<std::size_t>(2, source_.size() - start));
        pos_ = close + 2;
    } else {
        ++pos_;
        // Narrower than a name: '_', '$' and non-ASCII characters end the function's name.
        while (pos_ < source_.size() && (isAsciiLetter(static_cast<unsigned char>(source_[pos_])) ||
                                         isDigit(static_cast<unsigned char>(source_[pos_]))))
            ++pos_;
        if (pos_ == start + 1) fail(VERR_FORMULA_SYNTAX, start, 1);
    }
    t.length = static_cast<uint32_t>(pos_ - start);
    t.text = std::string(source_.substr(start, pos_ - start));
    return t;
}

Token Lexer::lexKeyword() {
    const std::size_t start = pos_++;
    Token t;
    t.kind = TokenKind::Keyword;
    t.offset = static_cast<uint32_t>(start);
    while (pos_ < source_.size() && source_[pos_] != ']') {
        const auto c = static_cast<unsigned char>(source_[pos_]);
        if (!isAsciiLetter(c) && !isDigit(c) && c != '_')
            fail(VERR_FORMULA_SYNTAX, start, pos_ + 1 - start);
        t.text.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
        ++pos_;
    }
    // Covers a missing ']', an empty "[]" and a word over 32 bytes. The reported range takes in
    // the ']' when there is one: "[]" gives 2, and "[AB" at the end of the text gives 3.
    if (pos_ >= source_.size() || t.text.empty() || t.text.size() > 32)
        fail(VERR_FORMULA_SYNTAX, start, std::min(pos_ + 1, source_.size()) - start);
    ++pos_;
    t.length = static_cast<uint32_t>(pos_ - start);
    return t;
}

}  // namespace vantra::formula
