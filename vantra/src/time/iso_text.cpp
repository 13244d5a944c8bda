/*
 * Reads a date, a time or both, with an optional offset, from left to right. The helpers share the
 * cursor `pos` and move it past what they consume. A helper that fails may leave the cursor moved
 * and the output partly filled, so parseIsoDateTime then drops the whole result.
 */
#include "time/iso_text.h"

#include <cctype>

namespace vantra {

namespace {

bool digitAt(std::string_view s, size_t i) {
    // The cast is needed because std::isdigit is undefined for negative char values.
    return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

// Exactly `count` digits at `pos`.
bool fixedNumber(std::string_view s, size_t &pos, int count, int &out) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (!digitAt(s, pos)) return false;
        value = value * 10 + (s[pos++] - '0');
    }
    out = value;
    return true;
}

bool parseTime(std::string_view s, size_t &pos, IsoDateTime &out) {
    if (!fixedNumber(s, pos, 2, out.hour) || pos >= s.size() || s[pos++] != ':' ||
        !fixedNumber(s, pos, 2, out.minute))
        return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!fixedNumber(s, pos, 2, out.second)) return false;
        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            ++pos;
            if (!digitAt(s, pos)) return false;
            // The first digit counts tens of hundredths, the second units, and later ones 0: ".5"
            // gives 50 and ".257" gives 25. The loop still consumes the later digits, so that they
            // do not count as trailing text.
            int scale = 10;
            while (digitAt(s, pos)) {
                out.hundredth += (s[pos++] - '0') * scale;
                scale /= 10;
            }
        }
    }
    out.hasTime = true;
    return true;
}

bool parseOffset(std::string_view s, size_t &pos, IsoDateTime &out) {
    // Without an offset the field stays empty, which differs from the 0 of "Z"; the caller decides
    // what it means.
    if (pos >= s.size()) return true;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
        out.offset = 0;
        return true;
    }
    if (s[pos] != '+' && s[pos] != '-') return false;
    const int sign = s[pos++] == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!fixedNumber(s, pos, 2, hours)) return false;
    if (pos < s.size() && s[pos] == ':') ++pos;
    // Minutes may be left out or follow without a colon: "+01", "+0130" and "+01:30" are all read.
    // A single minute digit fails.
    if (digitAt(s, pos) && !fixedNumber(s, pos, 2, minutes)) return false;
    if (hours > 23 || minutes > 59) return false;
    out.offset = sign * (hours * 3600 + minutes * 60);
    return true;
}

}  // namespace

std::optional<IsoDateTime> parseIsoDateTime(std::string_view s) {
    IsoDateTime out;
    size_t pos = 0;
    // A colon in third place marks a time alone; a date has a digit there, as its year has four.
    if (digitAt(s, 0) && digitAt(s, 1) && s.size() > 2 && s[2] == ':') {
        if (!parseTime(s, pos, out)) return std::nullopt;
    } else {
        if (!fixedNumber(s, pos, 4, out.year) || pos >= s.size() || s[pos++] != '-' ||
            !fixedNumber(s, pos, 2, out.month) || pos >= s.size() || s[pos++] != '-' ||
            !fixedNumber(s, pos, 2, out.day))
            return std::nullopt;
        out.hasDate = true;
        if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't' || s[pos] == ' ')) {
            ++pos;
            if (!parseTime(s, pos, out)) return std::nullopt;
        }
    }
    // An offset may also follow a date that has no time.
    if (!parseOffset(s, pos, out) || pos != s.size()) return std::nullopt;
    return out;
}

}  // namespace vantra
