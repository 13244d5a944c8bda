// Telling UTF-8 from KMBCS in a caller's text.
#include "zktext/utf8_given.h"

#include "zktext/kmbcs_split.h"

namespace {

// The length of the well-formed UTF-8 sequence at `bytes` (at most `left` bytes), 0 when the
// bytes there are not one.
uint32_t utf8SequenceAt(const unsigned char *bytes, uint32_t left) {
    const unsigned char lead = bytes[0];
    uint32_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (length > left) return 0;
    if (bytes[1] < low || bytes[1] > high) return 0;
    for (uint32_t n = 2; n < length; ++n)
        if (bytes[n] < 0x80 || bytes[n] > 0xBF) return 0;
    return length;
}

}  // namespace

extern "C" {

bool ZKITextIsUtf8NotKmbcs(const char *text, uint32_t length) {
    if (text == nullptr) return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    bool beyondAscii = false;
    uint32_t at = 0;
    while (at < length) {
        const unsigned char byte = bytes[at];
        if (byte < 0x80) {
            if (ZKIKmbcsLeadsTwo(byte) || ZKIKmbcsLeadsThree(byte)) return false;
            ++at;
            continue;
        }
        const uint32_t sequence = utf8SequenceAt(bytes + at, length - at);
        if (sequence == 0) return false;
        beyondAscii = true;
        at += sequence;
    }
    return beyondAscii;
}

}  // extern "C"
