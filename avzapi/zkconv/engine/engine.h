// The conversion engine: how many bytes a conversion between two value types makes
// (_DataLength), the conversion itself (_DataConvert), and writing a converted value into a
// document as an item (_DataConvert with CONVF_WRITE_ITEM).
//
// Numbers and date-times become text through the platform's formatters under a packed format;
// lists are joined with the format's display separator and split at its accepted separators; text
// is parsed by the routines of zkconv/parse; formulas are compiled and turned back into text by
// the platform; every conversion from or to rich text goes to the composite engine.
//
// Nothing here reports through ZKError except the platform failures of the two formatters (and
// the formula compiler's message); the calling API function reports the status it is given.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"
#include "zkconv/types/valuetypes.h"
#include "zksess/session.h"

// ---- The engine's mode word ----

// Bits 0 to 15: the item flags of an item write (ZKITEMF_SIGN ... ZKITEMF_READERS), with
// ZKITEMF_OVERRIDE_SUMMARY (0x10000) and ZKITEMF_OVERRIDE_FLAGS (0x20000) above them. An item
// write looks at the caller's flags only when one of bits 0 to 19 is set.
inline constexpr uint32_t CONVF_ITEM_FLAGS = 0x0000FFFFu;
inline constexpr uint32_t CONVF_CALLER_FLAG_BITS = 0x000FFFFFu;
// Append the result to a document as an item instead of handing it to the caller.
inline constexpr uint32_t CONVF_WRITE_ITEM = 0x01000000u;
// Put the result in a newly allocated buffer (released with free) and give its address.
inline constexpr uint32_t CONVF_ALLOCATE = 0x02000000u;
// A text source whose length is given as 0 is NUL-terminated and is measured.
inline constexpr uint32_t CONVF_NUL_TERMINATED = 0x04000000u;
// The source is stored item data: a text's NUL bytes are line breaks and become the session's
// newline delimiter (not for NUL-terminated sources).
inline constexpr uint32_t CONVF_FETCH = 0x08000000u;
// An item write replaces the document's items of that name.
inline constexpr uint32_t CONVF_REPLACE = 0x10000000u;
// (_DataLength only) a quick upper bound instead of the exact size.
inline constexpr uint32_t CONVF_ESTIMATE = 0x20000000u;

// The modes of the public conversion calls.
inline constexpr uint32_t ZKI_CONVERT_MODE = CONVF_FETCH | CONVF_NUL_TERMINATED;

// Item writes whose result is at most this large are built in the session's scratch buffer.
inline constexpr uint32_t ZKI_SCRATCH_RESULT_MAX = 1024;

// Where an item write goes: the document's platform note and the summary limit of its database.
// The document record itself is only handed on to the composite engine.
struct ZKIITEMTARGET {
    DOCUMENT *document;
    VHANDLE note;
    uint32_t summaryLimit;
};

// convert_length value meaning "the size of the source", "computed by _DataLength" and "computed
// by the composite engine"; other non-zero entries are bounds in bytes.
inline constexpr uint16_t ZKI_CONVERT_SOURCE_SIZE = 65535;
inline constexpr uint16_t ZKI_CONVERT_COMPUTED = 65534;
inline constexpr uint16_t ZKI_CONVERT_COMPOSITE = 65533;

extern "C" {

// [target][source]: 0 where the engine refuses the pair; otherwise the pair's size rule.
extern const uint16_t convert_length[ZKI_TYPE_COUNT][ZKI_TYPE_COUNT];

// The size of converting the source to the target type under `mode` (CONVF_ bits) and `format`
// (null: the session's), without the NUL of a text; with CONVF_ESTIMATE a bound at least as large.
// *singles (may be null) receives the single values of a number-list or date-time-list result.
// Returns 0, ZKFAIL_ILLEGAL_ENUM for a type above 8, ZKFAIL_INVALID_CONVERT for a refused pair,
// or the failure that the conversion itself would meet.
uint32_t _DataLength(SESSION *session, uint16_t sourceType, uint32_t sourceLength,
                     const void *source, uint16_t targetType, uint32_t mode,
                     const ZKIVALUEFORMAT *format, uint16_t *singles, uint32_t *length);

// Converts the source to the target type. `limit` is the room of `output` in bytes (0: the
// caller guarantees room); a text is followed by a NUL that the limit does not count. With
// CONVF_ALLOCATE `output` is the address of a pointer that receives a new buffer (free it);
// with CONVF_WRITE_ITEM the result is appended to target->note as the item `itemName` and
// output, limit and length are not used. *length (may be null) receives the result's size.
uint32_t _DataConvert(SESSION *session, const ZKIITEMTARGET *target, uint16_t sourceType,
                      uint32_t sourceLength, const void *source, uint32_t mode,
                      const char *itemName, const ZKIVALUEFORMAT *format, uint16_t targetType,
                      uint32_t limit, void *output, uint32_t *length);

}  // extern "C"
