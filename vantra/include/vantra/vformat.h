/* Numbers and time stamps as text. What every code produces is listed in docs/platform.md. */
#ifndef VANTRA_VFORMAT_H
#define VANTRA_VFORMAT_H

#include "vantra/vintl.h"
#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Number format codes. */
#define VNUMFMT_GENERAL 0    /* up to 15 significant digits, exponent when very large or small */
#define VNUMFMT_FIXED 1      /* `digits` decimal places */
#define VNUMFMT_SCIENTIFIC 2 /* one digit, `digits` decimal places, exponent */
#define VNUMFMT_CURRENCY 3   /* `digits` decimal places with the currency symbol */

/* Number display flags. */
#define VNUMFMT_PUNCTUATE 1 /* thousands separators */
#define VNUMFMT_PARENS 2    /* negative numbers in parentheses */
#define VNUMFMT_PERCENT 4   /* value x 100 followed by "%" */

typedef struct {
    uint8_t digits, format, attributes, unused;
} VNUMFMT;

/* Date codes. */
#define VTIMEFMT_DATE_FULL 0      /* day, month and four-digit year */
#define VTIMEFMT_DATE_RELATIVE 1  /* as FULL, the day words for yesterday, today, tomorrow */
#define VTIMEFMT_DATE_DAYMONTH 2  /* day and month */
#define VTIMEFMT_DATE_MONTHYEAR 3 /* month and year */
/* Time codes. */
#define VTIMEFMT_TIME_FULL 0 /* hours, minutes, seconds */
#define VTIMEFMT_TIME_HM 1   /* hours, minutes */
/* Zone codes. */
#define VTIMEFMT_ZONE_NONE 0   /* no zone */
#define VTIMEFMT_ZONE_OFFSET 1 /* "GMT+01:00" */
#define VTIMEFMT_ZONE_NAME 2   /* the zone's abbreviation, "CET" */
/* Structure codes. */
#define VTIMEFMT_DATE 0       /* the date */
#define VTIMEFMT_TIME 1       /* the time */
#define VTIMEFMT_DATETIME 2   /* date and time */
#define VTIMEFMT_TODAY_TIME 3 /* date and time; only the time for a stamp of today */

typedef struct {
    uint8_t date, time, zone, structure;
} VTIMEFMT;

VANTRA_CHECK_SIZE(VNUMFMT, 4);
VANTRA_CHECK_SIZE(VTIMEFMT, 4);

/* Both formatters write at most `maximum` bytes: the text, then a NUL when the text is shorter
   than `maximum`; *length (may be NULL) receives the text's length. A NULL `intl` means the
   built-in defaults (not the settings file), so the text is the same on every machine. A NULL
   format means the defaults: general with 2 digits for numbers; date 0, time 0, zone 0,
   structure 2 for stamps. VERR_BAD_PARAM for a NULL value or buffer or a code out of range,
   VERR_BUFFER_SMALL when the text does not fit (nothing but a NUL is written then, *length is
   0). */

/* A number too long for its format falls back to the scientific form (with fewer digits when
   needed) before VERR_BUFFER_SMALL. NaN and infinities are "NaN", "Inf" and "-Inf". */
VANTRA_API VSTATUS ConvertFLOATToText(const VINTL *intl, const VNUMFMT *fmt, const double *value,
                                      char *buffer, uint16_t maximum, uint16_t *length);

/* The stamp in local time of the current zone. Date-only and time-only stamps show the part they
   have (and no zone); the wildcard is "*". VERR_TIME_INVALID for a value that is not a stamp. */
VANTRA_API VSTATUS ConvertTIMEDATEToText(const VINTL *intl, const VTIMEFMT *fmt,
                                         const TIMEDATE *value, char *buffer, uint16_t maximum,
                                         uint16_t *length);

VANTRA_EXTERN_C_END

#endif
