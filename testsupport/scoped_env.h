// Changes of the process's environment and working directory for one scope.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace archivon_test {

// Sets an environment variable (or removes it: a null value, std::nullopt) until the end of the
// scope, then puts back what was there. The platform reads VANTRA_CLOCK and VANTRA_TZ at every
// call, so a test fixes "now" and the zone this way.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value);
    ScopedEnv(const char *name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    void apply(const std::optional<std::string> &value);
    std::string name_;
    std::optional<std::string> old_;
};

// Works in `dir` until the end of the scope.
class ScopedCwd {
  public:
    explicit ScopedCwd(const std::string &dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

  private:
    std::filesystem::path old_;
};

}  // namespace archivon_test
