// ZKGetEnvironmentString and ZKSetEnvironmentString: variables of the platform's settings file.
#include <cstring>

#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zktext/kmbcs_split.h"

namespace {

// Values hold at most this many characters.
constexpr uint32_t kValueMax = ZKMAXLEN_ENVIRONMENT - 1;
// Reading at most two characters only tells whether a variable exists.
constexpr uint16_t kExistenceProbe = 2;

}  // namespace

extern "C" {

uint32_t ZKGetEnvironmentString(const char *name, uint32_t maximum, char *buffer) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (name == nullptr || name[0] == '\0' || buffer == nullptr)
            return ZKError(ZKFAIL_NULL_PARAMETER);
        buffer[0] = '\0';
        if (maximum == 0 || maximum > kValueMax) maximum = kValueMax;
        // One character more than asked shows whether the value was cut.
        char value[ZKMAXLEN_ENVIRONMENT + 1] = {};
        if (!OSGetEnvironmentString(name, value, static_cast<uint16_t>(maximum + 1)))
            return ZKError(ZKFAIL_NOT_FOUND);
        uint32_t length = static_cast<uint32_t>(strnlen(value, maximum + 1));
        if (length > maximum) {
            length = maximum;
            ReviseSplitCharacter(&length, value, 0);
        }
        std::memcpy(buffer, value, length);
        buffer[length] = '\0';
        return ZKSUCCESS;
    });
}

uint32_t ZKSetEnvironmentString(const char *name, const char *value, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (name == nullptr || name[0] == '\0' || value == nullptr)
            return ZKError(ZKFAIL_NULL_PARAMETER);
        if (strnlen(value, kValueMax + 1) > kValueMax) return ZKError(ZKFAIL_OVERFLOW);
        if (flags != ZKSETENVF_CREATE &&
            !OSGetEnvironmentString(name, session->scratch, kExistenceProbe))
            return ZKError(ZKFAIL_NOT_FOUND);
        const VSTATUS written = OSSetEnvironmentVariable(name, value);
        if (written == VNOERROR) return ZKSUCCESS;
        // A name or value that could create or alter another variable is bad input.
        if (VERR(written) == VERR_BAD_SETTING) return ZKError(ZKFAIL_BAD_FORMAT);
        return ZKError(VERR(written));
    });
}

}  // extern "C"
