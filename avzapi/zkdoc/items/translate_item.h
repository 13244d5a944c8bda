// Special text codes in item values: a byte 0x7F opens a code that runs up to and including the
// next 0xFF. View titles and window-title formulas use them for entry numbers and counts.
#pragma once

#include <cstdint>

#include "zksess/session.h"

// Room after the type word of a translated text.
inline constexpr uint16_t ZKI_TRANSLATE_ROOM = 1022;

extern "C" {

// 1 when the value (type word first, `length` bytes with it; the type word canonical when
// `canonical`) is a text or text list that holds a special code; else 0.
uint32_t _ItemTranslate(const void *value, uint32_t length, uint32_t canonical);

// The text of the value (type word first) with its special codes dropped (no index gives them
// values), as a text value (type word 0x0500, the text, a NUL) in the session's scratch area;
// *length (with the type word on entry) becomes the result's length with its type word. A text
// list gives its entries' bytes as they lie. Returns 0.
uint32_t _TranslateItem(SESSION *session, const void *value, uint16_t *length);

}  // extern "C"
