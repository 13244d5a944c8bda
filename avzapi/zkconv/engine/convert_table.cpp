// Which value types convert into which, and how the size of each pair is found.
#include "zkconv/engine/engine.h"

namespace {

constexpr uint16_t S = ZKI_CONVERT_SOURCE_SIZE;
constexpr uint16_t C = ZKI_CONVERT_COMPUTED;
constexpr uint16_t R = ZKI_CONVERT_COMPOSITE;

}  // namespace

extern "C" {

// Rows are targets, columns sources: none, number, text, date-time, text list, number list,
// date-time list, composite, formula.
const uint16_t convert_length[ZKI_TYPE_COUNT][ZKI_TYPE_COUNT] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},    // none
    {0, 8, 8, 0, 8, 8, 0, 0, 0},    // number
    {0, 39, S, 79, C, C, C, R, C},  // text
    {0, 0, 8, 8, 8, 0, 8, 0, 0},    // date-time
    {0, 41, C, 81, S, C, C, 0, 0},  // text list
    {0, 12, C, 0, C, S, 0, 0, 0},   // number list
    {0, 0, C, 12, C, 0, S, 0, 0},   // date-time list
    {0, 0, R, 0, 0, 0, 0, 4, 0},    // composite
    {0, 0, C, 0, 0, 0, 0, 0, S},    // formula
};

}  // extern "C"
