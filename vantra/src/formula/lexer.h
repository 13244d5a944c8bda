// Splits formula text into tokens. Text is KMBCS: bytes 0x01-0x17 other than tab, LF and CR
// start multi-byte characters and are never taken for syntax; NUL (the line break of stored
// text), CR, LF, tab and space separate tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantra::formula {

enum class TokenKind {
    End,
    Number,
    Text,      // "..." (text holds the bytes, escapes removed)
    Name,      // a field or variable name, or a reserved word
    Function,  // @Name, or a @@...@@ form (text holds the spelling)
    Keyword,   // [WORD] (text holds the word in upper case)
    Assign,    // :=
    Colon,
    Plus,
    Minus,
    Star,
    Slash,
    Equal,
    NotEqual,  // != or <>
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Ampersand,
    Bar,
    Bang,
    LeftParen,
    RightParen,
    Semicolon,
};

struct Token {
    TokenKind kind = TokenKind::End;
    uint32_t offset = 0;
    uint32_t length = 0;
    std::string text;
    double number = 0;
};

class Lexer {
  public:
    explicit Lexer(std::string_view source) : source_(source) {}

    // The next token; throws CompileError on text that is no token.
    Token next();

  private:
    void skipSpace();
    Token lexNumber();
    Token lexText();
    Token lexName();
    Token lexFunction();
    Token lexKeyword();

    std::string_view source_;
    std::size_t pos_ = 0;
};

// Whether a name can be written as it is in formula text (decompiled field and variable names).
bool isPlainName(std::string_view name);

// SELECT, CHOIX, FIELD, DEFAULT and REM in any case: words that are never names.
bool isReservedWord(std::string_view word);

}  // namespace vantra::formula
