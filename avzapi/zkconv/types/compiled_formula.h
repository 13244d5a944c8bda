// Compiled formulas read from notes. A compiled formula sizes itself by its first word, and the
// platform's calls that take one (turning it into text, computing it) take a bare pointer and
// trust that word. A note may come from anyone, so the library hands the platform only formulas
// whose own size lies within the bytes they came in: every reader of a design note copies its
// formulas through ZKIFormulaCopy, and bytes handed on without a copy pass ZKIFormulaFits first.
#pragma once

#include <cstdint>

extern "C" {

// True when the compiled formula at `bytes` lies within `available` bytes: at least its size
// word, and a size of 2 or more that does not pass the end.
bool ZKIFormulaFits(const void *bytes, uint32_t available);

// A malloc'd copy of the compiled formula held in `available` bytes, exactly its own size, into
// *copy (the caller frees it) and that size into *length (may be null). ZKFAIL_BAD_FORMAT for a
// formula that does not fit its bytes, ZKFAIL_OUT_OF_MEMORY; *copy is null after a failure.
uint32_t ZKIFormulaCopy(const void *bytes, uint32_t available, void **copy, uint32_t *length);

}  // extern "C"
