// Error reporting inside the library (besides the exported ZKError and its kin).
#pragma once

#include <cstdint>

#include "zksess/session.h"

extern "C" {

// Reports ZKFAIL_INVALID_FORMULA with the text "Formula error near '<formula text>'": the part
// of the formula from the error position, cut so that the whole message stays within 255
// characters. `platformStatus` is the compiler's own status, which the message does not use.
uint32_t _VantraFormulaError(SESSION *session, uint32_t platformStatus, const char *text,
                             uint16_t errorLength);

// Reports `status` with `text` (at most 255 characters kept) in place of the status's own text,
// for a failure whose cause the caller needs named. A call that already failed keeps its first
// error.
uint32_t ZKIErrorWithText(SESSION *session, uint32_t status, const char *text);

}  // extern "C"
