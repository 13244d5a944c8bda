// The stored record header: its form is told by the second byte (the one rule lives in
// _CompFieldInfoODS).
#include "zkcomp/composite.h"
#include "zkmeta/design.h"

extern "C" {

void ZKICDGetSigLen(const void *record, uint32_t *length, uint16_t *signature) {
    if (length == nullptr && signature == nullptr) return;
    ZKICDCURSOR cursor{static_cast<const unsigned char *>(record), nullptr, 0, 0, 0};
    _CompFieldInfoODS(&cursor);
    if (length != nullptr) *length = cursor.length;
    if (signature != nullptr) *signature = cursor.signature;
}

bool ZKICDCheckedHeader(const unsigned char *record, uint32_t rest, uint16_t *signature,
                        uint32_t *length) {
    if (rest < 2) return false;
    const uint32_t header = record[1] == 0xFF ? 4 : record[1] == 0x00 ? 6 : 2;
    if (rest < header) return false;
    uint32_t len = 0;
    ZKICDGetSigLen(record, &len, signature);
    // A length of 0 or shorter than the header would never move a walk on.
    if (len < header || len > rest) return false;
    if (length != nullptr) *length = len;
    return true;
}

}  // extern "C"
