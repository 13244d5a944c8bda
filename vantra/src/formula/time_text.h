// Reading date-times from text (@TextToTime). Accepted forms:
//   the day words of the international settings (today, yesterday, tomorrow);
//   "YYYY-MM-DD", optionally followed by "T" or blanks and a time, optionally ending in "Z" (GMT);
//   a date of one to three numbers in the settings' date order (month/day/year by default),
//   separated by the settings' date separator, "/", "-" or "."; a missing year is this year,
//   a two-digit year is in the current century;
//   a time "h:mm", "h:mm:ss" or "h:mm:ss.hh" with the settings' time separator or ":", and an
//   optional AM or PM; a date and a time separated by blanks.
// A date alone gives a date-only stamp, a time alone a time-only stamp.
#pragma once

#include <string_view>

#include "vantra/vintl.h"
#include "vantra/vtypes.h"

namespace vantra::formula {

bool parseTimeText(std::string_view text, const VINTL &intl, const TIMEDATE &now, TIMEDATE &out);

}  // namespace vantra::formula
