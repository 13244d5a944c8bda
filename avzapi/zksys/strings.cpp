/*
 * Copies text up to a length limit with memcpy, so source and destination must not overlap.
 */
#include "zksys/strings.h"

#include <cstring>

extern "C" {

char *ZKIstrnncpy(char *destination, const char *source, uint32_t n) {
    const std::size_t length = strnlen(source, n);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
    return destination;
}

}  // extern "C"
