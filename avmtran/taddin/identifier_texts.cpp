// Replica ids and UNIDs as text.
#include "taddin/identifier_texts.h"

namespace {

constexpr int kGroupDigits = 8;

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `groups` groups of 8 digits; false when a character of them is no digit (a text that
// ends early included: its NUL is no digit, and nothing past it is read).
bool readGroups(const char *text, int groups, uint32_t *out) {
    if (text == nullptr) return false;
    for (int g = 0; g < groups; ++g) {
        uint32_t word = 0;
        for (int i = 0; i < kGroupDigits; ++i) {
            const int digit = hexDigitValue(text[g * kGroupDigits + i]);
            if (digit < 0) return false;
            word = (word << 4) | static_cast<uint32_t>(digit);
        }
        out[g] = word;
    }
    return true;
}

void writeGroup(char *text, uint32_t word) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = kGroupDigits - 1; i >= 0; --i) {
        text[i] = kDigits[word & 0xF];
        word >>= 4;
    }
}

}  // namespace

int32_t RepIdFromString(ZKDATETIME *replicaId, const char *text) {
    uint32_t groups[2] = {};
    if (replicaId == nullptr || !readGroups(text, 2, groups)) return 0;
    replicaId->data[1] = groups[0];
    replicaId->data[0] = groups[1];
    return 1;
}

int32_t UnidFromString(uint32_t unid[4], const char *text) {
    uint32_t groups[4] = {};
    if (unid == nullptr || !readGroups(text, 4, groups)) return 0;
    unid[1] = groups[0];
    unid[0] = groups[1];
    unid[3] = groups[2];
    unid[2] = groups[3];
    return 1;
}

void StringFromUnid(char *text, const uint32_t unid[4]) {
    writeGroup(text, unid[1]);
    writeGroup(text + kGroupDigits, unid[0]);
    writeGroup(text + 2 * kGroupDigits, unid[3]);
    writeGroup(text + 3 * kGroupDigits, unid[2]);
    text[kUnidTextLength] = '\0';
}
