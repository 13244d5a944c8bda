// The rule a field's name follows, checked before a field record is built.
#pragma once

#include <cstdint>

extern "C" {

// 1 when the text is a valid field name, else 0: at most 64 bytes, beginning with a letter,
// '$', '_', '.' or the lead byte of a multi-byte character, with no white space (nor NUL) among
// its first `length` bytes. The first byte is tested whatever the length, so an empty text is
// invalid and a length of 0 tests the first byte alone.
uint32_t ZKIFieldValidateName(const char *name, uint32_t length);

}  // extern "C"
