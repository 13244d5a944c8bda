// Bounded string copies of the system layer.
#pragma once

#include <cstdint>

extern "C" {

// Copies the first min(strlen(source), n) bytes of `source` and a NUL into `destination`,
// which holds n + 1 bytes (n below 65536); returns the destination. The source is read no
// further than n bytes, so it need not be terminated within them.
char *ZKIstrnncpy(char *destination, const char *source, uint32_t n);

}  // extern "C"
