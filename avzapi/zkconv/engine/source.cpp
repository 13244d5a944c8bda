// Measuring a source before it is converted. Lists and formulas carry their own sizes; where the
// caller also gives a length (item values read from a note always have one), the layout must fit
// in it, so that a damaged value is refused instead of read beyond its end.
#include <cstring>

#include "avzapi.h"
#include "zkconv/engine/conversion.h"
#include "zksupp/lists/listlayout.h"

namespace {

uint32_t resolveTextList(const unsigned char *data, uint32_t given, uint32_t *size) {
    if (given != 0 && given < 2) return ZKFAIL_BAD_FORMAT;
    const uint32_t count = ZKILoadWord(data);
    uint64_t total = 2 + 2ull * count;
    if (given != 0 && total > given) return ZKFAIL_BAD_FORMAT;
    for (uint32_t i = 0; i < count; ++i) total += ZKILoadWord(data + 2 + 2 * i);
    if (given != 0 && total > given) return ZKFAIL_BAD_FORMAT;
    *size = static_cast<uint32_t>(total);
    return ZKSUCCESS;
}

uint32_t resolveRangeList(const unsigned char *data, uint32_t given, uint32_t *size) {
    if (given != 0 && given < 4) return ZKFAIL_BAD_FORMAT;
    const ZKIRangeListView list{data};
    if (given != 0 && list.size() > given) return ZKFAIL_BAD_FORMAT;
    *size = list.size();
    return ZKSUCCESS;
}

uint32_t resolveFormula(const unsigned char *data, uint32_t given, uint32_t *size) {
    if (given != 0 && given < 2) return ZKFAIL_BAD_FORMAT;
    // The first word is the formula's size, least significant byte first on every host.
    const uint32_t own = static_cast<uint32_t>(data[0] | (data[1] << 8));
    if (own < 2 || (given != 0 && own > given)) return ZKFAIL_BAD_FORMAT;
    *size = own;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t ZKIResolveSource(uint16_t type, uint32_t length, const void *value, uint32_t mode,
                          ZKISOURCE *source) {
    const auto *data = static_cast<const unsigned char *>(value);
    source->type = type;
    source->data = data;
    source->length = length;
    switch (type) {
        case ZKTYPE_NUMBER:
        case ZKTYPE_DATETIME:
            source->length = 8;
            return ZKSUCCESS;
        case ZKTYPE_TEXT:
            if (length == 0 && (mode & CONVF_NUL_TERMINATED) != 0)
                source->length =
                    static_cast<uint32_t>(std::strlen(static_cast<const char *>(value)));
            return ZKSUCCESS;
        case ZKTYPE_TEXT_LIST:
            return resolveTextList(data, length, &source->length);
        case ZKTYPE_NUMBER_LIST:
        case ZKTYPE_DATETIME_LIST:
            return resolveRangeList(data, length, &source->length);
        case ZKTYPE_FORMULA:
            return resolveFormula(data, length, &source->length);
        default:
            return ZKFAIL_INVALID_CONVERT;
    }
}

const char *ZKITextListEntry(const ZKISOURCE &source, uint32_t index, uint32_t *length) {
    const ZKITextListView list{source.data};
    *length = list.length(index);
    return list.text(index);
}

}  // extern "C"
