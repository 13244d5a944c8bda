// ISO-like date-time texts, as VANTRA_CLOCK and `vtool time` take them:
//   2026-03-15            2026-03-15T10:00        2026-03-15 10:00:00.25
//   10:00:00              2026-03-15T10:00:00Z    2026-03-15T10:00:00+01:00
// A fraction of a second keeps its first two digits (hundredths). Ranges are not checked here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantra {

struct IsoDateTime {
    bool hasDate = false, hasTime = false;
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, hundredth = 0;
    std::optional<int32_t> offset;  // seconds east of GMT, when the text names one ("Z" is 0)
};

std::optional<IsoDateTime> parseIsoDateTime(std::string_view text);

}  // namespace vantra
