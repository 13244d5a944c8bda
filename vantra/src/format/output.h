// Copying a formatted text into a caller's bounded buffer.
#pragma once

#include <cstdint>
#include <string_view>

#include "vantra/vtypes.h"

namespace vantra {

// Writes the text and, when it is shorter than `maximum`, a NUL; never more than `maximum`
// bytes. A text longer than `maximum` gives VERR_BUFFER_SMALL with an empty result.
VSTATUS writeText(std::string_view text, char *buffer, uint16_t maximum, uint16_t *length);

}  // namespace vantra
