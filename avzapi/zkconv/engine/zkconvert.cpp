// ZKConvertGetLength and ZKConvert: the engine's public face.
#include "avzapi.h"
#include "zkconv/engine/engine.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zktext/kmbcs_split.h"

namespace {

// A text source is first cut so that it does not end inside a multi-byte character; both calls
// do so, so that the size one reports is the size the other writes. False when nothing is left.
bool reviseTextSource(uint16_t sourceType, const void *source, uint32_t *sourceLength) {
    if (sourceType != ZKTYPE_TEXT || *sourceLength == 0) return true;
    // Without the terminating flag the text is only read.
    ReviseSplitCharacter(sourceLength, static_cast<char *>(const_cast<void *>(source)), 0);
    return *sourceLength != 0;
}

}  // namespace

extern "C" {

uint32_t ZKConvertGetLength(uint32_t sourceType, uint32_t sourceLength, const void *source,
                            uint32_t targetType) {
    return ZKIValueBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (ZKIEnterCall(&session) != ZKSUCCESS) return 0;
        if (source == nullptr) {
            ZKError(ZKFAIL_NULL_PARAMETER);
            return 0;
        }
        const auto fromType = static_cast<uint16_t>(sourceType);
        if (!reviseTextSource(fromType, source, &sourceLength)) {
            ZKError(ZKFAIL_DATA_UNAVAIL);
            return 0;
        }
        uint32_t length = 0;
        const uint32_t status =
            _DataLength(session, fromType, sourceLength, source, static_cast<uint16_t>(targetType),
                        ZKI_CONVERT_MODE, nullptr, nullptr, &length);
        if (status != ZKSUCCESS) {
            ZKError(status);
            return 0;
        }
        return length;
    });
}

ZKSTATUS ZKConvert(uint32_t sourceType, uint32_t sourceLength, const void *source,
                   uint32_t targetType, uint32_t limit, void *output, uint32_t *length) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t entered = ZKIEnterCall(&session);
        if (entered != ZKSUCCESS) return entered;
        if (length != nullptr) *length = 0;
        if (source == nullptr || output == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        const auto fromType = static_cast<uint16_t>(sourceType);
        const auto toType = static_cast<uint16_t>(targetType);
        if (!reviseTextSource(fromType, source, &sourceLength)) return ZKError(ZKFAIL_DATA_UNAVAIL);

        uint32_t converted = 0;
        const uint32_t status =
            _DataConvert(session, nullptr, fromType, sourceLength, source, ZKI_CONVERT_MODE,
                         nullptr, nullptr, toType, limit, output, &converted);
        if (status != ZKSUCCESS) return ZKError(status);
        // A text cut at the limit must not end inside a multi-byte character either.
        if (toType == ZKTYPE_TEXT && limit >= 1)
            ReviseSplitCharacter(&converted, static_cast<char *>(output), 1);
        if (length != nullptr) *length = converted;
        return ZKSUCCESS;
    });
}

}  // extern "C"
