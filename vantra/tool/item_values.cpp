/*
 * Converts item values between command-line text, stored bytes and output for people or programs.
 * parseItem picks a parser by the type word in the argument and builds the value's little-endian
 * bytes without a type word. valueText and valueJson go the other way and expect the type word in
 * front. valueJson hands values its reader cannot open to valueText, which in turn falls back to a
 * hex dump, so an unknown type still shows something.
 */
#include "item_values.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formula/item_value.h"
#include "json_out.h"
#include "time/clock.h"
#include "time/iso_text.h"
#include "time/stamp.h"
#include "tool_common.h"

namespace vtool {

namespace {

// Canonical (little-endian) value bytes.
void putU16(std::vector<unsigned char> &out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void putU32(std::vector<unsigned char> &out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<unsigned char>(v >> s));
}
// Copies the bits rather than casting pointers, then writes the low half first: 1.0 becomes 00 00
// 00 00 00 00 F0 3F.
void putDouble(std::vector<unsigned char> &out, double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    putU32(out, static_cast<uint32_t>(bits));
    putU32(out, static_cast<uint32_t>(bits >> 32));
}
uint16_t getU16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t getU32(const unsigned char *p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit after moving up 24 bits.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
double getDouble(const unsigned char *p) {
    uint64_t bits = uint64_t{getU32(p)} | (uint64_t{getU32(p + 4)} << 32);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
TIMEDATE getStamp(const unsigned char *p) {
    TIMEDATE t{};
    t.w[0] = getU32(p);
    t.w[1] = getU32(p + 4);
    return t;
}

// The largest text-list value (after its type word) an item holds.
constexpr std::size_t kMaxTextListBytes = 65533;

// Empty entries are kept: "a,,b" gives three entries and an empty text gives one empty entry.
// There is no way to escape a comma.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        entries.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) return entries;
        start = comma + 1;
    }
}

std::optional<double> parseDouble(const std::string &text) {
    if (text.empty()) return std::nullopt;
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value must be
    // reset first. "1e999" is refused through errno, and "12x" because `end` stops at the x.
    errno = 0;
    double d = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return d;
}

// Accepts "now" or an ISO text with both a date and a time. With an offset the text already fixes
// the instant; without one it is read as local time in the machine's current zone.
std::optional<TIMEDATE> parseTime(const std::string &text) {
    if (text == "now") {
        TIMEDATE now{};
        OSCurrentTIMEDATE(&now);
        return now;
    }
    auto iso = vantra::parseIsoDateTime(text);
    if (!iso || !iso->hasDate || !iso->hasTime) return std::nullopt;
    if (iso->offset) {
        auto instant = vantra::gmtInstantOfIsoText(text);
        if (!instant) return std::nullopt;
        return vantra::stamp::full(*instant);
    }
    VTIME t{};
    t.year = iso->year;
    t.month = iso->month;
    t.day = iso->day;
    t.hour = iso->hour;
    t.minute = iso->minute;
    t.second = iso->second;
    t.hundredth = iso->hundredth;
    VBOOL dst = VFALSE;
    OSCurrentTimeZone(&t.zone, &dst);
    t.dst = dst;
    if (TimeLocalToGM(&t) != VNOERROR) return std::nullopt;
    return t.gm;
}

}  // namespace

std::optional<ItemArg> parseItem(const char *family, const char *arg) {
    std::string_view text(arg);
    std::size_t equals = text.find('=');
    // The colon is looked for only after the equals sign, so a name may contain ':' and a value
    // may contain both signs. In "Qty=number:5" the equals sign is at 3 and the colon at 10, which
    // gives the type 6 characters from position 4.
    std::size_t colon = equals == std::string_view::npos ? equals : text.find(':', equals);
    if (equals == 0 || equals == std::string_view::npos || colon == std::string_view::npos) {
        std::fprintf(stderr, "vtool %s: \"%s\" is not NAME=TYPE:VALUE\n", family, arg);
        return std::nullopt;
    }
    ItemArg item;
    item.name = stored(text.substr(0, equals));
    std::string type(text.substr(equals + 1, colon - equals - 1));
    std::string value = stored(text.substr(colon + 1));
    for (char &c : value)  // stored text breaks lines with NUL
        if (c == '\n') c = '\0';
    // Quotes the value as it was typed, not the translated `value`, in which line breaks are
    // already NUL.
    auto bad = [&]() -> std::optional<ItemArg> {
        std::fprintf(stderr, "vtool %s: \"%s\" is not a valid %s value\n", family,
                     std::string(text.substr(colon + 1)).c_str(), type.c_str());
        return std::nullopt;
    };
    if (type == "text") {
        item.type = VTYPE_TEXT;
        item.data.assign(value.begin(), value.end());
    } else if (type == "number") {
        auto d = parseDouble(value);
        if (!d) return bad();
        item.type = VTYPE_NUMBER;
        putDouble(item.data, *d);
    } else if (type == "time") {
        auto t = parseTime(value);
        if (!t) return bad();
        item.type = VTYPE_TIME;
        putU32(item.data, t->w[0]);
        putU32(item.data, t->w[1]);
    } else if (type == "textlist") {
        const std::vector<std::string> entries = splitList(value);
        item.type = VTYPE_TEXT_LIST;
        // These casts can cut a large count or length, but such a list cannot pass the size check
        // below: 65536 entries need 131072 bytes for their lengths alone.
        putU16(item.data, static_cast<uint16_t>(entries.size()));
        for (const std::string &e : entries) putU16(item.data, static_cast<uint16_t>(e.size()));
        for (const std::string &e : entries) item.data.insert(item.data.end(), e.begin(), e.end());
        // The count and the lengths are 16-bit words: the whole list must fit in 64 KB.
        if (item.data.size() > kMaxTextListBytes) {
            std::fprintf(stderr,
                         "vtool %s: the text list %s takes %zu bytes (%zu entries) as stored; a "
                         "text list holds at most %zu bytes, its count and entry lengths "
                         "included: store a longer text as text, or split the list\n",
                         family, std::string(text.substr(0, equals)).c_str(), item.data.size(),
                         entries.size(), kMaxTextListBytes);
            return std::nullopt;
        }
    } else if (type == "numberlist") {
        std::vector<std::string> entries = splitList(value);
        // Checked before packing, because the count is stored in 16 bits and would wrap to a small
        // number.
        if (entries.size() > 0xFFFF) {
            std::fprintf(
                stderr,
                "vtool %s: the number list %s has %zu entries; a list holds at most 65535\n",
                family, std::string(text.substr(0, equals)).c_str(), entries.size());
            return std::nullopt;
        }
        item.type = VTYPE_NUMBER_RANGE;
        putU16(item.data, static_cast<uint16_t>(entries.size()));
        // The second word counts the pairs, which this syntax cannot express, so it is 0. "1,2.5"
        // takes 4 + 2 * 8 = 20 bytes.
        putU16(item.data, 0);
        for (const std::string &e : entries) {
            auto d = parseDouble(e);
            // One bad entry rejects the whole item. An empty value is refused here as well, since
            // splitList returns one empty entry for it.
            if (!d) return bad();
            putDouble(item.data, *d);
        }
    } else {
        std::fprintf(stderr,
                     "vtool %s: unknown type \"%s\" (text, number, time, textlist, "
                     "numberlist)\n",
                     family, type.c_str());
        return std::nullopt;
    }
    return item;
}

namespace {

// Up to 15 significant digits in general format. The text is built from the returned length, and a
// failed conversion shows as "?".
std::string numberText(double d) {
    char text[64];
    uint16_t length = 0;
    VNUMFMT fmt{15, VNUMFMT_GENERAL, 0, 0};
    if (ConvertFLOATToText(nullptr, &fmt, &d, text, sizeof text - 1, &length) != VNOERROR)
        return "?";
    return std::string(text, length);
}

std::string timeOrNot(const TIMEDATE &t) {
    const std::string text = stampText(t);
    return text.empty() ? "(not a time)" : text;
}

// Takes text already in host form. The loop variable is unsigned so that bytes of 0x80 and up, as
// in UTF-8, are not mistaken for control characters; those come out as hex, for example \x01.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '\0') {
            out += "\\n";  // NUL is the line break of stored text
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

// The letters follow the order of the table, not of the bits, so an item with summary, names and
// readers set gives "SNR". Bits outside the table are not shown, and if no others are set the
// result is "-".
std::string flagText(uint16_t flags) {
    static const struct {
        uint16_t bit;
        char letter;
    } kLetters[] = {{VITEM_SUMMARY, 'S'},     {VITEM_NAMES, 'N'},     {VITEM_READERS, 'R'},
                    {VITEM_READWRITERS, 'A'}, {VITEM_PROTECTED, 'P'}, {VITEM_PLACEHOLDER, 'H'},
                    {VITEM_SIGN, 'G'},        {VITEM_SEAL, 'E'}};
    std::string out;
    for (const auto &l : kLetters)
        if ((flags & l.bit) != 0) out += l.letter;
    return out.empty() ? "-" : out;
}

// A readable form of a value (type word first).
void valueJson(Json &json, const unsigned char *value, uint32_t length) {
    if (length < 2) {
        json.null();
        return;
    }
    const uint16_t type = getU16(value);
    vantra::itemvalue::Reader reader;
    if (!reader.open(type, value + 2, length - 2u)) {
        json.text(valueText(value, length));
        return;
    }
    // The low byte of the type separates the single form from the list form: 0x0300 is written as
    // a bare number, 0x0301 as an array even when it has one element.
    const bool list = (type & 0x00FF) != 0;  // 0x0301, 0x0401, 0x0501
    if (list) json.array();
    for (std::size_t i = 0; i < reader.count(); ++i) {
        switch (reader.elementType()) {
            case 0x0300:
                json.number(reader.number(i));
                break;
            case 0x0400: {
                const std::string iso = isoStampText(reader.time(i));
                // A stamp with no ISO text becomes null, which keeps its place in the array.
                if (iso.empty())
                    json.null();
                else
                    json.text(iso);
                break;
            }
            default:
                json.text(shown(reader.text(i)));
        }
    }
    if (list) json.end();
    // A single value without an element still needs something after its key. An empty list has
    // already been written as [].
    if (!list && reader.count() == 0) json.null();
}

// `length` must be at least 2, since the type word is read and subtracted without a check;
// valueJson makes sure of this before calling. A value whose size does not suit its type leaves
// the switch and is shown as hex.
std::string valueText(const unsigned char *value, uint32_t length) {
    uint16_t type = getU16(value);
    const unsigned char *data = value + 2;
    uint32_t size = length - 2;
    switch (type) {
        case VTYPE_TEXT:
            return quoted(shown({reinterpret_cast<const char *>(data), size}));
        case VTYPE_NUMBER:
            if (size == 8) return numberText(getDouble(data));
            break;
        case VTYPE_TIME:
            if (size == 8) return timeOrNot(getStamp(data));
            break;
        case VTYPE_TEXT_LIST: {
            if (size < 2) break;
            uint32_t count = getU16(data);
            if (size < 2 + 2 * count) break;
            std::string out;
            // The texts start after the count and the lengths. For "a" and "bc" `at` goes 6, 7, 9,
            // which is the full size. It never passes `size`, so the subtraction in the loop
            // cannot wrap.
            uint32_t at = 2 + 2 * count;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t n = getU16(data + 2 + 2 * i);
                // An entry longer than the bytes left ends the list, and the entries before it are
                // still shown.
                if (size - at < n) return out + " (damaged list)";
                out +=
                    (i ? ", " : "") + quoted(shown({reinterpret_cast<const char *>(data + at), n}));
                at += n;
            }
            return out.empty() ? "(empty list)" : out;
        }
        case VTYPE_NUMBER_RANGE:
        case VTYPE_TIME_RANGE: {
            if (size < 4) break;
            uint32_t singles = getU16(data), pairs = getU16(data + 2);
            // Single values come first, then pairs of two values, 8 bytes each. One single and one
            // pair need 4 + 8 * 3 = 28 bytes; another size goes to the hex dump.
            if (size != 4 + 8 * (singles + 2 * pairs)) break;
            std::string out;
            for (uint32_t i = 0; i < singles + 2 * pairs; ++i) {
                const unsigned char *p = data + 4 + 8 * i;
                std::string one =
                    type == VTYPE_NUMBER_RANGE ? numberText(getDouble(p)) : timeOrNot(getStamp(p));
                // Joins the two ends of a pair with a dash and the rest with commas. With one
                // single and one pair, index 1 gets a comma and index 2 a dash, as in "5, 1 - 3".
                out += (i == 0 ? "" : i > singles && (i - singles) % 2 == 1 ? " - " : ", ") + one;
            }
            return out.empty() ? "(empty list)" : out;
        }
        default:
            break;
    }
    std::string out;
    char hex[4];
    // Shows at most 32 bytes, but the count after them is the full size without the type word.
    for (uint32_t i = 0; i < size && i < 32; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", data[i]);
        out += hex;
    }
    return (size > 32 ? out + "..." : out) + " (" + std::to_string(size) + " bytes)";
}

}  // namespace vtool
