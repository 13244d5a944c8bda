// The time zone the platform works in: the POSIX rule in VANTRA_TZ when it is set and valid,
// else the machine's zone (read with localtime_r, which is thread-safe).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "time/posix_tz.h"

namespace vantra {

struct ZoneState {
    int32_t offset;          // seconds east of GMT, saving included
    int32_t standardOffset;  // seconds east of GMT without saving
    bool dst;
    std::string name;  // "CET", "EDT"; may be empty
};

class Zone {
  public:
    explicit Zone(std::optional<PosixTzRule> rule) : rule_(std::move(rule)) {}

    ZoneState at(int64_t unixSeconds) const;
    bool observesDst(int64_t unixSeconds) const;
    // Seconds that saving adds in the year of this moment (one hour when the zone has none).
    int32_t saving(int64_t unixSeconds) const;

    // The GMT moment of a local wall-clock time (both in seconds since 1970). In the repeated
    // hour `dstHint` chooses the first (saving) or the second reading; a time in the skipped hour
    // is read with the offset in force before the change.
    int64_t toGmt(int64_t localSeconds, bool dstHint) const;

    bool fromRule() const { return rule_.has_value(); }

  private:
    std::optional<PosixTzRule> rule_;
};

// The zone for this call: VANTRA_TZ is read every time, its parsed rule cached per thread.
std::shared_ptr<const Zone> currentZone();

// VANTRA_TZ as set (empty when unset), and whether it could not be parsed (the machine's zone is
// used then).
std::string vantraTzText();
bool vantraTzInvalid();

// Zone numbers: hours WEST of GMT, a zone with minutes as +/-(hours + 100 x minutes).
int32_t zoneCode(int32_t offsetEastSeconds);
// Seconds east of GMT of a zone number; nullopt for a number that is not a zone.
std::optional<int32_t> zoneOffset(int32_t code);

}  // namespace vantra
