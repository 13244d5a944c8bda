// _DataLength: the size of a conversion.
#include "avzapi.h"
#include "zkconv/engine/conversion.h"
#include "zkconv/engine/rich_text.h"

extern "C" {

// Answers from the tables where it can and otherwise leaves the counting to ZKISizeOf. *length and
// *singles are cleared first, so every failure reports zero.
uint32_t _DataLength(SESSION *session, uint16_t sourceType, uint32_t sourceLength,
                     const void *source, uint16_t targetType, uint32_t mode,
                     const ZKIVALUEFORMAT *format, uint16_t *singles, uint32_t *length) {
    *length = 0;
    if (singles != nullptr) *singles = 0;
    if (sourceType >= ZKI_TYPE_COUNT || targetType >= ZKI_TYPE_COUNT) return ZKFAIL_ILLEGAL_ENUM;
    if (convert_length[targetType][sourceType] == 0) return ZKFAIL_INVALID_CONVERT;
    if (format == nullptr) format = &session->format;
    const ZKICONVERSION conversion{session, format, mode, true};

    if (fixed_length[targetType] == 0 && sourceType == ZKTYPE_COMPOSITE) {
        // The text of a composite is measured by the composite engine; a failure there counts as
        // an empty text.
        uint32_t counted = 0;
        // With no output and a limit of 0 the composite engine only counts. Its status is not
        // passed on.
        if (_CompConvert(session, nullptr, sourceType, sourceLength, source, targetType, 0, nullptr,
                         &counted, nullptr, 0, format) == ZKSUCCESS)
            *length = counted;
        return ZKSUCCESS;
    }
    // A fixed size does not depend on the value, so a null source is accepted here and the null
    // check comes only afterwards; a composite source with a fixed-length target also ends here.
    if (fixed_length[targetType] != 0) {
        *length = min_length[targetType];
        return ZKSUCCESS;
    }
    if (source == nullptr) return ZKFAIL_NULL_PARAMETER;
    ZKISOURCE resolved{};
    const uint32_t status = ZKIResolveSource(sourceType, sourceLength, source, mode, &resolved);
    if (status != ZKSUCCESS) return status;
    // CONVF_ESTIMATE is still in the mode and decides there between the quick bound and the exact
    // count.
    return ZKISizeOf(conversion, resolved, targetType, singles, length);
}

}  // extern "C"
