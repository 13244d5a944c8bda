/*
 * Formats a TIMEDATE by passing it through the zone conversion with zone and daylight saving set
 * to zero, which keeps it in GMT; a stamp the conversion rejects becomes "(invalid time)".
 */
#include "identity/time_text.h"

#include <cstdio>

#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::identity {

std::string gmtText(const TIMEDATE &t) {
    VTIME v{};
    v.gm = t;
    v.zone = 0;
    v.dst = 0;
    if (TimeGMToLocalZone(&v) != VNOERROR) return "(invalid time)";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02dZ", static_cast<int>(v.year),
                  static_cast<int>(v.month), static_cast<int>(v.day), static_cast<int>(v.hour),
                  static_cast<int>(v.minute), static_cast<int>(v.second));
    return text;
}

}  // namespace vantra::identity
