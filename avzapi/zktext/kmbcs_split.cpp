// Cutting KMBCS texts on character boundaries.
#include "zktext/kmbcs_split.h"

#include <cstring>

extern "C" {

bool ZKIKmbcsLeadsTwo(unsigned char byte) {
    return byte >= 0x01 && byte <= 0x0F && byte != '\t' && byte != '\n' && byte != '\r';
}

bool ZKIKmbcsLeadsThree(unsigned char byte) {
    return byte >= 0x10 && byte <= 0x17;
}

uint32_t ReviseSplitCharacter(uint32_t *length, char *text, uint32_t terminate) {
    if (length == nullptr || text == nullptr || *length == 0) return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const uint32_t original = *length;
    uint32_t kept = original;
    const unsigned char last = bytes[original - 1];
    // In 41 10 05 the last byte has a lead's value, but the 10 before it leads three bytes, so
    // both go and 1 byte is kept. In 10 10 80 the second 10 is a following byte, so all 3 stay.
    if (ZKIKmbcsLeadsTwo(last) || ZKIKmbcsLeadsThree(last)) {
        // A lead byte alone at the end, or the first two bytes of a three-byte character.
        kept = (original >= 2 && ZKIKmbcsLeadsThree(bytes[original - 2])) ? original - 2
                                                                          : original - 1;
    } else if (original >= 2 && ZKIKmbcsLeadsThree(bytes[original - 2]) &&
               !(original >= 3 && ZKIKmbcsLeadsThree(bytes[original - 3]))) {
        // A three-byte lead and one following byte.
        kept = original - 2;
    }
    if (kept != original) {
        *length = kept;
        if (terminate != 0) text[kept] = '\0';
    }
    return 1;
}

// `out` needs room for maximum + 1 bytes.
void ZKICopyTextCut(char *out, const char *text, uint32_t maximum) {
    // Looking one byte past the maximum tells an exact fit from a longer text: with maximum 4, a
    // length of 5 means cut.
    uint32_t length = text != nullptr ? static_cast<uint32_t>(strnlen(text, maximum + 1u)) : 0;
    if (length > maximum) {
        length = maximum;
        std::memcpy(out, text, length);
        // No NUL is asked for, because the last statement writes it at the revised length.
        ReviseSplitCharacter(&length, out, 0);
    } else if (length > 0) {
        std::memcpy(out, text, length);
    }
    out[length] = '\0';
}

}  // extern "C"
