/*
 * Turns query text into a tree by recursive descent with one token of lookahead. next() cuts the
 * text into tokens, and the parse functions, one per grammar level, read token_ and build the
 * nodes. Each starts with token_ on the first token of its construct and, on success, leaves it on
 * the first token after it, which is what lets them call one another. The field name and the term
 * count are shared by the whole descent, and the first status other than VNOERROR ends it.
 */
#include "fulltext/ft_query.h"

#include <cctype>
#include <cstring>

#include "runtime/ascii_case.h"
#include "vantra/vstatus.h"

namespace vantra::fulltext {

namespace {

bool isTokenByte(unsigned char c) {
    // Bytes from 0x80 up count as token bytes so that a multi-byte UTF-8 character is never cut in
    // two.
    return c >= 0x80 || std::isalnum(c) != 0;
}

bool isSeparator(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0 ||
           std::strchr("()[]\"&|!=", c) != nullptr;
}

enum class Tok { End, Word, Phrase, Open, Close, Field, Bracket, And, Or, Not, Contains, Equals };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // Word, Phrase: the text; Bracket: the name inside the brackets
    bool prefix = false;
};

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    VSTATUS parse(std::unique_ptr<QueryNode> &tree) {
        if (text_.size() > kMaxQueryBytes) return VERR_FT_QUERY_TOO_COMPLEX;
        VSTATUS st = next();
        if (st == VNOERROR) st = parseOr(tree, 0);
        // A complete tree may be followed by leftovers: "cat)" stops at the bracket and "cat =
        // dog" at the sign, and both must fail here.
        if (st == VNOERROR && token_.kind != Tok::End) st = VERR_FT_QUERY_SYNTAX;
        return st;
    }

