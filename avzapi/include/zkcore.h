/*
 * Zelkon API core services: session properties, settings variables, international settings,
 * add-in task services and character-set translation.
 *
 * Rules of every call below:
 * Threads: any thread that initialised the library; the call works on that thread's session.
 * Fails:   ZKFAIL_NOT_INIT or ZKFAIL_THREAD_NOT_INIT (not recorded) before _ZKInit,
 *          ZKFAIL_NULL_PARAMETER for a required pointer that is null, ZKFAIL_OUT_OF_MEMORY.
 * Records: every other failure through ZKError. Plain C, usable from C and C++.
 */
#ifndef ZKCORE_H
#define ZKCORE_H

#include <stdint.h>

#include "zkbase.h"   /* ZKSTATUS, ZKAPI_EXPORT */
#include "zkvalues.h" /* ZKDATETIME */

#ifdef __cplusplus
extern "C" {
#endif

#include "zkpackon.h"

/* International settings of the session (ZKGetInternational, ZKSetInternational): 148 bytes.
 * Texts are NUL-terminated within their fields. */
typedef struct {
    uint32_t flags;          /* ZKINTLF_ flags */
    uint32_t dateOrder;      /* 0 month/day/year, 1 day/month/year, 2 year/month/day */
    uint32_t currencyDigits; /* 0 to 255 */
    int32_t timeZone;        /* -11 to 11 */
    char amText[ZKMAXLEN_INTL_STR];
    char pmText[ZKMAXLEN_INTL_STR];
    char currencySymbol[ZKMAXLEN_INTL_STR];
    char thousandsSeparator[ZKMAXLEN_INTL_STR];
    char decimalSeparator[ZKMAXLEN_INTL_STR];
    char dateSeparator[ZKMAXLEN_INTL_STR];
    char timeSeparator[ZKMAXLEN_INTL_STR];
    char yesterdayText[ZKMAXLEN_INTL_DAY];
    char todayText[ZKMAXLEN_INTL_DAY];
    char tomorrowText[ZKMAXLEN_INTL_DAY];
    uint8_t reserved; /* 0 */
} ZKINTL;

ZKAPI_CHECK_SIZE(ZKINTL, 148);

/* ---- Session properties (ZKSESSION_ codes) ---- */

/* Reads a session property. Numbers and booleans are written to `value` as a 32-bit integer
 * (any alignment); texts are written NUL-terminated: code 1 needs 128 bytes, 10 ZKMAXLEN_USER_NAME,
 * 14 6 bytes, 15 81 bytes, 16 ZKMAXLEN_TASK_NAME. Codes 18 to 20 need interface version 0x40000
 * and code 21 0x40106 (else ZKFAIL_INVALID_PROPERTY).
 * Gives:   the property in `value`.
 * Fails:   ZKFAIL_INVALID_PROPERTY. */
ZKAPI_EXPORT ZKSTATUS ZKGetProperty(uint32_t code, void *value);

/* Changes a session property: `value` points to a 32-bit integer (any alignment) or to a text.
 * Read-only codes give ZKFAIL_READONLY_PROPERTY; texts and numbers over their limits give
 * ZKFAIL_OVERFLOW and change nothing.
 * Fails:   ZKFAIL_INVALID_PROPERTY, ZKFAIL_READONLY_PROPERTY, ZKFAIL_OVERFLOW. */
ZKAPI_EXPORT ZKSTATUS ZKSetProperty(uint32_t code, const void *value);

/* ---- Settings variables (VANTRA.INI) ---- */

/* Reads the variable `name` into `buffer` (maximum + 1 bytes; a maximum of 0 or above 150 is
 * taken as 150). A value cut at the maximum never ends inside a multi-byte character.
 * Fails:   ZKFAIL_NOT_FOUND when the variable does not exist. */
ZKAPI_EXPORT ZKSTATUS ZKGetEnvironmentString(const char *name, uint32_t maximum, char *buffer);

/* Writes the variable `name` (a value of at most 150 characters). Without flags equal to
 * ZKSETENVF_CREATE the variable must exist already (else ZKFAIL_NOT_FOUND). A name holding '=',
 * CR or LF, or a value holding CR or LF, gives ZKFAIL_BAD_FORMAT and writes nothing.
 * Fails:   ZKFAIL_NOT_FOUND, ZKFAIL_BAD_FORMAT, ZKFAIL_OVERFLOW. */
ZKAPI_EXPORT ZKSTATUS ZKSetEnvironmentString(const char *name, const char *value, uint32_t flags);

/* ---- International settings ---- */

/* The session's international settings.
 * Gives:   *intl. */
ZKAPI_EXPORT ZKSTATUS ZKGetInternational(ZKINTL *intl);

/* Replaces the session's international settings. Every field is checked before anything is
 * stored, so a refused record changes nothing.
 * Fails:   ZKFAIL_ILLEGAL_ENUM, ZKFAIL_OVERFLOW. */
ZKAPI_EXPORT ZKSTATUS ZKSetInternational(const ZKINTL *intl);

/* ---- Add-in task services ---- */

/* Shows `text` (null for an empty line) on the task's status line, which is created, labelled
 * with the session's task name (property 16), by the first call. ZKADDINSTATF_HIDE removes the
 * line.
 * Fails:   ZKFAIL_DATA_UNAVAIL when the line cannot be made. */
ZKAPI_EXPORT ZKSTATUS ZKAddinSetStatus(const char *text, uint32_t flags);

/* Writes `text` to the server log. With ZKADDINLOGF_APPEND_ERROR the previous call's error text
 * is appended after a colon (alone when the text is null or empty). Nothing to write gives
 * ZKFAIL_NO_ACTION.
 * Fails:   ZKFAIL_NO_ACTION. */
ZKAPI_EXPORT ZKSTATUS ZKAddinLogMessage(const char *text, uint32_t flags);

/* ZKFAIL_ADDIN_TERM when the server asks the task to stop, else ZKSUCCESS; records no error. */
ZKAPI_EXPORT ZKSTATUS ZKAddinShouldTerminate(void);

/* Gives the server `milliseconds`, checking for a stop request every 5 seconds;
 * ZKFAIL_ADDIN_TERM when one was seen. */
ZKAPI_EXPORT ZKSTATUS ZKAddinYield(uint32_t milliseconds);

/* Starts a timer due every `interval` seconds (one timer per interval), first due at `start`
 * (null: one interval from now) and ending at `end` (null: never).
 * Fails:   ZKFAIL_DUPLICATE for an interval that has a timer, ZKFAIL_NO_ACTION for an interval
 *          of 0 or an end before the first due time. */
ZKAPI_EXPORT ZKSTATUS ZKAddinSetInterval(uint32_t interval, const ZKDATETIME *start,
                                         const ZKDATETIME *end);

/* The timer due first: its interval and the number of this due event (1, 2, ...). A timer not
 * yet due gives ZKFAIL_NOT_FOUND, or with `wait` non-zero is waited for (ZKFAIL_ADDIN_TERM when
 * the server asks the task to stop meanwhile).
 * Gives:   *interval and *count of the timer.
 * Fails:   ZKFAIL_NOT_FOUND, ZKFAIL_ADDIN_TERM. */
ZKAPI_EXPORT ZKSTATUS ZKAddinGetInterval(uint32_t wait, uint32_t *interval, uint32_t *count);

/* Ends the timer of `interval` seconds, or every timer for 0.
 * Fails:   ZKFAIL_NOT_FOUND when there is no such timer. */
ZKAPI_EXPORT ZKSTATUS ZKAddinClearInterval(uint32_t interval);

/* ---- Character-set translation ---- */

/* Translates `sourceLength` bytes between the machine's character set and KMBCS (mode 0 native
 * to KMBCS, 1 KMBCS to native) into `output` (at most `outputSize` bytes, 65535 at most);
 * `length` (may be null) receives the bytes written. No terminator is promised.
 * Fails:   ZKFAIL_ILLEGAL_ENUM for another mode, ZKFAIL_OVERFLOW for a source over 65535 bytes
 *          or no room for output, ZKFAIL_NO_ACTION for an empty source. */
ZKAPI_EXPORT ZKSTATUS ZKTranslate(uint32_t mode, uint32_t sourceLength, const char *source,
                                  uint32_t outputSize, char *output, uint32_t *length);

#include "zkpackoff.h"

#ifdef __cplusplus
}
#endif

#endif
