// Text functions. Lengths and positions count KMBCS characters; searches compare bytes and only
// match at character boundaries.
#include <string>

#include "formula/builtin.h"
#include "formula/operators.h"
#include "kmbcs/kmbcs.h"

namespace vantra::formula {

namespace {

// Checks the type alone: a text value may still have no elements, so callers that want the first
// one test count() too.
bool isText(const Value &v) {
    return v.type() == ValueType::Text;
}

// `at` must lie inside the text, as s[at] is not checked. The cast keeps bytes above 0x7F from
// becoming negative where char is signed.
std::size_t charLength(std::string_view s, std::size_t at) {
    return static_cast<std::size_t>(kmbcsCharLength(static_cast<unsigned char>(s[at])));
}

// The first (or last) occurrence of `needle` in `hay` that starts on a character boundary.
std::size_t findText(std::string_view hay, std::string_view needle, bool last = false) {
    // An empty needle matches at once: at the start for the first occurrence, at the end for the
    // last. So contains and ends are true for it, and loops that step by needle length must rule
    // it out themselves.
    if (needle.empty()) return last ? hay.size() : 0;
    std::size_t found = std::string_view::npos;
    // Moves one character at a time, not past a match, so overlapping occurrences are found: the
    // last "ana" in "banana" is at 3, not 1.
    for (std::size_t i = 0; i + needle.size() <= hay.size(); i += charLength(hay, i)) {
        if (hay.compare(i, needle.size(), needle) == 0) {
            found = i;
            if (!last) break;
        }
        if (i >= hay.size()) break;
    }
    return found;
}

// Applies `op` to every element of a text value, giving a text list of the results.
template <typename Op>
Value mapTexts(Context &ctx, const Value &v, Op op) {
    // `op` returns either a piece of the argument or text already placed in the arena. A view of a
    // string local to `op` would dangle before pushText reads it.
    if (!isText(v)) return typeError();
    ListBuilder out(ctx, ValueType::Text, v.count());
    for (uint32_t i = 0; i < v.count(); ++i) out.pushText(op(v.textAt(i)));
    return out.finish();
}

// True as soon as one pair passes, with the text first and the searched string second; an empty
// list on either side gives false.
template <typename Test>
Value anyPair(const Value *args, Test test) {
    if (!isText(args[0]) || !isText(args[1])) return typeError();
    for (uint32_t i = 0; i < args[0].count(); ++i)
        for (uint32_t j = 0; j < args[1].count(); ++j)
            if (test(args[0].textAt(i), args[1].textAt(j))) return Value::boolean(true);
    return Value::boolean(false);
}

Value contains(Context &, const Value *args, uint32_t) {
    return anyPair(args, [](std::string_view t, std::string_view s) {
        return findText(t, s) != std::string_view::npos;
    });
}
// substr stops at the end of a short text, so a longer prefix just compares unequal. Offset 0 is a
// character boundary, so no search is needed.
Value begins(Context &, const Value *args, uint32_t) {
    return anyPair(
        args, [](std::string_view t, std::string_view s) { return t.substr(0, s.size()) == s; });
}
// Equal final bytes are not enough, since they could begin in the middle of a multibyte character.
// The last boundary match must fall exactly where the suffix starts.
Value ends(Context &, const Value *args, uint32_t) {
    return anyPair(args, [](std::string_view t, std::string_view s) {
        return t.size() >= s.size() && t.substr(t.size() - s.size()) == s &&
               findText(t, s, true) == t.size() - s.size();
    });
}

// @Left, @Right, @LeftBack, @RightBack: a count of characters or a text to find.
enum class Side { Left, Right, LeftBack, RightBack };

// Returns a piece of `t` without copying. For "abcde" and 2, the sides give "ab", "de", "abc" and
// "cde": the Back forms drop that many characters instead of keeping them. For "a-b-c" and "-",
// they give "a", "b-c", "a-b" and "c".
std::string_view cut(std::string_view t, const Value &by, Side side) {
    if (by.type() == ValueType::Number) {
        const int64_t n = wholeNumber(by.count() ? by.numberAt(0) : 0);
        // Keeping no characters leaves nothing, while dropping none leaves the whole text. Past
        // this point n is positive, so the casts to size_t keep its value.
        if (n <= 0)
            return side == Side::LeftBack || side == Side::RightBack ? t : std::string_view();
        const std::size_t chars = characterCount(t);
        // Limiting k to the length keeps chars - k from wrapping below zero.
        const std::size_t k =
            static_cast<std::size_t>(n) > chars ? chars : static_cast<std::size_t>(n);
        switch (side) {
            case Side::Left:
                return t.substr(0, characterOffset(t, k));
            case Side::Right:
                return t.substr(characterOffset(t, chars - k));
            case Side::LeftBack:
                return t.substr(0, characterOffset(t, chars - k));
            case Side::RightBack:
                return t.substr(characterOffset(t, k));
        }
    }
    const std::string_view needle = by.count() ? by.textAt(0) : std::string_view();
    const bool last = side == Side::LeftBack || side == Side::RightBack;
    const std::size_t at = findText(t, needle, last);
    // A text that is not found gives an empty result for all four sides, not the whole text.
    if (at == std::string_view::npos) return {};
    if (side == Side::Left || side == Side::LeftBack) return t.substr(0, at);
    return t.substr(at + needle.size());
}

// The side is a template parameter so that each variant is a plain function that fits a table
// entry.
template <Side side>
Value cutText(Context &ctx, const Value *args, uint32_t) {
    // cut reads anything that is not a number as text, so other types must be refused here.
    if (args[1].type() != ValueType::Number && !isText(args[1])) return typeError();
    return mapTexts(ctx, args[0], [&](std::string_view t) { return cut(t, args[1], side); });
}

// The offset is the number of characters to skip, so it counts from 0: "abcdef" with 2 and 3 gives
// "cde".
Value middle(Context &ctx, const Value *args, uint32_t) {
    if (args[1].type() != ValueType::Number || args[2].type() != ValueType::Number)
        return typeError();
    int64_t offset = wholeNumber(args[1].count() ? args[1].numberAt(0) : 0);
    int64_t count = wholeNumber(args[2].count() ? args[2].numberAt(0) : 0);
    // Negative values must be raised to 0 before the casts below, which would turn them into huge
    // sizes.
    if (offset < 0) offset = 0;
    if (count < 0) count = 0;
    return mapTexts(ctx, args[0], [&](std::string_view t) {
        // substr throws for a start past the end, so this relies on characterOffset stopping at
        // the text's end when the offset is too large.
        const std::size_t from = characterOffset(t, static_cast<std::size_t>(offset));
        std::string_view rest = t.substr(from);
        return rest.substr(0, characterOffset(rest, static_cast<std::size_t>(count)));
    });
}

// Builds its list itself because mapTexts can produce only text.
Value length(Context &ctx, const Value *args, uint32_t) {
    if (!isText(args[0])) return typeError();
    ListBuilder out(ctx, ValueType::Number, args[0].count());
    for (uint32_t i = 0; i < args[0].count(); ++i)
        out.pushNumber(static_cast<double>(characterCount(args[0].textAt(i))));
    return out.finish();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Leading and trailing blanks go, runs of blanks inside become one space.
std::string trimmed(std::string_view t) {
    std::string out;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t n = charLength(t, i);
        if (n == 1 && isBlank(t[i])) {
            // The space is only noted here and written when another character follows, so trailing
            // blanks vanish; while `out` is empty nothing is noted, so leading ones do too. "  a
            // \t b " becomes "a b".
            pendingSpace = !out.empty();
        } else {
            if (pendingSpace) out += ' ';
            pendingSpace = false;
            out.append(t.substr(i, n));
        }
        i += n;
    }
    return out;
}

// A single value stays one element even if trimming empties it, whereas a list of nothing but
// blank elements ends up with no elements.
Value trim(Context &ctx, const Value *args, uint32_t) {
    const Value &v = args[0];
    if (!isText(v)) return typeError();
    if (v.count() == 1) return ctx.text(trimmed(v.textAt(0)));
    // Elements left empty are dropped from a list.
    ListBuilder out(ctx, ValueType::Text, v.count());
    for (uint32_t i = 0; i < v.count(); ++i) {
        std::string t = trimmed(v.textAt(i));
        if (!t.empty()) out.pushText(arenaText(ctx.arena(), t));
    }
    return out.finish();
}

Value lower(Context &ctx, const Value *args, uint32_t) {
    return mapTexts(ctx, args[0],
                    [&](std::string_view t) { return arenaText(ctx.arena(), lowerCase(t)); });
}
Value upper(Context &ctx, const Value *args, uint32_t) {
    return mapTexts(ctx, args[0],
                    [&](std::string_view t) { return arenaText(ctx.arena(), upperCase(t)); });
}
Value proper(Context &ctx, const Value *args, uint32_t) {
    return mapTexts(ctx, args[0], [&](std::string_view t) {
        // Lowering first means the loop has only to raise word starts: "mARY-ANN" becomes
        // "mary-ann" and then "Mary-Ann".
        std::string out = lowerCase(t);
        bool wordStart = true;
        for (std::size_t i = 0; i < out.size();) {
            const std::size_t n = charLength(out, i);
            const char c = out[i];
            // Only the letters a to z are raised, where upper case lies 32 lower.
            if (n == 1 && wordStart && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
            // Any other character ends the word start, digits and apostrophes included, so "3rd"
            // and "o'neil" become "3rd" and "O'neil".
            wordStart = n == 1 && (c == ' ' || c == '\t' || c == '\0' || c == '-');
            i += n;
        }
        return arenaText(ctx.arena(), out);
    });
}

// At each place the patterns are tried in list order and the first match wins, even if a later one
// is longer. Replacements are not searched again: "ab" with "a":"b" to "b":"c" gives "bc", not
// "cc".
Value replaceSubstring(Context &ctx, const Value *args, uint32_t) {
    const Value &from = args[1], &to = args[2];
    if (!isText(from) || !isText(to)) return typeError();
    return mapTexts(ctx, args[0], [&](std::string_view t) {
        // Every place of the text is compared with every pattern.
        ctx.charge(uint64_t{t.size() / 16 + 1} * from.count());
        std::string out;
        for (std::size_t i = 0; i < t.size();) {
            bool replaced = false;
            for (uint32_t k = 0; k < from.count() && !replaced; ++k) {
                const std::string_view f = from.textAt(k);
                // An empty pattern would match everywhere without moving `i`, so the loop would
                // not end.
                if (f.empty() || t.compare(i, f.size(), f) != 0) continue;
                // Patterns beyond the end of `to` reuse its last element; an empty `to` deletes
                // the matches.
                if (to.count() != 0) out.append(to.textAt(k < to.count() ? k : to.count() - 1));
                // Replacements may be longer than what they replace, so the room is checked while
                // the result grows.
                ensureRoom(ctx, out.size());
                i += f.size();
                replaced = true;
            }
            if (replaced) continue;
            // Copying a whole character keeps the next comparison on a character boundary.
            const std::size_t n = charLength(t, i);
            out.append(t.substr(i, n));
            i += n;
        }
        return arenaText(ctx.arena(), out);
    });
}

// Compares whole elements, of any type, where replaceSubstring works inside texts. The type of
// `to` is ignored when it is empty, as nothing is taken from it.
Value replace(Context &ctx, const Value *args, uint32_t) {
    const Value &list = args[0], &from = args[1], &to = args[2];
    if (from.type() != list.type() || (to.count() != 0 && to.type() != list.type()))
        return typeError();
    ctx.charge(uint64_t{list.count()} * from.count());  // every element against every "from"
    ListBuilder out(ctx, list.type(), list.count());
    for (uint32_t i = 0; i < list.count(); ++i) {
        bool replaced = false;
        for (uint32_t k = 0; k < from.count() && !replaced; ++k) {
            if (compareElements(list.type(), list.at(i), from.at(k)) != 0) continue;
            replaced = true;
            // A match without a counterpart in `to` becomes an empty text in a text list and
            // disappears from other lists. So "a":"b":"c" with "a":"b" to "x" gives "x":"":"c",
            // but 1:2:3 with 1:2 to 9 gives 9:3.
            if (k < to.count())
                out.push(to.at(k));
            else if (list.type() == ValueType::Text)
                out.pushText({});
        }
        if (!replaced) out.push(list.at(i));
    }
    return out.finish();
}

// Words count from 1, or from the end when n is negative. The separator is matched as a whole
// string, and empty words between two separators count: word 2 of "a,,c" is empty.
Value word(Context &ctx, const Value *args, uint32_t) {
    if (!isText(args[1]) || args[2].type() != ValueType::Number) return typeError();
    const std::string_view sep = args[1].count() ? args[1].textAt(0) : std::string_view();
    const int64_t n = wholeNumber(args[2].count() ? args[2].numberAt(0) : 0);
    return mapTexts(ctx, args[0], [&](std::string_view t) -> std::string_view {
        // An empty separator has to be handled before the loop, where it would match at 0 each
        // time and leave `start` unmoved. The text then counts as a single word.
        if (sep.empty() || n == 0) return n == 1 || n == -1 ? t : std::string_view();
        std::vector<std::string_view> words;
        std::size_t start = 0;
        while (true) {
            const std::size_t at = findText(t.substr(start), sep);
            if (at == std::string_view::npos) break;
            words.push_back(t.substr(start, at));
            start += at + sep.size();
        }
        // The rest after the last separator is a word too, so there is at least one even when no
        // separator occurs.
        words.push_back(t.substr(start));
        const int64_t count = static_cast<int64_t>(words.size());
        // With three words, n = -1 gives index 2, the last; n = -4 gives -1, which is out of range
        // and yields an empty text.
        const int64_t index = n > 0 ? n - 1 : count + n;
        return index >= 0 && index < count ? words[static_cast<std::size_t>(index)]
                                           : std::string_view();
    });
}

Value explode(Context &ctx, const Value *args, uint32_t count) {
    static constexpr char kDefaultSeparators[] = {' ', ',', ';', '\0'};
    // The length is passed explicitly because NUL is itself one of the separators and the array
    // has no terminator.
    std::string_view seps(kDefaultSeparators, sizeof kDefaultSeparators);
    if (count >= 2) {
        if (!isText(args[1])) return typeError();
        // An empty separator text matches no character, so each element then stays in one piece.
        seps = args[1].count() ? args[1].textAt(0) : std::string_view();
    }
    bool keepEmpty = false;
    if (count >= 3) {
        bool ok;
        keepEmpty = anyTrue(args[2], ok);
        if (!ok) return typeError();
    }
    if (!isText(args[0])) return typeError();
    // A separator is any one character of `seps`.
    auto isSeparator = [&](std::string_view ch) {
        for (std::size_t i = 0; i < seps.size(); i += charLength(seps, i))
            if (seps.substr(i, charLength(seps, i)) == ch) return true;
        return false;
    };
    ListBuilder out(ctx, ValueType::Text);
    for (uint32_t e = 0; e < args[0].count(); ++e) {
        const std::string_view t = args[0].textAt(e);
        std::size_t start = 0;
        // Runs up to and including the end of the text so that the last piece is also written.
        // "a,,b" gives "a":"b", or "a":"":"b" with keepEmpty.
        for (std::size_t i = 0; i <= t.size();) {
            const std::size_t n = i < t.size() ? charLength(t, i) : 0;
            if (i == t.size() || isSeparator(t.substr(i, n))) {
                if (i > start || keepEmpty) out.pushText(t.substr(start, i - start));
                if (i == t.size()) break;
                start = i + n;
            }
            i += n;
        }
    }
    return out.finish();
}

Value implode(Context &ctx, const Value *args, uint32_t count) {
    if (!isText(args[0])) return typeError();
    std::string_view sep = " ";
    if (count >= 2) {
        if (!isText(args[1])) return typeError();
        sep = args[1].count() ? args[1].textAt(0) : std::string_view();
    }
    // Counts one separator more than is written, so it is an upper bound, checked before the
    // joined text is built.
    std::size_t total = sep.size() * args[0].count();
    for (uint32_t i = 0; i < args[0].count(); ++i) total += args[0].textAt(i).size();
    ensureRoom(ctx, total);
    std::string out;
    for (uint32_t i = 0; i < args[0].count(); ++i) {
        if (i != 0) out.append(sep);
        out.append(args[0].textAt(i));
    }
    return ctx.text(out);
}

}  // namespace

void addTextBuiltins(BuiltinTable &t) {
    t[static_cast<uint8_t>(Fn::Contains)] = contains;
    t[static_cast<uint8_t>(Fn::Begins)] = begins;
    t[static_cast<uint8_t>(Fn::Ends)] = ends;
    t[static_cast<uint8_t>(Fn::Left)] = cutText<Side::Left>;
    t[static_cast<uint8_t>(Fn::Right)] = cutText<Side::Right>;
    t[static_cast<uint8_t>(Fn::LeftBack)] = cutText<Side::LeftBack>;
    t[static_cast<uint8_t>(Fn::RightBack)] = cutText<Side::RightBack>;
    t[static_cast<uint8_t>(Fn::Middle)] = middle;
    t[static_cast<uint8_t>(Fn::Length)] = length;
    t[static_cast<uint8_t>(Fn::Trim)] = trim;
    t[static_cast<uint8_t>(Fn::LowerCase)] = lower;
    t[static_cast<uint8_t>(Fn::UpperCase)] = upper;
    t[static_cast<uint8_t>(Fn::ProperCase)] = proper;
    t[static_cast<uint8_t>(Fn::ReplaceSubstring)] = replaceSubstring;
    t[static_cast<uint8_t>(Fn::Replace)] = replace;
    t[static_cast<uint8_t>(Fn::Word)] = word;
    t[static_cast<uint8_t>(Fn::Explode)] = explode;
    t[static_cast<uint8_t>(Fn::Implode)] = implode;
}

}  // namespace vantra::formula
