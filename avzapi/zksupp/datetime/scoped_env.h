// Test support: an environment variable set for one scope and restored afterwards. The platform
// reads VANTRA_CLOCK and VANTRA_TZ at every call, so a test fixes "now" and the zone this way.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zkapi_test {

class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) previous_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace zkapi_test
