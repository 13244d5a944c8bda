// Appending a converted value to a document as an item.
#pragma once

#include <cstdint>

#include "zkconv/engine/engine.h"

extern "C" {

// Stores `length` bytes of a value of `type` as the item `itemName` of the target's note:
//   - a list holding at most one value is stored as a plain value (one text-list entry as a text,
//     one single number or date-time as a number or date-time, an empty list as an empty text);
//   - the item is a summary item unless it is larger than the target's summary limit or is a
//     formula, and takes the item flags of `format` too; when one of bits 0 to 19 of the mode is
//     set, ZKITEMF_OVERRIDE_FLAGS makes bits 0 to 15 of the mode the flags, or else
//     ZKITEMF_OVERRIDE_SUMMARY sets the summary flag as ZKITEMF_SUMMARY in the mode says;
//   - with CONVF_REPLACE the note's items of that name that were there before are deleted once
//     the new item is in, and left as they were when it could not be appended.
// Returns 0 or a status: a platform failure masked to its error number.
uint32_t ZKIWriteItem(SESSION *session, const ZKIITEMTARGET &target, const char *itemName,
                      uint32_t mode, const ZKIVALUEFORMAT &format, uint16_t type,
                      const unsigned char *data, uint32_t length);

}  // extern "C"