  private:
    // Reads the next token into token_.
    VSTATUS next() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
        token_ = Token{};
        if (at_ >= text_.size()) return VNOERROR;
        char c = text_[at_];
        switch (c) {
            case '(':
                ++at_;
                token_.kind = Tok::Open;
                return VNOERROR;
            case ')':
                ++at_;
                token_.kind = Tok::Close;
                return VNOERROR;
            case '&':
                ++at_;
                token_.kind = Tok::And;
                return VNOERROR;
            case '|':
                ++at_;
                token_.kind = Tok::Or;
                return VNOERROR;
            case '!':
                ++at_;
                token_.kind = Tok::Not;
                return VNOERROR;
            case '=':
                ++at_;
                token_.kind = Tok::Equals;
                return VNOERROR;
            case ']':
                return VERR_FT_QUERY_SYNTAX;
            case '[': {
                std::size_t close = text_.find(']', at_ + 1);
                if (close == std::string_view::npos) return VERR_FT_QUERY_SYNTAX;
                token_.kind = Tok::Bracket;
                token_.text = std::string(text_.substr(at_ + 1, close - at_ - 1));
                at_ = close + 1;
                return VNOERROR;
            }
            case '"': {
                std::size_t close = text_.find('"', at_ + 1);
                if (close == std::string_view::npos) return VERR_FT_QUERY_SYNTAX;
                token_.kind = Tok::Phrase;
                token_.text = std::string(text_.substr(at_ + 1, close - at_ - 1));
                at_ = close + 1;
                if (at_ < text_.size() && text_[at_] == '*') {
                    token_.prefix = true;
                    ++at_;
                }
                // A phrase must be followed by a separator or the end, so "cat"dog is refused
                // rather than read as two terms.
                if (at_ < text_.size() && !isSeparator(text_[at_])) return VERR_FT_QUERY_SYNTAX;
                return VNOERROR;
            }
            default:
                break;
        }
        std::size_t start = at_;
        while (at_ < text_.size() && !isSeparator(text_[at_])) ++at_;
        std::string_view word = text_.substr(start, at_ - start);
        if (word.back() == '*') {
            token_.prefix = true;
            word.remove_suffix(1);
        }
        // One trailing '*' is gone by now, so "*" leaves nothing and "cat**" leaves "cat*"; both
        // are refused, as is a star inside a word.
        if (word.empty() || word.find('*') != std::string_view::npos) return VERR_FT_QUERY_SYNTAX;
        token_.text = std::string(word);
        token_.kind = Tok::Word;
        // A word with a star is never a keyword: and* searches for words that begin with "and".
        if (token_.prefix) return VNOERROR;
        if (equalsAsciiNoCase(word, "AND"))
            token_.kind = Tok::And;
        else if (equalsAsciiNoCase(word, "OR"))
            token_.kind = Tok::Or;
        else if (equalsAsciiNoCase(word, "NOT"))
            token_.kind = Tok::Not;
        else if (equalsAsciiNoCase(word, "FIELD"))
            token_.kind = Tok::Field;
        else if (equalsAsciiNoCase(word, "CONTAINS"))
            token_.kind = Tok::Contains;
        return VNOERROR;
    }

    // Tells whether a token can begin an operand, which is how parseAnd recognises an AND that is
    // not written out. The list must match the kinds that parseUnary and parsePrimary accept.
    static bool startsUnary(Tok kind) {
        return kind == Tok::Word || kind == Tok::Phrase || kind == Tok::Open || kind == Tok::Not ||
               kind == Tok::Field || kind == Tok::Bracket;
    }

    static std::unique_ptr<QueryNode> join(QueryNode::Kind kind, std::unique_ptr<QueryNode> left,
                                           std::unique_ptr<QueryNode> right) {
        // Extending a left node of the same kind gives a b c one AND with three children instead
        // of a nested pair. Only the left side is merged: a (b c) stays AND(a,AND(b,c)).
        if (left->kind == kind) {
            left->children.push_back(std::move(right));
            return left;
        }
        auto node = std::make_unique<QueryNode>();
        node->kind = kind;
        node->children.push_back(std::move(left));
        node->children.push_back(std::move(right));
        return node;
    }

    VSTATUS parseOr(std::unique_ptr<QueryNode> &out, int depth) {
        // Depth grows with each nested bracket, NOT and field, not with the length of a chain, and
        // so bounds the recursion: the 33rd nested open bracket arrives here with depth 33 and is
        // refused.
        if (depth > kMaxQueryDepth) return VERR_FT_QUERY_TOO_COMPLEX;
        VSTATUS st = parseAnd(out, depth);
        while (st == VNOERROR && token_.kind == Tok::Or) {
            std::unique_ptr<QueryNode> right;
            if ((st = next()) == VNOERROR) st = parseAnd(right, depth);
            if (st == VNOERROR) out = join(QueryNode::Or, std::move(out), std::move(right));
        }
        return st;
    }

    VSTATUS parseAnd(std::unique_ptr<QueryNode> &out, int depth) {
        VSTATUS st = parseUnary(out, depth);
        while (st == VNOERROR && (token_.kind == Tok::And || startsUnary(token_.kind))) {
            if (token_.kind == Tok::And && (st = next()) != VNOERROR) return st;
            std::unique_ptr<QueryNode> right;
            if ((st = parseUnary(right, depth)) == VNOERROR)
                out = join(QueryNode::And, std::move(out), std::move(right));
        }
        return st;
    }

    // NOT takes just the next unary, so !a b is AND(NOT(a),b).
    VSTATUS parseUnary(std::unique_ptr<QueryNode> &out, int depth) {
        if (depth > kMaxQueryDepth) return VERR_FT_QUERY_TOO_COMPLEX;
        if (token_.kind != Tok::Not) return parsePrimary(out, depth);
        VSTATUS st = next();
        std::unique_ptr<QueryNode> operand;
        if (st == VNOERROR) st = parseUnary(operand, depth + 1);
        if (st != VNOERROR) return st;
        out = std::make_unique<QueryNode>();
        out->kind = QueryNode::Not;
        out->children.push_back(std::move(operand));
        return VNOERROR;
    }

    VSTATUS parsePrimary(std::unique_ptr<QueryNode> &out, int depth) {
        VSTATUS st;
        switch (token_.kind) {
            case Tok::Open:
                if ((st = next()) != VNOERROR || (st = parseOr(out, depth + 1)) != VNOERROR)
                    return st;
                if (token_.kind != Tok::Close) return VERR_FT_QUERY_SYNTAX;
                return next();
            case Tok::Word:
            case Tok::Phrase:
                return parseTerm(out);
            case Tok::Field:
            case Tok::Bracket:
                return parseField(out, depth);
            default:
                return VERR_FT_QUERY_SYNTAX;
        }
    }

    VSTATUS parseTerm(std::unique_ptr<QueryNode> &out) {
        if (++terms_ > kMaxQueryTerms) return VERR_FT_QUERY_TOO_COMPLEX;
        out = std::make_unique<QueryNode>();
        // The tokens are views into token_.text, so they are copied into the node before next()
        // replaces token_. A word with no token bytes, such as "+", gives a term with an empty
        // list and no error.
        for (std::string_view token : splitTokens(token_.text)) out->tokens.emplace_back(token);
        out->prefix = token_.prefix;
        out->field = field_;
        return next();
    }

    // A field applies to a single primary: in [Subject] = a b only a is restricted, while round
    // brackets spread it over a group.
    VSTATUS parseField(std::unique_ptr<QueryNode> &out, int depth) {
        if (!field_.empty()) return VERR_FT_QUERY_SYNTAX;  // no field inside a field
        std::string name;
        VSTATUS st;
        if (token_.kind == Tok::Bracket) {
            name = token_.text;
        } else {
            if ((st = next()) != VNOERROR) return st;
            if (token_.kind != Tok::Word || token_.prefix) return VERR_FT_QUERY_SYNTAX;
            name = token_.text;
        }
        std::size_t first = name.find_first_not_of(" \t");
        std::size_t last = name.find_last_not_of(" \t");
        // A blank name is refused before last is used. For [ Due Date ] first is 1 and last is 8,
        // so 8 bytes are kept.
        if (first == std::string::npos || last - first + 1 > 255) return VERR_FT_QUERY_SYNTAX;
        name = name.substr(first, last - first + 1);
        for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((st = next()) != VNOERROR) return st;
        if (token_.kind != Tok::Contains && token_.kind != Tok::Equals) return VERR_FT_QUERY_SYNTAX;
        if ((st = next()) != VNOERROR) return st;
        field_ = name;
        st = parsePrimary(out, depth + 1);
        // Cleared on failure too, and before the terms that follow are parsed; otherwise they
        // would inherit the field, and a second field in the query would be refused as nested.
        field_.clear();
        return st;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    Token token_;
    std::string field_;  // the field that terms parsed now are restricted to
    int terms_ = 0;
};

}  // namespace

// Returns views into the given text, which must outlive them. A pass that finds only other bytes
// adds nothing, so "cat-" gives one token and "+" none.
std::vector<std::string_view> splitTokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && !isTokenByte(static_cast<unsigned char>(text[at]))) ++at;
        std::size_t start = at;
        while (at < text.size() && isTokenByte(static_cast<unsigned char>(text[at]))) ++at;
        if (at > start) tokens.push_back(text.substr(start, at - start));
    }
    return tokens;
}

// On a failure after the first operand the tree may hold part of the query, so use it only with
// VNOERROR.
VSTATUS parseQuery(std::string_view text, std::unique_ptr<QueryNode> &tree) {
    tree.reset();
    Parser parser(text);
    return parser.parse(tree);
}

}  // namespace vantra::fulltext
