// The platform's clock: the fixed moment in VANTRA_CLOCK when it is set and valid (read at every
// call), else the machine's real-time clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantra {

// Hundredths of a second since Julian day 0, 00:00 GMT.
int64_t currentInstant();

// The moment VANTRA_CLOCK names; nullopt when it is unset or not a valid date-time.
// A text without a zone is GMT; a date without a time is midnight.
std::optional<int64_t> fixedClock();

// Whether VANTRA_CLOCK is set but not valid (the real clock is used then).
bool vantraClockInvalid();

// The moment of an ISO text read as GMT (unless it names an offset); nullopt when it has no
// date, a field is out of range, or the moment is outside the stamps' range.
std::optional<int64_t> gmtInstantOfIsoText(std::string_view text);

}  // namespace vantra
