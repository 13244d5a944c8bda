// ZKTranslate: text between the machine's character set and KMBCS, through the platform.
#include "avzapi.h"
#include "vantra/vxlate.h"
#include "zksess/call_boundary.h"
#include "zksess/session.h"

namespace {

// The largest count that fits the 16-bit lengths OSTranslate takes and returns.
constexpr uint32_t kMaxBytes = 65535;

}  // namespace

extern "C" {

uint32_t ZKTranslate(uint32_t mode, uint32_t sourceLength, const char *source, uint32_t outputSize,
                     char *output, uint32_t *length) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKISessPoolGetCurrentSess(pgSessPool, &session);
        if (status != ZKSUCCESS) return status;
        // Cleared before the argument checks, so an error from an earlier call does not outlast
        // this one.
        session->lastError = 0;
        if (source == nullptr || output == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        if (length != nullptr) *length = 0;
        if (mode > VXLATE_KMBCS_TO_NATIVE) return ZKError(ZKFAIL_ILLEGAL_ENUM);
        if (sourceLength > kMaxBytes) return ZKError(ZKFAIL_OVERFLOW);
        if (sourceLength == 0) return ZKError(ZKFAIL_NO_ACTION);
        // An oversized output buffer is reduced, not refused, unlike an oversized source.
        if (outputSize > kMaxBytes) outputSize = kMaxBytes;
        if (outputSize == 0) return ZKError(ZKFAIL_OVERFLOW);
        // The checks above keep these casts from losing bits. A source of 65536 would otherwise
        // turn into 0.
        const uint16_t written =
            OSTranslate(static_cast<uint16_t>(mode), source, static_cast<uint16_t>(sourceLength),
                        output, static_cast<uint16_t>(outputSize));
        if (length != nullptr) *length = written;
        return ZKSUCCESS;
    });
}

}  // extern "C"
