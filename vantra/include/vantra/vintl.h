/* International settings: the 140-byte block that the number and date-time formatters and
   parsers read. Defaults and the settings variables that change them are in docs/platform.md. */
#ifndef VANTRA_VINTL_H
#define VANTRA_VINTL_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Flags of VINTL.flags. */
#define VINTL_CURRENCY_SUFFIX 0x0001 /* the currency symbol follows the number */
#define VINTL_CURRENCY_SPACE 0x0002  /* a space between number and currency symbol */
#define VINTL_LEADING_ZERO 0x0004    /* "0.5", not ".5" */
#define VINTL_24_HOUR 0x0008         /* 24-hour clock, no AM/PM */
#define VINTL_DST_OBSERVED 0x0010    /* the zone observes daylight saving */
#define VINTL_DATE_MDY 0x0020        /* month, day, year (also when no order bit is set) */
#define VINTL_DATE_DMY 0x0040        /* day, month, year */
#define VINTL_DATE_YMD 0x0080        /* year, month, day */

#define VINTL_TEXT_SIZE 5 /* short texts: at most 4 characters and NUL */
#define VINTL_DAY_SIZE 32 /* day words: at most 31 characters and NUL */

typedef struct {
    uint16_t flags;         /* VINTL_ flags */
    uint8_t currencyDigits; /* decimal places usual for money */
    uint8_t length;         /* the block's size: 140 */
    int32_t timeZone;       /* standard zone, whole hours west of GMT, limited to -11..11 */
    char am[VINTL_TEXT_SIZE], pm[VINTL_TEXT_SIZE], currency[VINTL_TEXT_SIZE],
        thousands[VINTL_TEXT_SIZE], decimal[VINTL_TEXT_SIZE], date[VINTL_TEXT_SIZE],
        time[VINTL_TEXT_SIZE];
    char yesterday[VINTL_DAY_SIZE], today[VINTL_DAY_SIZE], tomorrow[VINTL_DAY_SIZE];
    uint8_t reserved; /* 0 */
} VINTL;

VANTRA_CHECK_SIZE(VINTL, 140);

/* Fills the first `size` bytes (at most 140) of the block from the built-in defaults, the
   settings variables of VANTRA.INI and the current time zone. */
VANTRA_API void OSGetIntlSettings(VINTL *intl, uint16_t size);

VANTRA_EXTERN_C_END

#endif
