/*
 * Splits a text or text-list value into string views, and builds a list value back from such
 * views. A list is its type word, a count, one length per entry and then the entries' bytes with
 * nothing between them, each word low byte first. The views point into the caller's bytes, so they
 * are good only as long as those bytes stay where they are.
 */
#include "note/text_list.h"

#include "runtime/ascii_case.h"
#include "vantra/vnote.h"

namespace vantra::note {

namespace {

uint16_t getU16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void putU16(std::vector<unsigned char> &out, std::size_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

}  // namespace

bool textEntries(std::span<const unsigned char> value, std::vector<std::string_view> &entries) {
    entries.clear();
    if (value.size() < 2) return false;
    uint16_t type = getU16(value.data());
    std::span<const unsigned char> data = value.subspan(2);
    auto view = [](const unsigned char *p, std::size_t n) {
        return std::string_view(reinterpret_cast<const char *>(p), n);
    };
    if (type == VTYPE_TEXT) {
        if (!data.empty()) entries.push_back(view(data.data(), data.size()));
        return true;
    }
    if (type != VTYPE_TEXT_LIST || data.size() < 2) return false;
    std::size_t count = getU16(data.data());
    std::size_t lengthsEnd = 2 + 2 * count;
    if (data.size() < lengthsEnd) return false;
    // Two entries of 3 and 2 bytes: the lengths end at 6, the entries start at 6 and 9, and `at`
    // ends at 11. It never passes data.size(), so the subtraction in the loop cannot wrap.
    std::size_t at = lengthsEnd;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = getU16(data.data() + 2 + 2 * i);
        if (data.size() - at < length) {
            // Entries read so far are dropped, so a damaged list gives none rather than some.
            entries.clear();
            return false;
        }
        entries.push_back(view(data.data() + at, length));
        at += length;
    }
    return true;
}

std::vector<unsigned char> textListValue(const std::vector<std::string_view> &entries) {
    std::vector<unsigned char> value;
    putU16(value, VTYPE_TEXT_LIST);
    putU16(value, entries.size());
    for (std::string_view entry : entries) putU16(value, entry.size());
    for (std::string_view entry : entries) value.insert(value.end(), entry.begin(), entry.end());
    return value;
}

bool sameName(std::string_view a, std::string_view b) {
    return equalsAsciiNoCase(a, b);
}

}  // namespace vantra::note
