// Walking the compound-document records of a note's rich-text items. Records are canonical
// (least significant byte first) and need not be aligned; every header is checked against the
// end of its value, because rich text arrives by replication from anywhere.
#include <cstring>

#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"

namespace {

uint16_t readWord(const unsigned char *bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t readLong(const unsigned char *bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The header size of a record whose first canonical word is `word`.
uint32_t headerSize(uint16_t word) {
    const unsigned high = word >> 8;
    if (high == 0xFF) return 4;  // word signature, 16-bit length
    if (high != 0) return 2;     // byte signature, byte length
    return 6;                    // word signature, 32-bit length
}

// Counts the records of one signature in one item value; a record of length 0 ends the item.
uint32_t countInValue(const unsigned char *data, uint32_t length, uint16_t signature,
                      uint32_t *count) {
    ZKICDCURSOR cursor{data, data + length, 0, 0, 0};
    while (cursor.record < cursor.end) {
        if (!ZKICDRecordFits(&cursor)) return ZKFAIL_BAD_FORMAT;
        if (cursor.length == 0) break;
        if (cursor.signature == signature) ++*count;
        const std::size_t step = cursor.length + cursor.odd;
        if (step >= static_cast<std::size_t>(cursor.end - cursor.record)) break;
        cursor.record += step;
    }
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

void _CompFieldInfoODS(ZKICDCURSOR *cursor) {
    const unsigned char *record = cursor->record;
    const uint16_t word = readWord(record);
    switch (headerSize(word)) {
        case 4:
            cursor->signature = word;
            cursor->length = readWord(record + 2);
            break;
        case 2:
            cursor->signature = record[0];
            cursor->length = record[1];
            break;
        default:
            cursor->signature = word;
            cursor->length = readLong(record + 2);
            break;
    }
    cursor->odd = static_cast<uint16_t>(cursor->length & 1);
}

bool ZKICDRecordFits(ZKICDCURSOR *cursor) {
    const auto rest = static_cast<std::size_t>(cursor->end - cursor->record);
    if (rest < 2 || headerSize(readWord(cursor->record)) > rest) return false;
    _CompFieldInfoODS(cursor);
    if (cursor->length == 0) return true;  // ends its item
    return cursor->length >= headerSize(readWord(cursor->record)) && cursor->length <= rest;
}

void _ZKI_ODSaFONTID(void *fontId) {
    auto *bytes = static_cast<unsigned char *>(fontId);
    const uint32_t host = readLong(bytes);
    std::memcpy(bytes, &host, sizeof host);
}

uint32_t ZKICompositeItemCountKVCD(VHANDLE note, const char *itemName, uint16_t signature,
                                   uint32_t *count) {
    *count = 0;
    const auto nameLength = static_cast<uint16_t>(std::strlen(itemName));
    VBLOCKID item{};
    uint16_t type = 0;
    VBLOCKID value{};
    uint32_t valueLength = 0;
    VSTATUS status = VSFItemInfo(note, itemName, nameLength, &item, &type, &value, &valueLength);
    while (status == VNOERROR) {
        // The count covers the composite items of the name up to the first of another type.
        if (type != VTYPE_COMPOSITE) return ZKSUCCESS;
        const auto *pool = static_cast<const unsigned char *>(OSLockObject(value.pool));
        if (pool == nullptr) return ZKFAIL_PROGRAM;
        const uint32_t counted = valueLength < 2 ? ZKSUCCESS
                                                 : countInValue(pool + value.offset + 2,
                                                                valueLength - 2, signature, count);
        OSUnlockObject(value.pool);
        if (counted != ZKSUCCESS) return counted;
        status =
            VSFItemInfoNext(note, item, itemName, nameLength, &item, &type, &value, &valueLength);
    }
    return VERR(status) == VERR_ITEM_NOT_FOUND ? ZKSUCCESS : VERR(status);
}

uint32_t ZKICompositeItemCountFields(VHANDLE note, const char *itemName, uint32_t *count) {
    *count = 0;
    uint32_t current = 0;
    uint32_t older = 0;
    uint32_t status = ZKICompositeItemCountKVCD(note, itemName, 0xFF8A, &current);
    if (status == ZKSUCCESS) status = ZKICompositeItemCountKVCD(note, itemName, 0xFF84, &older);
    *count = current + older;
    return status;
}

}  // extern "C"
