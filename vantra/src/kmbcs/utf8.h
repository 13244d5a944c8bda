// UTF-8, the host's native character set, one character at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantra {

// Decodes the character at the start of `text` (not empty). Returns the bytes consumed (at least
// 1) and sets `cp`. Ill-formed input (overlong forms, surrogates, values above U+10FFFF, stray or
// missing continuation bytes) gives U+FFFD once per maximal ill-formed part, so translation
// always moves forward and never swallows a following valid character.
std::size_t utf8Decode(std::string_view text, char32_t &cp);

// Encodes a code point (not a surrogate, at most U+10FFFF) into `out`; returns its length 1-4.
int utf8Encode(char32_t cp, unsigned char out[4]);

}  // namespace vantra
