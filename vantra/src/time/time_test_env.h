// Test helper: sets or removes an environment variable for one scope (the clock and the zone are
// read from VANTRA_CLOCK and VANTRA_TZ at every call).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vantra::timetest {

class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// A fixed clock and zone for one scope.
struct FixedTime {
    FixedTime(const char *clock, const char *zone)
        : clock_("VANTRA_CLOCK", clock), zone_("VANTRA_TZ", zone) {}
    ScopedEnv clock_, zone_;
};

constexpr const char *kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char *kNewYork = "EST5EDT,M3.2.0,M11.1.0";

}  // namespace vantra::timetest
