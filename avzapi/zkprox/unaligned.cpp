// Single values at any alignment, and the header of a canonical text list.
#include <cmath>
#include <cstring>

#include "zkprox/proxy.h"

namespace {

uint16_t readCanonicalWord(const unsigned char *at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// A double as a 64-bit integer truncated toward zero; NaN gives 0 and values beyond the range
// the nearest end, so that the conversion is always defined.
int64_t truncated(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

}  // namespace

extern "C" {

bool ZKI_TextListCanonToHost(void *list, std::size_t size) {
    if (list == nullptr || size < 2) return false;
    auto *bytes = static_cast<unsigned char *>(list);
    const uint16_t count = readCanonicalWord(bytes);
    if ((static_cast<std::size_t>(count) + 1) * 2 > size) return false;
    for (std::size_t word = 0; word <= count; ++word) {
        const uint16_t value = readCanonicalWord(bytes + word * 2);
        std::memcpy(bytes + word * 2, &value, sizeof value);
    }
    return true;
}

void _ZKI_AssignAs(void *destination, double value, uint32_t size) {
    if (destination == nullptr) return;
    // Each width keeps the low bits of the integer, as a cast to that width does.
    const auto whole = static_cast<uint64_t>(truncated(value));
    switch (size) {
        case 1: {
            const auto narrow = static_cast<uint8_t>(whole);
            std::memcpy(destination, &narrow, sizeof narrow);
            break;
        }
        case 2: {
            const auto narrow = static_cast<uint16_t>(whole);
            std::memcpy(destination, &narrow, sizeof narrow);
            break;
        }
        case 4: {
            const auto narrow = static_cast<uint32_t>(whole);
            std::memcpy(destination, &narrow, sizeof narrow);
            break;
        }
        case 8:
            std::memcpy(destination, &value, sizeof value);
            break;
        default:
            break;
    }
}

void *_ZKI_DerefPtrAs(const void *address, uint32_t size) {
    if (address == nullptr || size > ZKI_PROXY_SCRATCH_SIZE) return nullptr;
    PROXYCACHE *cache = ZKIProxyPoolGetCurrentCache();
    if (cache == nullptr) return nullptr;
    std::memcpy(cache->scratch, address, size);
    return cache->scratch;
}

}  // extern "C"
