// The position rule every listing call shares (ZKLIST_ modes), the text-list cursor over a
// private copy of a platform list, and the copy of a collection position.
//
// These routines return their status to the listing call, which reports it.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"
#include "zksess/tlcursor.h"

extern "C" {

// Moves a 1-based position (0 = no current entry) over `count` entries by a ZKLIST_ mode:
// first (1, 2) and last (3) need an entry (ZKFAIL_END_OF_DATA), next (4) from 0 gives the first
// and fails at or past the count, previous (5) fails below 2, current (6) fails at 0
// (ZKFAIL_DATA_UNAVAIL); another mode gives ZKFAIL_ILLEGAL_ENUM. A failure leaves the position.
uint32_t ListIterate(uint32_t mode, uint32_t *position, uint32_t count);

// Takes a platform text list into the cursor: a private copy is made and the platform's memory
// freed; the cursor stands before the first entry. A copy the cursor held is freed first.
// Returns the entry count; 0 (and an empty cursor) when the list cannot be read or copied.
uint16_t TextListCopy(VHANDLE list, TEXTLISTCURSOR *cursor);

// Frees the cursor's copy and empties it.
void TextListRelease(TEXTLISTCURSOR *cursor);

// Reads one text of a list whose elements are `stride` texts each: the mode moves to an element
// (by whole elements), then its first text is copied, at most `bufferSize` bytes and a NUL, into
// `buffer` (null or size 0: nothing is copied; the buffer holds bufferSize + 1 bytes). A text
// that is cut never ends inside a multi-byte character. The element's further texts follow by
// calls with ZKLIST_NEXT and stride 1. Failures as ListIterate.
uint32_t TextListIterate(TEXTLISTCURSOR *cursor, uint32_t mode, uint16_t stride, char *buffer,
                         uint16_t bufferSize);

// The platform's collection position: u16 level, u8 minimum and maximum level, 32 x u32
// tumblers (132 bytes).
inline constexpr uint32_t ZKI_COLLPOS_SIZE = 132;
inline constexpr uint32_t ZKI_COLLPOS_TUMBLERS = 32;

// Copies a collection position (any alignment): its level word and level bytes, and the
// level + 1 leading tumblers (all 32 for a level past the last tumbler, such as the level that
// marks a view's last entry).
void ZKICollposCopy(void *destination, const void *source);

}  // extern "C"
