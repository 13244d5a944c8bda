// Reading numbers and date-times out of text, and writing the values of number and date-time
// lists as text, under a session's international settings and packed format.
//
// The parser reads of the session its international block (the date order flags, the date and
// time separators and the AM and PM texts, with their lengths) and, when no format is given, its
// packed format. It accepts numeric dates in the three date orders, English month names
// ("dec", "Dec.", "December"), and times with the AM and PM texts; it asks the platform only for
// the present time and to turn the parsed fields into a time stamp.
//
// Nothing here reports through ZKError; the caller reports the status returned.
#pragma once

#include <cstdint>

#include "vantra/vtime.h"
#include "zksess/session.h"

// Numbers are formatted into at most this many characters, date-times into at most this many.
inline constexpr uint16_t ZKI_NUMBER_TEXT_MAX = 39;
inline constexpr uint16_t ZKI_DATETIME_TEXT_MAX = 79;

extern "C" {

// Reads the next element of a list text of `length` bytes from *position: skips white space,
// takes the text up to the next accepted list separator of `format` (null: the session's), and
// reads a number (`targetType` ZKTYPE_NUMBER_LIST) or a date-time (ZKTYPE_DATETIME_LIST) from
// it into the 8 bytes at `value` (any alignment; may be null). *position then stands after what
// was read (not the whole element: a '-' after a value stays, so that the caller sees a range)
// and after the spaces and tabs that follow. ZKFAIL_END_OF_DATA when no element is left,
// ZKFAIL_OVERFLOW for a number outside the range of a double, String2Date's failures for a
// date-time; any failure sets *position to 0.
uint32_t ScanString(const char *text, uint32_t length, uint16_t targetType,
                    const ZKIVALUEFORMAT *format, const SESSION *session, uint32_t *position,
                    void *value);

// Reads a date, a time, or both (in either order) from a NUL-terminated text into the 8-byte
// time stamp at `result` (any alignment). A missing date gives a time-only stamp, a missing time
// a date-only stamp; an omitted year is this year and a two-digit year is in this century.
// *end (may be null) receives the position after what was read. ZKFAIL_BAD_FORMAT for a text
// without a date or time (the result is then all bits one), a malformed part or a date the
// platform refuses; ZKFAIL_END_OF_DATA when the text starts with neither a number nor a month.
uint32_t String2Date(const char *text, const SESSION *session, void *result, const char **end);

// Read one part at `text` into the record's date (year, month, day, weekday 0) or time (hour,
// minute, second, hundredth) fields, *end receiving the position after it. ZKFAIL_END_OF_DATA
// when no such part begins here (record and *end untouched); ZKFAIL_BAD_FORMAT for a malformed
// part.
uint32_t GetDate(const char *text, const SESSION *session, VTIME *record, const char **end);
uint32_t GetTime(const char *text, const SESSION *session, VTIME *record, const char **end);

// The month (1 to 12) whose English name *text starts with, *text advanced over the name (its
// first three letters in any case, then as many further letters as agree, case-sensitively) and
// one '.' after it; 0 and *text unchanged when it starts with no month name.
uint16_t GetMonth(const char **text);

// Writes one value of a number list or date-time list (`sourceType`) as text into `output`, which
// holds ZKI_NUMBER_TEXT_MAX + 1 or ZKI_DATETIME_TEXT_MAX bytes, under the format's number or time
// bytes (null: the session's) and the session's international settings; returns its length. For a
// ZKTYPE_TEXT target a number is followed by a NUL; for ZKTYPE_TEXT_LIST nothing follows. A
// formatting failure or another source or target type gives an empty text: output[0] = 0, 0.
uint16_t ListType2String(const void *value, char *output, uint16_t sourceType, uint16_t targetType,
                         const ZKIVALUEFORMAT *format, const SESSION *session);

// Writes the decimal digits of `number` (no sign, no leading zeros; "0" for zero) and a NUL;
// returns the address of the NUL.
char *ZKIwtoa(uint16_t number, char *output);

}  // extern "C"
