/*
 * Copies text into a bounded buffer; a text of exactly `maximum` bytes succeeds without a NUL, so
 * callers must then go by `length`.
 */
#include "format/output.h"

#include <cstring>

#include "vantra/vstatus.h"

namespace vantra {

VSTATUS writeText(std::string_view text, char *buffer, uint16_t maximum, uint16_t *length) {
    if (length) *length = 0;
    if (text.size() > maximum) {
        if (maximum > 0) buffer[0] = '\0';
        return VERR_BUFFER_SMALL;
    }
    std::memcpy(buffer, text.data(), text.size());
    if (text.size() < maximum) buffer[text.size()] = '\0';
    if (length) *length = static_cast<uint16_t>(text.size());
    return VNOERROR;
}

}  // namespace vantra
