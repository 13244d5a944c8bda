// Where the conversion engine hands over to rich text: every conversion whose source or target is
// a composite goes to _CompConvert, which the composite unit (above the engine) defines.
#pragma once

#include <cstdint>

#include "zksess/session.h"

extern "C" {

// Converts between text (ZKTYPE_TEXT) and rich text (ZKTYPE_COMPOSITE), or writes a composite
// back into its document. The arguments are the conversion engine's own: the document (or null),
// the source's type, length and value (a composite source is the address of a composite handle),
// the target type, the output limit, the output (the caller's buffer, or with CONVF_ALLOCATE the
// address that receives an allocated block), the returned length (or null), the item name (or
// null), the engine's mode word and a packed format (or null) whose item flags apply to a write.
// Returns 0 or a status that has already been reported through ZKError.
uint32_t _CompConvert(SESSION *session, DOCUMENT *document, uint16_t sourceType,
                      uint32_t sourceLength, const void *source, uint16_t targetType,
                      uint32_t limit, void *output, uint32_t *length, const char *itemName,
                      uint32_t mode, const ZKIVALUEFORMAT *format);

}  // extern "C"
