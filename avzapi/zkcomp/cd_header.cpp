// The stored record header: its form is told by the second byte.
#include "zkcomp/composite.h"

namespace {

uint16_t read16(const unsigned char *at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8u));
}

uint32_t read32(const unsigned char *at) {
    return read16(at) | (uint32_t{read16(at + 2)} << 16u);
}

}  // namespace

extern "C" {

void ZKICDGetSigLen(const void *record, uint32_t *length, uint16_t *signature) {
    if (length == nullptr && signature == nullptr) return;
    const auto *at = static_cast<const unsigned char *>(record);
    uint16_t sig;
    uint32_t len;
    if (at[1] == 0xFF) {
        sig = read16(at);
        len = read16(at + 2);
    } else if (at[1] == 0x00) {
        sig = read16(at);
        len = read32(at + 2);
    } else {
        sig = at[0];
        len = at[1];
    }
    if (length != nullptr) *length = len;
    if (signature != nullptr) *signature = sig;
}

bool ZKICDCheckedHeader(const unsigned char *record, uint32_t rest, uint16_t *signature,
                        uint32_t *length) {
    if (rest < 2) return false;
    const uint32_t header = record[1] == 0xFF ? 4 : record[1] == 0x00 ? 6 : 2;
    if (rest < header) return false;
    uint32_t len = 0;
    ZKICDGetSigLen(record, &len, signature);
    if (len < header || len > rest) return false;
    if (length != nullptr) *length = len;
    return true;
}

}  // extern "C"
