// Number and date-time targets: one 8-byte value.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "avzapi.h"
#include "zkconv/engine/conversion.h"
#include "zkconv/parse/parse.h"
#include "zksupp/lists/listlayout.h"

namespace {

// A text is read from at most its first 80 bytes.
constexpr uint32_t kParsedTextMax = 80;

uint32_t numberFromText(const char *text, uint32_t length, unsigned char *value) {
    char work[kParsedTextMax + 1];
    const uint32_t used = length < kParsedTextMax ? length : kParsedTextMax;
    std::memcpy(work, text, used);
    work[used] = '\0';
    // Only a range error of this very call counts; what strtod does not take is ignored, so a
    // text that does not begin with a number gives 0.
    errno = 0;
    const double number = std::strtod(work, nullptr);
    if (errno == ERANGE) return ZKFAIL_OVERFLOW;
    std::memcpy(value, &number, sizeof number);
    return ZKSUCCESS;
}

uint32_t datetimeFromText(const ZKICONVERSION &conversion, const char *text, uint32_t length,
                          unsigned char *value) {
    char work[kParsedTextMax + 1];
    const uint32_t used = length < kParsedTextMax ? length : kParsedTextMax;
    std::memcpy(work, text, used);
    work[used] = '\0';
    unsigned char stamp[8];
    if (String2Date(work, conversion.session, stamp, nullptr) != ZKSUCCESS)
        return ZKFAIL_BAD_FORMAT;
    std::memcpy(value, stamp, sizeof stamp);
    return ZKSUCCESS;
}

uint32_t fromText(const ZKICONVERSION &conversion, const char *text, uint32_t length,
                  uint16_t targetType, unsigned char *value) {
    return targetType == ZKTYPE_NUMBER ? numberFromText(text, length, value)
                                       : datetimeFromText(conversion, text, length, value);
}

}  // namespace

extern "C" {

uint32_t ZKIToNumberOrDatetime(const ZKICONVERSION &conversion, const ZKISOURCE &source,
                               uint16_t targetType, ZKIOutput &output) {
    unsigned char value[8];
    switch (source.type) {
        case ZKTYPE_NUMBER:
        case ZKTYPE_DATETIME:
            std::memcpy(value, source.data, sizeof value);
            break;
        case ZKTYPE_TEXT: {
            const uint32_t status =
                fromText(conversion, reinterpret_cast<const char *>(source.data), source.length,
                         targetType, value);
            if (status != ZKSUCCESS) return status;
            break;
        }
        case ZKTYPE_TEXT_LIST: {
            if (ZKILoadWord(source.data) == 0) return ZKFAIL_BAD_FORMAT;
            uint32_t length = 0;
            const char *entry = ZKITextListEntry(source, 0, &length);
            const uint32_t status = fromText(conversion, entry, length, targetType, value);
            if (status != ZKSUCCESS) return status;
            break;
        }
        case ZKTYPE_NUMBER_LIST:
        case ZKTYPE_DATETIME_LIST: {
            // The first single value, or the low value of the first pair.
            const ZKIRangeListView list{source.data};
            if (list.singles() == 0 && list.ranges() == 0) return ZKFAIL_BAD_FORMAT;
            std::memcpy(value, source.data + 4, sizeof value);
            break;
        }
        default:
            return ZKFAIL_INVALID_CONVERT;
    }
    output.place(0, value, sizeof value);
    return ZKSUCCESS;
}

}  // extern "C"
