// Single values as text, and single elements of list texts as values.
#include <cstring>

#include "avzapi.h"
#include "vantra/vformat.h"
#include "zkconv/engine/conversion.h"
#include "zkconv/parse/parse.h"

namespace {

// Reads one value at *position with ScanString. Nothing left but white space is not a value,
// and neither is an element of which nothing could be read.
uint32_t scanValue(const ZKICONVERSION &conversion, const char *text, uint32_t length,
                   uint16_t targetType, uint32_t *position, unsigned char *value) {
    uint32_t start = *position;
    while (start < length && ZKIIsListSpace(text[start])) ++start;
    if (start >= length) return ZKFAIL_BAD_FORMAT;
    uint32_t next = *position;
    const uint32_t status =
        ScanString(text, length, targetType, conversion.format, conversion.session, &next, value);
    // A date-time element that starts with neither a number nor a month reads as "no date here".
    if (status == ZKFAIL_END_OF_DATA) return ZKFAIL_BAD_FORMAT;
    if (status != ZKSUCCESS) return status;
    if (next == start) return ZKFAIL_BAD_FORMAT;
    *position = next;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t ZKIFormatValue(const ZKICONVERSION &conversion, uint16_t type, const void *value,
                        char *text, uint16_t *length) {
    *length = 0;
    VSTATUS status = VNOERROR;
    if (type == ZKTYPE_NUMBER || type == ZKTYPE_NUMBER_LIST) {
        double number;
        std::memcpy(&number, value, sizeof number);
        status = ConvertFLOATToText(&conversion.session->intl, &conversion.format->number, &number,
                                    text, ZKI_NUMBER_TEXT_MAX, length);
    } else {
        TIMEDATE stamp;
        std::memcpy(&stamp, value, sizeof stamp);
        status = ConvertTIMEDATEToText(&conversion.session->intl, &conversion.format->time, &stamp,
                                       text, ZKI_DATETIME_TEXT_MAX, length);
    }
    if (status == VNOERROR) return ZKSUCCESS;
    *length = 0;
    if (conversion.sizing) return ZKFAIL_BAD_FORMAT;
    const uint32_t failure = status & VERR_MASK;
    ZKError(failure);
    return failure;
}

uint32_t ZKIScanElement(const ZKICONVERSION &conversion, const char *text, uint32_t length,
                        uint16_t targetType, uint32_t *position, ZKIRANGEELEMENT *element,
                        bool *atEnd) {
    *atEnd = false;
    uint32_t p = *position;
    while (p < length && ZKIIsListSpace(text[p])) ++p;
    if (p >= length) {
        *atEnd = true;
        return ZKSUCCESS;
    }
    p = *position;
    uint32_t status = scanValue(conversion, text, length, targetType, &p, element->low);
    if (status != ZKSUCCESS) return status;
    element->pair = p < length && text[p] == '-';
    if (element->pair) {
        ++p;
        status = scanValue(conversion, text, length, targetType, &p, element->high);
        if (status != ZKSUCCESS) return status;
    }
    *position = p;
    return ZKSUCCESS;
}

}  // extern "C"
