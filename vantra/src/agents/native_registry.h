// The native routines that stand in for agent code this platform cannot run (it has no script
// engine): registered by name for the life of the process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantra/vagent.h"

namespace vantra::agents {

struct NativeRoutine {
    VAGENTNATIVEPROC routine = nullptr;
    void *context = nullptr;
};

// The routine registered under one of `names` (each also tried without enclosing parentheses),
// the first name that has one winning.
std::optional<NativeRoutine> findNativeRoutine(const std::vector<std::string> &names);

}  // namespace vantra::agents
