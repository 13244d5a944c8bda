/*
 * Builds the FTS5 match string for one query term and, where case counts, checks found text again
 * byte by byte. termExpression and matchesCase drop the same stop words, so both look for the same
 * run of words. Either may shorten words with stripEnding, depending on the stemming options,
 * which must describe the index being searched.
 */
#include "fulltext/ft_match.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vantra::fulltext {

namespace {

bool isVowel(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

bool endsWith(std::string_view word, std::string_view ending) {
    return word.size() >= ending.size() && word.substr(word.size() - ending.size()) == ending;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string stripEnding(std::string_view word) {
    std::string stem(word);
    for (char &c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char c : stem)
        if (static_cast<unsigned char>(c) >= 0x80) return stem;  // only English endings
    // Each ending is stripped only when at least three letters remain.
    static constexpr std::string_view kEndings[] = {"ies", "ing", "ed", "es", "er", "ly", "s", "e"};
    // The first ending that fits wins, so "ies" and "es" stand before "s". One that would leave
    // under three letters is passed over: "dies" is too short for "ies" and "es" but loses "s",
    // giving "die".
    for (std::string_view ending : kEndings) {
        if (!endsWith(stem, ending) || stem.size() < ending.size() + 3) continue;
        if (ending == "s" && endsWith(stem, "ss")) break;
        stem.resize(stem.size() - ending.size());
        // "runn" (running) -> "run": a doubled final consonant goes with the ending.
        std::size_t n = stem.size();
        // The length test keeps "add" (adding) whole; "fall" and "pass" keep their double letters
        // because l and s are exempt.
        if ((ending == "ing" || ending == "ed" || ending == "er") && n >= 4 &&
            stem[n - 1] == stem[n - 2] && !isVowel(stem[n - 1]) && stem[n - 1] != 'l' &&
            stem[n - 1] != 's')
            stem.pop_back();
        break;
    }
    return stem;
}

bool matchesCase(std::string_view text, const QueryNode &term, const MatchOptions &options) {
    // The words to find, and how many leading bytes of each must be equal.
    struct Word {
        std::string_view text;
        std::size_t compared;
        bool whole;
    };
    std::vector<Word> words;
    const bool stemming = options.stemmedIndex || options.stemQuery;
    for (std::size_t i = 0; i < term.tokens.size(); ++i) {
        std::string_view token = term.tokens[i];
        const bool isPrefix = term.prefix && i + 1 == term.tokens.size();
        if (!isPrefix && options.stopWords != nullptr && isStopWord(*options.stopWords, token))
            continue;
        // With stemming, only the stem's length is compared, but in the bytes as typed: "Running"
        // has the stem "run", so "Runs" passes and "running" fails.
        if (isPrefix || !stemming)
            words.push_back({token, token.size(), !isPrefix});
        else
            words.push_back({token, std::min(token.size(), stripEnding(token).size()), false});
    }
    if (words.empty()) return true;
    const std::vector<std::string_view> found = splitTokens(text);
    auto equal = [](std::string_view candidate, const Word &word) {
        if (word.whole) return candidate == word.text;
        return candidate.size() >= word.compared &&
               candidate.substr(0, word.compared) == word.text.substr(0, word.compared);
    };
    // Adding on the left avoids unsigned wrap-around when the text has fewer words than the term.
    for (std::size_t start = 0; start + words.size() <= found.size(); ++start) {
        std::size_t n = 0;
        while (n < words.size() && equal(found[start + n], words[n])) ++n;
        if (n == words.size()) return true;
    }
    return false;
}

std::string termExpression(const QueryNode &term, const MatchOptions &options) {
    std::vector<std::string_view> tokens;
    for (std::size_t i = 0; i < term.tokens.size(); ++i) {
        bool isPrefix = term.prefix && i + 1 == term.tokens.size();
        // Stop words are blanked in indexed text, so the words around one are neighbours there and
        // the phrase must skip it too. A prefix's last word stays, since "the" may begin "theory".
        if (!isPrefix && options.stopWords != nullptr &&
            isStopWord(*options.stopWords, term.tokens[i]))
            continue;
        tokens.push_back(term.tokens[i]);
    }
    if (tokens.empty()) return {};
    std::string expression;
    if (options.stemQuery && !options.stemmedIndex) {
        // Every word becomes the prefix of its stem; "+" keeps a phrase's words in order.
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            // The prefix word was never dropped above, so it is still last; it goes in unstripped.
            // Without a prefix, "running cats" gives "run" * + "cat" *.
            bool isPrefix = term.prefix && i + 1 == tokens.size();
            if (i > 0) expression += " + ";
            expression += quoted(isPrefix ? std::string(tokens[i]) : stripEnding(tokens[i]));
            expression += " *";
        }
        return expression;
    }
    std::string phrase;
    for (std::string_view token : tokens) {
        if (!phrase.empty()) phrase.push_back(' ');
        phrase += token;
    }
    expression = quoted(phrase);
    // Outside the quotes, the star applies to the phrase's last word only.
    if (term.prefix) expression += " *";
    return expression;
}

}  // namespace vantra::fulltext
