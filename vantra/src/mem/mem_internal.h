// Internal views of the memory handle table for other units of the platform layer.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"

namespace vantra {

// A number that names one allocation for the whole life of the process: it differs from every
// earlier block's, even when the handle number is reused. 0 for a freed or unknown handle.
uint64_t memSerial(VHANDLE handle);

// The memory type given to OSMemAlloc; 0 for a freed or unknown handle.
uint16_t memType(VHANDLE handle);

// OSMemAlloc that also gives the new block's address, for blocks the caller never reallocates (an
// address taken through OSLockObject would be the same): one pass through the table, not three.
VSTATUS memAllocAt(uint16_t type, uint32_t size, VHANDLE &handle, unsigned char *&address);

}  // namespace vantra
