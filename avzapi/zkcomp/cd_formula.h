// Formulas inside records: compiled on encoding, turned back into text on decoding.
#pragma once

#include <cstdint>

#include "zkods/cd_bytes.h"
#include "zksess/session.h"

// Compiles the text and appends the compiled formula to the record; *size receives its size. A
// text that does not compile is reported (ZKFAIL_INVALID_FORMULA with the formula's text from
// the error on).
uint32_t ZKICDCompileFormula(SESSION *session, const char *text, uint32_t length,
                             zkcomp::RecordBytes &record, uint32_t *size);

// The text of the compiled formula at `compiled`, of which `available` bytes belong to the
// record, in new heap memory (free it) with a NUL after *length bytes. ZKFAIL_BAD_FORMAT when
// the formula does not fit or cannot be read.
uint32_t ZKICDDecompileFormula(const unsigned char *compiled, uint32_t available, char **text,
                               uint32_t *length);
