// UTF-8 and the engine's 16-bit string units.
#include "engine_instance.h"

namespace vantra::script {

namespace {
// Used in both directions: for malformed bytes on the way in and for a surrogate without its
// partner on the way out.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at text[i], moving i past it; a malformed sequence gives U+FFFD
// and moves by one byte.
char32_t decodeUtf8(const unsigned char *text, std::size_t length, std::size_t &i) {
    const unsigned char lead = text[i];
    std::size_t extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall to the last branch with
    // stray continuation bytes and leads above 0xF4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        code = lead & 0x07;
    } else {
        ++i;
        return kReplacement;
    }
    // length - i counts the lead byte too, so a three-byte lead with two bytes left (2 >= 2) is
    // cut short. The callers keep i below length, so the subtraction cannot wrap.
    if (extra >= length - i) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((text[i + k] & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        code = (code << 6) | (text[i + k] & 0x3F);
    }
    const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
    // The lead ranges alone still let through E0 80 80 (overlong), ED A0 80 (the surrogate 0xD800)
    // and F4 90 80 80 (0x110000).
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return code;
}
}  // namespace

std::u16string utf8ToUnits(const char *text, std::size_t length) {
    std::u16string units;
    // Enough for any input: each byte yields at most one unit, and a four-byte character yields
    // two.
    units.reserve(length);
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    std::size_t i = 0;
    while (i < length) {
        const char32_t code = decodeUtf8(bytes, length, i);
        // U+1F600 leaves 0xF600 after the subtraction; its upper bits 0x3D give 0xD83D and its
        // lower ten bits 0x200 give 0xDE00.
        if (code >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

std::string unitsToUtf8(const char16_t *units, std::size_t length) {
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t code = units[i];
        // The i + 1 < length test comes before the read of the next unit, so a high surrogate at
        // the very end becomes the replacement character. A full pair such as D83D DE00 is joined
        // to 0x1F600 and uses up two units.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = kReplacement;
        }
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (code >> 12)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (code >> 18)));
            text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return text;
}

}  // namespace vantra::script
