/*
 * Turns item values into byte strings that can be compared with memcmp, and finds the segment
 * boundaries in such strings again. A value is opened by the item reader, each element is written
 * as a tag and order-preserving bytes, and a descending segment is inverted as a whole at the end.
 * Texts pass through foldText and then the NUL escaping. keySegmentLength and keyPrimaryPrefix
 * rely on the exact layout appendKeySegment writes, so a change to one needs the others changed
 * too, and stored keys would no longer compare with new ones.
 */
#include "views/index/collation_key.h"

#include <cstring>

#include "formula/item_value.h"
#include "kmbcs/kmbcs.h"
#include "store/stamps.h"

namespace vantra::views {
namespace {

// Latin-1 0xC0-0xFF without accents (upper case letters stay upper case).
constexpr char kBaseLetters[] =
    "AAAAAAACEEEEIIII"
    "DNOOOOO*OUUUUYTs"
    "aaaaaaaceeeeiiii"
    "dnooooo/ouuuuyty";

// Accents go before case, so with both flags 0xC9 becomes 'E' and then 'e'. With case alone it
// becomes 0xE9 and keeps its accent.
unsigned char foldByte(unsigned char b, bool caseBlind, bool accentBlind) {
    if (accentBlind && b >= 0xC0) {
        const unsigned char base = static_cast<unsigned char>(kBaseLetters[b - 0xC0]);
        // '*' and '/' stand in the table at 0xD7 and 0xF7, which are signs and not letters, so
        // those bytes stay as they are.
        if (base != '*' && base != '/') b = base;
    }
    if (caseBlind) {
        if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b + 0x20);
        // In this range lower case lies 0x20 above upper case, except at 0xD7, which would
        // otherwise turn into 0xF7.
        if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<unsigned char>(b + 0x20);
    }
    return b;
}

// The end mark 00 00 sorts below an escaped NUL (00 FF) and below other bytes, so a text comes
// before its own extensions. "a" gives 61 00 00, while "a", NUL, "b" gives 61 00 FF 62 00 00.
void appendEscaped(std::string &out, std::string_view text) {
    for (char c : text) {
        out.push_back(c);
        if (c == '\0') out.push_back(static_cast<char>(0xFF));
    }
    out.push_back('\0');
    out.push_back('\0');
}

void appendBigEndian(std::string &out, uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

// Maps a double to an integer with the same order. Setting the sign bit lifts positives above
// negatives, and inverting negatives puts the larger magnitude first: -2 gives 3FFF..., -1 gives
// 400F... and 1 gives BFF0....
uint64_t orderedDouble(double d) {
    if (d == 0) d = 0;  // -0 and +0 are equal
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}

// Skips one escaped text part; npos when it does not end.
std::size_t skipTextPart(std::string_view key, std::size_t at, unsigned char flip) {
    // Two bytes must be left, because a zero byte means nothing until the next one shows whether
    // it is an escape or the end.
    while (at + 1 < key.size()) {
        const unsigned char b = static_cast<unsigned char>(key[at]) ^ flip;
        if (b != 0) {
            ++at;
            continue;
        }
        const unsigned char next = static_cast<unsigned char>(key[at + 1]) ^ flip;
        if (next == 0) return at + 2;
        at += 2;  // an escaped NUL
    }
    return std::string_view::npos;
}

}  // namespace

// Walks by character, not by byte, so that a trail byte which looks like a letter is not folded.
std::string foldText(std::string_view text, bool caseBlind, bool accentBlind) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = kmbcsCharLength(lead);
        if (length == 1) {
            out.push_back(static_cast<char>(foldByte(lead, caseBlind, accentBlind)));
            ++i;
        } else {
            // A character cut off at the end of the text is copied as far as it goes.
            const std::size_t n = std::min<std::size_t>(length, text.size() - i);
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

void appendKeySegment(std::string &key, std::span<const unsigned char> value, KeyCompare how) {
    // Remembered so that the inversion below leaves the segments of earlier columns alone.
    const std::size_t start = key.size();
    itemvalue::Reader reader;
    if (value.size() >= 2) {
        const uint16_t type = static_cast<uint16_t>(value[0] | (value[1] << 8));
        if (reader.open(type, value.data() + 2, value.size() - 2)) {
            for (std::size_t i = 0; i < reader.count(); ++i) {
                switch (reader.elementType()) {
                    case itemvalue::kNumber:
                        key.push_back(static_cast<char>(kKeyNumber));
                        appendBigEndian(key, orderedDouble(reader.number(i)));
                        break;
                    case itemvalue::kTime:
                        key.push_back(static_cast<char>(kKeyTime));
                        // Flipping the sign bit makes signed order equal to unsigned byte order.
                        appendBigEndian(key,
                                        static_cast<uint64_t>(store::stampKey(reader.time(i))) ^
                                            0x8000000000000000ull);
                        break;
                    default: {
                        // An empty text is no value: it sorts with the empty values, first.
                        const std::string_view text = reader.text(i);
                        if (text.empty()) break;
                        key.push_back(static_cast<char>(kKeyText));
                        // The fully folded text comes first, so case and accents only decide
                        // between texts that are otherwise equal. In a column that heeds case, "B"
                        // still sorts after "a", and "A" before "a".
                        appendEscaped(key, foldText(text, true, true));
                        if (how.caseBlind && how.accentBlind)
                            appendEscaped(key, {});
                        else
                            appendEscaped(key, foldText(text, how.caseBlind, how.accentBlind));
                    }
                }
            }
        }
    }
    // The end byte is lower than the tags, so a list sorts before a longer list that starts with
    // it. Inverted it is 0xFE, above the inverted tags, so empty values come last in a descending
    // column.
    key.push_back(static_cast<char>(kKeyEnd));
    if (how.descending)
        for (std::size_t i = start; i < key.size(); ++i) key[i] = static_cast<char>(~key[i]);
}

// Never inverted, so ties go to the lower id in descending columns too.
void appendKeyNoteId(std::string &key, NOTEID id) {
    for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>(id >> shift));
}

// Steps over data by tag instead of searching for the end byte, since 0x01 can occur inside a
// number or a text. A lone number takes 1 + 8 + 1 = 10 bytes.
std::size_t keySegmentLength(std::string_view key, std::size_t at, bool descending) {
    const unsigned char flip = descending ? 0xFF : 0x00;
    std::size_t i = at;
    while (i < key.size()) {
        const unsigned char tag = static_cast<unsigned char>(key[i]) ^ flip;
        ++i;
        if (tag == kKeyEnd) return i - at;
        if (tag == kKeyNumber || tag == kKeyTime) {
            // This may step past the end of the key; the loop then stops and the result is 0.
            i += 8;
        } else if (tag == kKeyText) {
            i = skipTextPart(key, i, flip);
            if (i != std::string_view::npos) i = skipTextPart(key, i, flip);
            if (i == std::string_view::npos) return 0;
        } else {
            return 0;
        }
    }
    return 0;
}

}  // namespace vantra::views

namespace vantra::views {

std::string keyPrimaryPrefix(std::span<const unsigned char> element, bool descending) {
    std::string segment;
    // Built ascending, so the tag test below sees plain bytes; the inversion follows after
    // trimming.
    appendKeySegment(segment, element, KeyCompare{false, true, true});
    std::size_t length = segment.size() - 1;  // without the end byte
    if (!segment.empty() && static_cast<unsigned char>(segment[0]) == kKeyText)
        length = segment.size() - 3;  // without the empty second part and the end byte
    segment.resize(length);
    if (descending)
        for (char &c : segment) c = static_cast<char>(~c);
    return segment;
}

}  // namespace vantra::views
