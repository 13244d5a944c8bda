// Test support: an environment variable set for one scope and restored afterwards (the shared
// ScopedEnv in the library's test namespace).
#pragma once

#include "testsupport/scoped_env.h"

namespace zkapi_test {

using archivon_test::ScopedEnv;

}  // namespace zkapi_test
