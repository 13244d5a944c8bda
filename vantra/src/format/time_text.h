// Time stamps as text under a time format and the international settings.
#pragma once

#include <string>

#include "vantra/vformat.h"

namespace vantra {

// The text of a stamp in local time of the current zone; the format's codes must be in range.
// VERR_TIME_INVALID for a value that is not a stamp.
VSTATUS formatStamp(const VINTL &intl, const VTIMEFMT &fmt, const TIMEDATE &value,
                    std::string &text);

}  // namespace vantra
