// Special text codes in item values: a byte 0x7F opens a code that runs up to and including the
// next 0xFF. View titles, view columns and window-title formulas use them for entry numbers and
// counts, filled in for the view entry where the value is shown.
#pragma once

#include <cstdint>

#include "zksess/session.h"

// Room after the type word of a translated text.
inline constexpr uint16_t ZKI_TRANSLATE_ROOM = 1022;

extern "C" {

// 1 when the value (type word first, `length` bytes with it; the type word and a list's head
// canonical when `canonical`, else in host order) is a text or text list that holds a special
// code; else 0.
uint32_t _ItemTranslate(const void *value, uint32_t length, uint32_t canonical);

// The text of the value (type word first, canonical) with its special codes filled in for the
// current entry of the index (with a document: only when that entry is the document's), or
// dropped without an index whose view is open; the result is a text value (type word 0x0500,
// the text, a NUL) in the session's scratch area and *length (with the type word on entry)
// becomes its length with the type word. A text list gives its entries' bytes as they lie.
// Returns 0, or the platform's status when the entry cannot be read or expanded (the result is
// then an empty text), or ZKFAIL_PROGRAM when no entry is there.
uint32_t _TranslateItem(SESSION *session, INDEX *index, DOCUMENT *document, const void *value,
                        uint16_t *length);
// The same for a value whose type word and list head are in host order when `canonical` is 0.
uint32_t ZKITranslateItemAs(SESSION *session, INDEX *index, DOCUMENT *document, const void *value,
                            uint16_t *length, uint32_t canonical);

}  // extern "C"
