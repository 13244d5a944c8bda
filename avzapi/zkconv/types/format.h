// Display formats: the public ZKFORMAT and the packed form (ZKIVALUEFORMAT, 12 bytes) that the
// session, field specs and column specs keep and the conversion engine reads:
//   bytes 0-3   the platform's number format {digits, format, display flags & 7, 0}
//   bytes 4-7   the platform's time format {date, time, zone, structure}
//   bytes 8-9   list-separator word: display separator code in bits 12-15, accepted
//               separators (ZKSEPALLOWF_) in bits 0-11
//   bytes 10-11 item flags added when a value is written as an item (0 in the session)
#pragma once

#include <cstdint>

#include "avzapi.h"
#include "vantra/vformat.h"
#include "zksess/session.h"

static_assert(sizeof(ZKIVALUEFORMAT) == 12, "the packed format is 12 bytes");

// GetListDispDelim needs this much room; GetListAllowDelim this much.
inline constexpr uint32_t ZKI_LIST_DISPLAY_DELIM_SIZE = 3;
inline constexpr uint32_t ZKI_LIST_ALLOW_DELIM_SIZE = 6;

extern "C" {

// Fills `format` from the parts of a packed format that are given (each may be null); the
// fields of a missing part are 0.
void GetFormat(ZKFORMAT *format, const VNUMFMT *number, const VTIMEFMT *time,
               const uint16_t *listSeparators);

// Packs `format` into the parts that are given (each may be null). Every given part is checked
// before anything is stored: a code out of range gives ZKFAIL_ILLEGAL_ENUM and stores nothing.
uint32_t PutFormat(const ZKFORMAT *format, VNUMFMT *number, VTIMEFMT *time,
                   uint16_t *listSeparators);

// Writes the text placed between list entries (1 or 2 characters and a NUL; comma-space for
// a null format or an unknown code) and returns its length.
uint16_t GetListDispDelim(const ZKIVALUEFORMAT *format, char *text);

// Writes the characters accepted as list separators, NUL-terminated, and returns their count:
// space, comma, semicolon, LF and a second LF for a blank line, in that order, as the format
// allows them; semicolon, comma, LF for a null format or one that allows none.
uint16_t GetListAllowDelim(const ZKIVALUEFORMAT *format, char *text);

}  // extern "C"
