// Recognising UTF-8 handed to the library where KMBCS belongs.
//
// Every text a caller stores must be KMBCS. UTF-8 given as it is would be stored byte for byte,
// each byte of a multi-byte sequence read as a character of its own ("ü", C3 BC, becomes "Ã¼"),
// and read back garbled with no error anywhere. KMBCS and UTF-8 share ASCII; beyond it they tell
// each other apart reliably: ordinary KMBCS text with a letter beyond ASCII is almost never
// well-formed UTF-8 ("Grüße" is 47 72 FC DF 65, and FC is no UTF-8 byte at all; a letter of the
// upper half followed by an ASCII letter or a blank never is), and KMBCS characters of more
// than one byte start with 0x01-0x17, which UTF-8 text does not hold.
#pragma once

#include <cstdint>

extern "C" {

// True when the `length` bytes of `text` are UTF-8 rather than KMBCS: at least one byte at or
// above 0x80, every such byte part of a well-formed UTF-8 sequence (no overlong form, no
// surrogate, nothing above U+10FFFF), and no KMBCS lead byte (0x01-0x17 other than tab, LF and
// CR). A KMBCS text of characters U+0080-U+00FF that happens to spell UTF-8 ("Ã¼") reads as
// UTF-8 too; such text is what UTF-8 stored as it is looks like.
bool ZKITextIsUtf8NotKmbcs(const char *text, uint32_t length);

}  // extern "C"
