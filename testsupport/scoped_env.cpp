/*
 * Saves process-wide state in the constructors and puts it back in the destructors, so scopes on
 * the same variable must end in reverse order.
 */
#include "testsupport/scoped_env.h"

#include <stdlib.h>

#include <cstdlib>

namespace archivon_test {

ScopedEnv::ScopedEnv(const char *name, const char *value)
    : ScopedEnv(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt) {}

ScopedEnv::ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
    // Copied before apply, which may invalidate getenv's pointer. A variable that was not set
    // leaves old_ empty, so the destructor removes it.
    if (const char *old = std::getenv(name)) old_ = old;
    apply(value);
}

ScopedEnv::~ScopedEnv() {
    apply(old_);
}

void ScopedEnv::apply(const std::optional<std::string> &value) {
#if defined(_WIN32)
    // Windows keeps no empty variables: setting one to "" removes it.
    ::_putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
#endif
}

ScopedCwd::ScopedCwd(const std::string &dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
    // The error_code form does not throw when the old directory is gone.
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
}

}  // namespace archivon_test
