// Test helper: sets or removes an environment variable for one scope (the clock and the zone are
// read from VANTRA_CLOCK and VANTRA_TZ at every call).
#pragma once

#include "testsupport/scoped_env.h"

namespace vantra::timetest {

using archivon_test::ScopedEnv;

// A fixed clock and zone for one scope.
struct FixedTime {
    FixedTime(const char *clock, const char *zone)
        : clock_("VANTRA_CLOCK", clock), zone_("VANTRA_TZ", zone) {}
    ScopedEnv clock_, zone_;
};

constexpr const char *kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char *kNewYork = "EST5EDT,M3.2.0,M11.1.0";

}  // namespace vantra::timetest
