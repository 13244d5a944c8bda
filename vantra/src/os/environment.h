// Setting and removing the process's environment variables: setenv and unsetenv on UNIX,
// _putenv_s on Windows (where an empty value removes a variable).
#pragma once

#include <stdlib.h>

namespace vantra::os {

inline int setEnvironment(const char *name, const char *value) {
#if defined(_WIN32)
    return ::_putenv_s(name, value);
#else
    return ::setenv(name, value, 1);
#endif
}

inline int unsetEnvironment(const char *name) {
#if defined(_WIN32)
    return ::_putenv_s(name, "");
#else
    return ::unsetenv(name);
#endif
}

}  // namespace vantra::os
