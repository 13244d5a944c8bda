/*
 * Converting values between the nine value types (ZKTYPE_) under the session's format
 * (ZKSetFormat): numbers and date-times become text as the platform formats them, lists are joined
 * with the format's list separator and text is split at its accepted separators, text is read as
 * numbers, date-times and their lists, and formulas are compiled and turned back into text. A
 * composite source or target is a composite handle.
 *
 * Which pairs convert: number from number, text, text list, number list; text from every type but
 * none; date-time from text, date-time, text list, date-time list; text list from number, text,
 * date-time and the three lists; number list from number, text, text list, number list; date-time
 * list from text, date-time, text list, date-time list; composite from text and composite;
 * formula from text and formula. Other pairs give ZKFAIL_INVALID_CONVERT, types above 8
 * ZKFAIL_ILLEGAL_ENUM (only the low 16 bits of a type are used).
 *
 * A text source of length 0 is read up to its NUL. Plain C.
 */
#ifndef ZKCONVERT_H
#define ZKCONVERT_H

#include <stdint.h>

#include "zkbase.h" /* ZKSTATUS, ZKAPI_EXPORT */

#ifdef __cplusplus
extern "C" {
#endif

/* The size in bytes that ZKConvert gives for the same source into an unlimited buffer (a text
 * without its NUL); 0 after a failure, whose status ZKErrorFetch gives. */
ZKAPI_EXPORT uint32_t ZKConvertGetLength(uint32_t sourceType, uint32_t sourceLength,
                                         const void *source, uint32_t targetType);

/* Converts the source into `output`, which has room for `limit` bytes (0: the caller guarantees
 * room). A text result is followed by a NUL that the limit does not count, so the buffer holds
 * limit + 1 bytes; a text-list result has no terminator. A result larger than the limit gives
 * ZKFAIL_OVERFLOW and writes nothing, unless the target is text and the session's truncate-text
 * property is on: the text is then cut at the limit. A text never ends inside a multi-byte
 * character. *length (may be null) receives the size written (without the NUL). */
ZKAPI_EXPORT ZKSTATUS ZKConvert(uint32_t sourceType, uint32_t sourceLength, const void *source,
                                uint32_t targetType, uint32_t limit, void *output,
                                uint32_t *length);

#ifdef __cplusplus
}
#endif

#endif
