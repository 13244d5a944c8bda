// Choosing the rule of a pair, and the sizes of conversions.
#include "avzapi.h"
#include "zkconv/engine/conversion.h"
#include "zkconv/parse/parse.h"
#include "zkconv/types/format.h"
#include "zksupp/lists/listlayout.h"

namespace {

// The room the estimate counts for one formatted value.
uint32_t formattedBound(uint16_t type) {
    // The callers pass only the number, date-time and range list types, so whatever is not numeric
    // here is a date-time. The bound covers one value, so a list has to multiply it by its number
    // of values.
    return (type == ZKTYPE_NUMBER || type == ZKTYPE_NUMBER_LIST) ? ZKI_NUMBER_TEXT_MAX
                                                                 : ZKI_DATETIME_TEXT_MAX;
}

bool isRangeList(uint16_t type) {
    return type == ZKTYPE_NUMBER_LIST || type == ZKTYPE_DATETIME_LIST;
}

}  // namespace

extern "C" {

uint32_t ZKIConvertValue(const ZKICONVERSION &conversion, const ZKISOURCE &source,
                         uint16_t targetType, ZKIOutput &output, uint16_t *singles) {
    // Cleared before the type is looked at, so a target other than a range list, or a refused one,
    // reports no singles; only ZKIToRangeList is given the pointer.
    if (singles != nullptr) *singles = 0;
    switch (targetType) {
        case ZKTYPE_NUMBER:
        case ZKTYPE_DATETIME:
            return ZKIToNumberOrDatetime(conversion, source, targetType, output);
        case ZKTYPE_TEXT:
            return ZKIToText(conversion, source, output);
        case ZKTYPE_TEXT_LIST:
            return ZKIToTextList(conversion, source, output);
        case ZKTYPE_NUMBER_LIST:
        case ZKTYPE_DATETIME_LIST:
            return ZKIToRangeList(conversion, source, targetType, output, singles);
        case ZKTYPE_FORMULA:
            return ZKIToFormula(conversion, source, output);
        default:
            return ZKFAIL_INVALID_CONVERT;
    }
}

bool ZKIEstimateSize(const ZKICONVERSION &conversion, const ZKISOURCE &source, uint16_t targetType,
                     uint32_t *size) {
    const bool toText = targetType == ZKTYPE_TEXT;
    const bool toTextList = targetType == ZKTYPE_TEXT_LIST;
    // A text list of one entry needs 4 bytes more than the text itself: a word for the count and a
    // word for the entry's length.
    if ((toText || toTextList) &&
        (source.type == ZKTYPE_NUMBER || source.type == ZKTYPE_DATETIME)) {
        *size = formattedBound(source.type) + (toTextList ? 4 : 0);
        return true;
    }
    if ((toText || toTextList) && isRangeList(source.type)) {
        const ZKIRangeListView list{source.data};
        // A range is one element but two values. With 2 singles and 1 range there are 3 elements
        // and 4 values, so the values take 4 bounds plus 1 byte for the range, and a text list
        // adds 2 * (3 + 1) = 8 bytes of count and length words.
        const uint32_t elements = list.singles() + list.ranges();
        const uint32_t values = list.singles() + 2 * list.ranges();
        const uint32_t valueBytes = values * formattedBound(source.type) + list.ranges();
        if (toTextList) {
            *size = 2 * (elements + 1) + valueBytes;
        } else {
            char separator[ZKI_LIST_DISPLAY_DELIM_SIZE];
            // Separators stand only between elements. The empty list is handled apart because
            // elements - 1 would wrap around in unsigned arithmetic.
            const uint32_t separatorLength = GetListDispDelim(conversion.format, separator);
            *size = elements == 0 ? 0 : (elements - 1) * separatorLength + valueBytes;
        }
        return true;
    }
    // Each entry is counted as a range, the larger outcome, of two 8-byte values; the 4 bytes are
    // the two count words. Three entries give 16 * 3 + 4 = 52.
    if (isRangeList(targetType) && source.type == ZKTYPE_TEXT_LIST) {
        *size = 16 * static_cast<uint32_t>(ZKILoadWord(source.data)) + 4;
        return true;
    }
    // No quick bound exists for this pair, and *size is left as it was; ZKISizeOf then counts
    // exactly.
    return false;
}

uint32_t ZKISizeOf(const ZKICONVERSION &conversion, const ZKISOURCE &source, uint16_t targetType,
                   uint16_t *singles, uint32_t *size) {
    *size = 0;
    if (singles != nullptr) *singles = 0;
    if (fixed_length[targetType] != 0) {
        *size = min_length[targetType];
        return ZKSUCCESS;
    }
    // One value becomes a list with a single element: 4 bytes of counts and 8 bytes of value.
    if (fixed_length[source.type] != 0 && isRangeList(targetType)) {
        *size = 12;
        return ZKSUCCESS;
    }
    if ((conversion.mode & CONVF_ESTIMATE) != 0 &&
        ZKIEstimateSize(conversion, source, targetType, size))
        return ZKSUCCESS;
    // The exact size comes from running the conversion itself on a copy marked as sizing, with an
    // output that has no buffer. Size and result therefore follow the same rules, and a source
    // that cannot be converted fails here with the same status; *size then stays 0.
    ZKICONVERSION counting = conversion;
    counting.sizing = true;
    ZKIOutput counter;
    const uint32_t status = ZKIConvertValue(counting, source, targetType, counter, singles);
    if (status == ZKSUCCESS) *size = counter.size();
    return status;
}

}  // extern "C"
