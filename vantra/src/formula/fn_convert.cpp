// @Text, @TextToNumber and @TextToTime.
#include <charconv>
#include <cmath>
#include <string>

#include "formula/builtin.h"
#include "formula/time_text.h"
#include "vantra/vformat.h"

namespace vantra::formula {

namespace {

// Format codes of @Text's second argument, read left to right: for numbers "G" general, "F<n>"
// fixed, "S<n>" scientific, "C<n>" currency (n decimal places), "," thousands separators, "%"
// percent, "(" negatives in parentheses; for times "D<n>" date, "T<n>" time, "Z<n>" zone and
// "S<n>" structure codes (docs/formula.md); "*" writes a time as its two words in hexadecimal.
struct Format {
    // These initial values apply when @Text has no second argument or an empty one.
    VNUMFMT number{0, VNUMFMT_GENERAL, 0, 0};
    VTIMEFMT time{VTIMEFMT_DATE_FULL, VTIMEFMT_TIME_FULL, VTIMEFMT_ZONE_NONE, VTIMEFMT_DATETIME};
    bool words = false;  // "*"
};

// Fills `f` and gives false at the first code that is unknown for the kind of value. `forTime` is
// needed because S means scientific for a number and structure for a time. In "F2," the F sets the
// fixed format with 2 digits; the comma then adds the separators and, having no number of its own,
// leaves the 2 in place.
bool parseFormat(std::string_view codes, bool forTime, Format &f) {
    for (std::size_t i = 0; i < codes.size();) {
        // Folds a to z to upper case, so "f2" reads like "F2".
        const char c =
            static_cast<char>(codes[i] >= 'a' && codes[i] <= 'z' ? codes[i] - 32 : codes[i]);
        ++i;
        int n = 0;
        bool digits = false;
        while (i < codes.size() && codes[i] >= '0' && codes[i] <= '9' && n < 100) {
            n = n * 10 + (codes[i++] - '0');
            digits = true;
        }
        const auto u8 = static_cast<uint8_t>(n);
        // Blanks and semicolons may separate codes: "D0 T1" and "D0;T1" give the same format.
        if (c == ' ' || c == ';') continue;
        if (c == '*') {
            f.words = true;
        } else if (forTime) {
            // A time code without a number sets its field to 0, while a number code without one
            // leaves the digits as they were.
            switch (c) {
                case 'D':
                    f.time.date = u8;
                    break;
                case 'T':
                    f.time.time = u8;
                    break;
                case 'Z':
                    f.time.zone = u8;
                    break;
                case 'S':
                    f.time.structure = u8;
                    break;
                default:
                    return false;
            }
        } else {
            switch (c) {
                case 'G':
                    f.number.format = VNUMFMT_GENERAL;
                    break;
                case 'F':
                    f.number.format = VNUMFMT_FIXED;
                    break;
                case 'S':
                    f.number.format = VNUMFMT_SCIENTIFIC;
                    break;
                case 'C':
                    f.number.format = VNUMFMT_CURRENCY;
                    break;
                case ',':
                    f.number.attributes |= VNUMFMT_PUNCTUATE;
                    break;
                case '%':
                    f.number.attributes |= VNUMFMT_PERCENT;
                    break;
                case '(':
                    f.number.attributes |= VNUMFMT_PARENS;
                    break;
                default:
                    return false;
            }
            if (digits) f.number.digits = u8;
        }
    }
    return true;
}

Value text(Context &ctx, const Value *args, uint32_t count) {
    const Value &v = args[0];
    // A text comes back unchanged before the format is looked at, so even an unknown code gives no
    // error here.
    if (v.type() == ValueType::Text) return v;
    Format f;
    if (count >= 2) {
        if (args[1].type() != ValueType::Text) return typeError();
        // An empty list has no element 0 to read, so it is taken as an empty format.
        if (!parseFormat(args[1].count() ? args[1].textAt(0) : "", v.type() == ValueType::Time, f))
            return Value::error("Invalid format for @Text");
    }
    ListBuilder out(ctx, ValueType::Text, v.count());
    char buffer[128];
    for (uint32_t i = 0; i < v.count(); ++i) {
        uint16_t length = 0;
        VSTATUS status;
        if (v.type() == ValueType::Number) {
            const double d = v.numberAt(i);
            status =
                ConvertFLOATToText(&ctx.intl(), &f.number, &d, buffer, sizeof buffer - 1, &length);
        } else if (f.words) {
            // Word 1, ":", word 0: how replica ids are shown.
            std::string s;
            appendHex8(s, v.timeAt(i).w[1]);
            s += ':';
            appendHex8(s, v.timeAt(i).w[0]);
            out.pushText(arenaText(ctx.arena(), s));
            continue;
        } else {
            status = ConvertTIMEDATEToText(&ctx.intl(), &f.time, &v.timeAt(i), buffer,
                                           sizeof buffer - 1, &length);
        }
        // One element that cannot be converted makes the whole result an error, and the texts
        // already built are dropped.
        if (status != 0) return Value::error("Value cannot be converted to text");
        // The next element overwrites the buffer, so the text is placed in the arena first.
        out.pushText(arenaText(ctx.arena(), std::string_view(buffer, length)));
    }
    return out.finish();
}

bool parseNumber(std::string_view s, double &out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // std::from_chars accepts a leading minus but not a plus, so the plus is taken off here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars stops at the first character it cannot use, so the end must be checked: "12kg"
    // stops after 12 and is refused, and so is "1,000", while "1e3" gives 1000. It also reads
    // "inf" and "nan", which isfinite() turns away. A number too large for a double comes back
    // with an error code.
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

Value textToNumber(Context &ctx, const Value *args, uint32_t) {
    const Value &v = args[0];
    if (v.type() == ValueType::Number) return v;
    if (v.type() != ValueType::Text) return typeError();
    ListBuilder out(ctx, ValueType::Number, v.count());
    for (uint32_t i = 0; i < v.count(); ++i) {
        double d;
        // A list is converted as a whole or not at all: "1" and "x" together give the error, not a
        // list with one number.
        if (!parseNumber(v.textAt(i), d)) return Value::error("The text is not a number");
        out.pushNumber(d);
    }
    return out.finish();
}

// Follows the pattern of textToNumber(): times pass through, types other than text are a type
// error, and one unreadable element fails the list. The parser also receives the international
// settings and the context's current time.
Value textToTime(Context &ctx, const Value *args, uint32_t) {
    const Value &v = args[0];
    if (v.type() == ValueType::Time) return v;
    if (v.type() != ValueType::Text) return typeError();
    ListBuilder out(ctx, ValueType::Time, v.count());
    for (uint32_t i = 0; i < v.count(); ++i) {
        TIMEDATE t;
        if (!parseTimeText(v.textAt(i), ctx.intl(), ctx.now(), t))
            return Value::error("The text is not a date or time");
        out.pushTime(t);
    }
    return out.finish();
}

}  // namespace

// The table is indexed by the Fn value as one byte, the same code that a Call node carries in
// `op`.
void addConversionBuiltins(BuiltinTable &t) {
    t[static_cast<uint8_t>(Fn::Text)] = text;
    t[static_cast<uint8_t>(Fn::TextToNumber)] = textToNumber;
    t[static_cast<uint8_t>(Fn::TextToTime)] = textToTime;
}

}  // namespace vantra::formula
