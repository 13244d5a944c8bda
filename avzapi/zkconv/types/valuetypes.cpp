// Value types and their platform data-type words.
#include "zkconv/types/valuetypes.h"

#include <cstring>

#include "avzapi.h"
#include "vantra/vods.h"

extern "C" {

// Indexed by value type, so entries must stay in ZKTYPE_ order; GetZKType is a separate
// hand-written inverse, and a word changed here must change there too.
const uint16_t vantra_type[ZKI_TYPE_COUNT] = {
    0x0000,  // none
    0x0300,  // number
    0x0500,  // text
    0x0400,  // date-time
    0x0501,  // text list
    0x0301,  // number list
    0x0401,  // date-time list
    0x0001,  // composite
    0x0600,  // formula
};

const uint16_t fixed_length[ZKI_TYPE_COUNT] = {0, 1, 0, 1, 0, 0, 0, 1, 0};

// Exact size for the three types fixed_length marks (number 8, date-time 8, composite 4), a lower
// bound for the others.
const uint16_t min_length[ZKI_TYPE_COUNT] = {8, 8, 1, 8, 2, 4, 4, 4, 2};

const uint8_t implicit_convert[ZKI_TYPE_COUNT][ZKI_TYPE_COUNT] = {
    //  -  N  T  D  TL NL DL C  F
    {0, 0, 0, 0, 0, 0, 0, 0, 0},  // none
    {0, 1, 0, 0, 0, 1, 0, 0, 0},  // number
    {0, 0, 1, 0, 1, 0, 0, 0, 0},  // text
    {0, 0, 0, 1, 0, 0, 1, 0, 0},  // date-time
    {0, 0, 1, 0, 1, 0, 0, 0, 0},  // text list
    {0, 1, 0, 0, 0, 1, 0, 0, 0},  // number list
    {0, 0, 0, 1, 0, 0, 1, 0, 0},  // date-time list
    {0, 0, 0, 0, 0, 0, 0, 1, 0},  // composite
    {0, 0, 0, 0, 0, 0, 0, 0, 1},  // formula
};

uint16_t GetZKType(uint16_t vantraType) {
    const uint16_t low = vantraType & 0x00FF;
    // The high byte picks the class and the low byte single value or list: 0x0501 gives class 5,
    // low 1, a text list, while 0x0502 gives none.
    switch (vantraType >> 8) {
        case 0x00:
            return vantraType == 0x0001 ? ZKTYPE_COMPOSITE : ZKTYPE_NONE;
        case 0x03:
            return low == 0x00 ? ZKTYPE_NUMBER : low == 0x01 ? ZKTYPE_NUMBER_LIST : ZKTYPE_NONE;
        case 0x04:
            return low == 0x00 ? ZKTYPE_DATETIME : low == 0x01 ? ZKTYPE_DATETIME_LIST : ZKTYPE_NONE;
        case 0x05:
            return low == 0x00 ? ZKTYPE_TEXT : low == 0x01 ? ZKTYPE_TEXT_LIST : ZKTYPE_NONE;
        case 0x06:
            // The low byte is ignored here and for 0x07, so 0x06FF is still a formula.
            return ZKTYPE_FORMULA;
        case 0x07:
            // One way only: GetVantraType turns text back into 0x0500.
            return ZKTYPE_TEXT;
        default:
            return ZKTYPE_NONE;
    }
}

uint16_t GetVantraType(uint16_t zkType) {
    // An out-of-range type gets entry 0 instead of reading past the table.
    return zkType < ZKI_TYPE_COUNT ? vantra_type[zkType] : vantra_type[ZKTYPE_NONE];
}

uint16_t ZKI_KVDataTypeRead(const void *value, uint32_t canonical) {
    uint16_t word = 0;
    if (canonical != 0) {
        const void *cursor = value;
        ODSReadMemory(&cursor, ODS_WORD, &word, 1);
    } else {
        // memcpy because the value may lie at an odd address.
        std::memcpy(&word, value, sizeof word);
    }
    return word;
}

uint32_t CheckFont(void *fontId) {
    uint32_t font;
    std::memcpy(&font, fontId, sizeof font);
    // 0x0A4F0B0C becomes 0x0A0F0B0C.
    font &= ~UINT32_C(0x00400000);
    std::memcpy(fontId, &font, sizeof font);
    return 1;
}

}  // extern "C"
