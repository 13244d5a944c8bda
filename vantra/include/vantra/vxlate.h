/* Character-set translation between the host's native character set (UTF-8) and KMBCS, the
   platform's multi-byte character set in which every stored text is kept. The encoding is
   described byte by byte in docs/platform.md ("KMBCS"). In short:
     - 0x00, tab (0x09), LF (0x0A), CR (0x0D) and 0x18-0xFF are characters of their own
       (U+0000, U+0009, U+000A, U+000D, U+0018-U+00FF);
     - 0x01-0x0F other than tab, LF and CR start a two-byte character;
     - 0x10-0x17 start a three-byte character;
     - the following bytes of a character are always 0x80-0xFF, so no byte below 0x80 is ever a
       following byte: a text can be cut before any byte below 0x80 and searched byte by byte
       for ASCII characters.
   KMBCS holds U+0000-U+FFFF (without the surrogates), U+10000-U+1FFFF and U+E0000-U+E0EEB. */
#ifndef VANTRA_VXLATE_H
#define VANTRA_VXLATE_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Translation modes of OSTranslate. */
#define VXLATE_NATIVE_TO_KMBCS 0
#define VXLATE_KMBCS_TO_NATIVE 1

/* Translates `inLength` bytes at `in` (NULs included) into `out` and returns the number of bytes
   written. Never writes more than `outSize` bytes and never ends the output inside a character:
   translation stops before the first character that does not fit. When fewer than `outSize`
   bytes were written a NUL follows them (not counted); a full buffer is not terminated.
   Invalid UTF-8, invalid KMBCS sequences and characters KMBCS cannot hold become U+FFFD (the
   replacement character, itself a three-byte KMBCS character). An unknown mode or a NULL
   argument gives 0 and writes nothing. */
VANTRA_API uint16_t OSTranslate(uint16_t mode, const char *in, uint16_t inLength, char *out,
                                uint16_t outSize);

VANTRA_EXTERN_C_END

#endif
