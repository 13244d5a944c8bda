// Property values cross the interface through the caller's untyped pointer, at any alignment.
#pragma once

#include <cstdint>
#include <cstring>

inline void ZKIPutNumber(void *value, uint32_t number) {
    std::memcpy(value, &number, sizeof number);
}

inline uint32_t ZKIGetNumber(const void *value) {
    uint32_t number = 0;
    std::memcpy(&number, value, sizeof number);
    return number;
}
