/* Time stamps (TIMEDATE), the clock and the time zone. Every call is thread-safe.

   A TIMEDATE is two 32-bit words in GMT (layout in docs/platform.md):
     w[0] bits 0-23  ticks: hundredths of a second since midnight GMT (0 .. 8639999)
     w[1] bits 0-23  Julian day number of the GMT date (0 .. 5373484, 31 December 9999)
     w[1] bit 31     no time: a date-only stamp (its day is a local calendar date, ticks 0)
     w[1] bit 30     no date: a time-only stamp (its ticks are a local time of day, day 0)
   All other bits are 0. Both flags with every other bit 0 is the wildcard. The zero TIMEDATE is
   a valid stamp (the minimum). Order stamps only with TimeDateCompare.

   Zones are counted in hours WEST of GMT (New York 5, Berlin -1); a zone with minutes is
   +/-(hours + 100 x minutes) (India, 5:30 east: -3005). The zone never includes daylight
   saving: the dst flag says that one more hour (the zone rule's saving) is in force.

   The clock and the zone can be fixed for tests with the environment variables VANTRA_CLOCK
   (an ISO date-time such as "2026-03-15T10:00:00Z") and VANTRA_TZ (a POSIX zone rule such as
   "CET-1CEST,M3.5.0,M10.5.0/3"); both are read at every call. */
#ifndef VANTRA_VTIME_H
#define VANTRA_VTIME_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* A broken-down local time. -1 in year, month and day: no date (a time-only stamp); -1 in hour,
   minute, second and hundredth: no time (a date-only stamp). weekday is 1 (Sunday) .. 7
   (Saturday) and is ignored when converting to GMT. dst is non-zero when daylight saving is in
   force; zone as counted above; gm is the GMT stamp. */
typedef struct {
    int32_t year, month, day, weekday, hour, minute, second, hundredth, dst, zone;
    TIMEDATE gm;
} VTIME;

VANTRA_CHECK_SIZE(VTIME, 48);

/* Kinds of TimeConstant. */
#define VTIME_CONST_MINIMUM 0  /* the earliest stamp: {0, 0} */
#define VTIME_CONST_MAXIMUM 1  /* the latest stamp: 31 December 9999 23:59:59.99 GMT */
#define VTIME_CONST_WILDCARD 2 /* matches any time; orders before every other stamp */

/* Hundredths of a second in a day: the tick unit of TimeExtractTicks. */
#define VTIME_TICKS_PER_DAY 8640000u

/* The current time in GMT (VANTRA_CLOCK when set). */
VANTRA_API void OSCurrentTIMEDATE(TIMEDATE *now);

/* The zone in force now and whether daylight saving is in force now (VANTRA_TZ when set, else
   the machine's zone). Either output may be NULL. */
VANTRA_API void OSCurrentTimeZone(int32_t *zone, VBOOL *dst);

/* Builds t->gm from the local fields, t->zone and t->dst. When t->zone is the current zone and
   that zone observes daylight saving, the zone's own rules decide whether saving applies on that
   date (dst only chooses within the repeated hour; a time in the skipped hour is read with the
   offset in force before the change). Otherwise zone and dst are taken as given (one hour of
   saving). VERR_TIME_INVALID for an invalid date or time (month 13, 31 February, hour 24), a
   year outside 1..9999, or a result outside the minimum..maximum range; VERR_BAD_PARAM for
   NULL. With -1 date fields the result is a time-only stamp, with -1 time fields a date-only
   stamp, with both the wildcard. */
VANTRA_API VSTATUS TimeLocalToGM(VTIME *t);

/* Fills the local fields of t (weekday, dst and zone included) from t->gm in the current zone.
   Date-only and time-only stamps keep their local fields (the missing ones -1, weekday -1 when
   there is no date) with the current zone and dst 0; the wildcard gives -1 in every date and
   time field. VERR_TIME_INVALID for a value that is not a stamp (for instance all bits one). */
VANTRA_API VSTATUS TimeGMToLocal(VTIME *t);

/* As TimeGMToLocal, with the zone and dst already in the record (a fixed offset). */
VANTRA_API VSTATUS TimeGMToLocalZone(VTIME *t);

/* One of the VTIME_CONST_ values; an unknown kind gives the wildcard. */
VANTRA_API void TimeConstant(uint16_t kind, TIMEDATE *out);

/* The Julian day number of the stamp's date (2451545 is 1 January 2000); 0 when it has no date. */
VANTRA_API uint32_t TimeExtractJulianDate(const TIMEDATE *t);

/* Hundredths of a second since midnight (GMT; local for a time-only stamp); 0 when it has no
   time. */
VANTRA_API uint32_t TimeExtractTicks(const TIMEDATE *t);

/* Seconds a - b, each stamp cut to its whole second; limited to the int32 range. A missing time
   counts as midnight, a missing date as the other stamp's date; 0 when either is the wildcard
   or not a stamp. */
VANTRA_API int32_t TimeDateDifference(const TIMEDATE *a, const TIMEDATE *b);

/* Negative, 0 or positive: a total order. wildcard < time-only stamps (by time) < dated stamps
   (by day; a date-only stamp before the full stamps of its day) < values that are not stamps. */
VANTRA_API int TimeDateCompare(const TIMEDATE *a, const TIMEDATE *b);

/* Adds signed amounts in place. Years, months and days move the local calendar date and keep
   the local time of day (a month end is clamped: 31 January + 1 month is 28 or 29 February);
   hours, minutes and seconds then add elapsed time. A date-only stamp takes only years, months
   and days; a time-only stamp only hours, minutes and seconds (wrapping round midnight).
   VERR_TIME_INVALID (stamp unchanged) for the wildcard, a value that is not a stamp, or a result
   outside the minimum..maximum range. */
VANTRA_API VSTATUS TimeDateAdjust(TIMEDATE *t, int seconds, int minutes, int hours, int days,
                                  int months, int years);

VANTRA_EXTERN_C_END

#endif
