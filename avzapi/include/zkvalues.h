/*
 * Values of the Zelkon API: date-times, text, number and date-time lists, and the display
 * format under which numbers, date-times and lists become text.
 *
 * List layouts (host byte order, any alignment):
 *   text list:                 u16 count n; n x u16 lengths; the entries' bytes, no terminators
 *   number / date-time list:   u16 single values e; u16 ranges r; e x 8-byte values;
 *                              r x 16-byte ranges (lower bound, then upper bound)
 * Entry numbers are 1-based: 1..e name the single values of a number or date-time list,
 * e+1..e+r its ranges. Entry 0 asks a length call for the byte size of the whole list.
 *
 * Rules of every call below:
 * Threads: any thread that initialised the library; the call uses that thread's session.
 * Fails:   without a session, 0 (or ZKFAIL_NOT_INIT / ZKFAIL_THREAD_NOT_INIT) and nothing
 *          recorded; ZKFAIL_NULL_PARAMETER for a required pointer that is null.
 * Records: every other failure through ZKError; a call that gives a count, length or address
 *          gives 0 (null) after it. Plain C.
 */
#ifndef ZKVALUES_H
#define ZKVALUES_H

#include <stdint.h>

#include "zkbase.h"

#ifdef __cplusplus
extern "C" {
#endif

#include "zkpackon.h"

/* A date and time: the platform's 8-byte time stamp, in GMT. Its bits are the platform's. */
typedef struct {
    uint32_t data[2];
} ZKDATETIME;

/* A date-time taken apart in local time (ZKDatetimeFetch), the parts of a new one
 * (ZKDatetimeCreate) or the amounts to add to one (ZKDatetimeAdjust). */
typedef struct {
    int32_t year;      /* four-digit year */
    int32_t month;     /* 1 to 12 */
    int32_t day;       /* day of the month */
    int32_t weekday;   /* 1 (Sunday) to 7 (Saturday); ignored when creating */
    int32_t hour;      /* 0 to 23 */
    int32_t minute;    /* 0 to 59 */
    int32_t second;    /* 0 to 59 */
    int32_t hundredth; /* hundredths of a second */
    int32_t dst;       /* 1 when daylight saving time applies, else 0 */
    int32_t zone;      /* hours west of GMT, as the platform counts zones */
} ZKTIMEPARTS;

/* How numbers, date-times and lists are shown as text and how text is split into a list; one per
 * session (ZKGetFormat, ZKSetFormat). */
typedef struct {
    int32_t digits;         /* decimal places; only the low 8 bits are kept */
    int32_t number_format;  /* 0 general, 1 fixed, 2 scientific, 3 currency */
    int32_t number_display; /* ZKNUMDISPF_ flags; other bits are dropped */
    int32_t date_format;    /* 0 to 3 */
    int32_t time_format;    /* 0 to 1 */
    int32_t zone_format;    /* 0 to 2 */
    int32_t structure;      /* 0 date, 1 time, 2 date and time, 3 time only for today */
    int32_t list_separator; /* 0 to 5: 1 space, 2 comma-space, 3 semicolon-space, 4 newline,
                               5 two newlines; 0 counts as comma-space */
    int32_t list_accept;    /* ZKSEPALLOWF_ flags; other bits are dropped */
} ZKFORMAT;

ZKAPI_CHECK_SIZE(ZKDATETIME, 8);
ZKAPI_CHECK_SIZE(ZKTIMEPARTS, 40);
ZKAPI_CHECK_SIZE(ZKFORMAT, 36);

/* The format of a new session: ZKFORMATDEFAULT. */
ZKAPI_EXPORT extern const ZKFORMAT ZKFORMAT_DEFAULT;

/* ---- Text lists ---- */

/* The number of entries; 0 for a null list (ZKFAIL_NULL_PARAMETER). */
ZKAPI_EXPORT uint32_t ZKTextListGetCount(const void *list);

/* The length of entry `entry`; for entry 0 the byte size of the whole list; 0 past the end. */
ZKAPI_EXPORT uint32_t ZKTextListGetLength(const void *list, uint32_t entry);

/* Copies entry `entry` and a NUL into `buffer` of `bufferSize` bytes (0: the caller guarantees
 * room) and returns the bytes copied; 0 when there is no such entry. An entry that does not fit
 * beside its NUL fails with ZKFAIL_OVERFLOW (buffer untouched), or with the session's
 * truncate-text property is cut to bufferSize - 1 bytes. A copy never ends inside a multi-byte
 * character. */
ZKAPI_EXPORT uint32_t ZKTextListFetch(const void *list, uint32_t entry, uint32_t bufferSize,
                                      char *buffer);

/* The address of entry `entry` inside the list (not terminated) and, when `length` is given, its
 * length; null and length 0 when there is no such entry. */
ZKAPI_EXPORT const char *ZKTextListGetPointer(const void *list, uint32_t entry, uint32_t *length);

/* ---- Number lists ---- */

/* The number of single values (ranges are not counted). */
ZKAPI_EXPORT uint32_t ZKNumberListGetCount(const void *list);

/* 8 for a single value, 16 for a range, the list's byte size for entry 0, 0 past the end. */
ZKAPI_EXPORT uint32_t ZKNumberListGetLength(const void *list, uint32_t entry);

/* Copies single value `entry` into *number and returns 8; 0 for entry 0, a range or past the
 * end. */
ZKAPI_EXPORT uint32_t ZKNumberListFetch(const void *list, uint32_t entry, double *number);

/* The address of single value `entry` (length 8) or of range `entry` - e (length 16); null and
 * length 0 otherwise. The address need not be aligned. */
ZKAPI_EXPORT const void *ZKNumberListGetPointer(const void *list, uint32_t entry, uint32_t *length);

/* ---- Date-time lists ---- */

/* The number of entries, single values and ranges together; *ranges (may be null) receives the
 * number of ranges. */
ZKAPI_EXPORT uint32_t ZKDatetimeListGetCount(const void *list, uint32_t *ranges);

/* As ZKNumberListGetLength. */
ZKAPI_EXPORT uint32_t ZKDatetimeListGetLength(const void *list, uint32_t entry);

/* Copies entry `entry` and returns the bytes delivered: a single value into *value (8); a range's
 * lower bound into *value and, when `upper` is given, its upper bound into *upper (16, or 8
 * without `upper`); 0 for entry 0 or past the end. */
ZKAPI_EXPORT uint32_t ZKDatetimeListFetch(const void *list, uint32_t entry, ZKDATETIME *value,
                                          ZKDATETIME *upper);

/* As ZKNumberListGetPointer. */
ZKAPI_EXPORT const void *ZKDatetimeListGetPointer(const void *list, uint32_t entry,
                                                  uint32_t *length);

/* ---- Date-times ---- */

/* The current time.
 * Gives:   *now. */
ZKAPI_EXPORT ZKSTATUS ZKDatetimeGetCurrent(ZKDATETIME *now);

/* Makes a date-time from local parts (the weekday is ignored). With `useCurrentZone` 0 the parts'
 * zone and dst flag are used as given; otherwise this machine's zone, whose daylight-saving
 * rules then decide for the date.
 * Gives:   *datetime.
 * Fails:   ZKFAIL_INVALID_DATETIME for parts that make no valid time. */
ZKAPI_EXPORT ZKSTATUS ZKDatetimeCreate(const ZKTIMEPARTS *parts, uint32_t useCurrentZone,
                                       ZKDATETIME *datetime);

/* ZKDTCONST_MINIMUM, ZKDTCONST_MAXIMUM or ZKDTCONST_WILDCARD (matches any time).
 * Gives:   *datetime.
 * Fails:   ZKFAIL_ILLEGAL_ENUM for another constant. */
ZKAPI_EXPORT ZKSTATUS ZKDatetimeConstant(uint32_t which, ZKDATETIME *datetime);

/* ZKDATETIME_JULIAN_DATE or ZKDATETIME_TICKS of a date-time.
 * Gives:   *value.
 * Fails:   ZKFAIL_INVALID_PROPERTY for another code. */
ZKAPI_EXPORT ZKSTATUS ZKDatetimeGetProperty(const ZKDATETIME *datetime, uint32_t code,
                                            int32_t *value);

/* Takes a date-time apart in local time of this machine's zone.
 * Gives:   *parts.
 * Fails:   ZKFAIL_INVALID_DATETIME for a value that cannot be taken apart; *parts is then zero. */
ZKAPI_EXPORT ZKSTATUS ZKDatetimeFetch(const ZKDATETIME *datetime, ZKTIMEPARTS *parts);

/* Negative, 0 or positive as `first` is before, equal to or after `second`; ZKFAIL_NULL_PARAMETER
 * (as the result) when either is null. */
ZKAPI_EXPORT int32_t ZKDatetimeCompare(const ZKDATETIME *first, const ZKDATETIME *second);

/* `first` minus `second` in a ZKDTDIFF_ unit; ZKFAIL_NULL_PARAMETER (as the result) when either
 * is null. After any other failure the result is 0 and the status is readable with
 * ZKErrorFetch. */
ZKAPI_EXPORT int32_t ZKDatetimeGetDiff(const ZKDATETIME *first, const ZKDATETIME *second,
                                       uint32_t unit);

/* Adds the amounts' years, months, days, hours, minutes and seconds to *datetime in place
 * (weekday, hundredth, dst and zone are not used).
 * Fails:   ZKFAIL_INVALID_DATETIME, *datetime then unchanged. */
ZKAPI_EXPORT ZKSTATUS ZKDatetimeAdjust(const ZKTIMEPARTS *amounts, ZKDATETIME *datetime);

/* ---- Formats ---- */

/* The session's format.
 * Gives:   *format. */
ZKAPI_EXPORT ZKSTATUS ZKGetFormat(ZKFORMAT *format);

/* Replaces the session's format.
 * Fails:   ZKFAIL_ILLEGAL_ENUM for a value out of range; nothing is changed then. */
ZKAPI_EXPORT ZKSTATUS ZKSetFormat(const ZKFORMAT *format);

#include "zkpackoff.h"

#ifdef __cplusplus
}
#endif

#endif
