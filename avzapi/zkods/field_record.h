// The fixed part of a stored field record, read in either of its two layouts.
#pragma once

#include <cstdint>

#include "vantra/vcdrecords.h"

extern "C" {

// The fixed part of a field record of either layout (`length` bytes, canonical; the older layout
// read with no keyword values) and the size of that part in *fixed. False for a record too short
// for its fixed part or for the lengths it gives.
bool ZKIFieldRecordRead(uint16_t signature, const unsigned char *record, uint32_t length,
                        VCDFIELD *field, uint32_t *fixed);

}  // extern "C"
