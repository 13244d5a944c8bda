// A syntax error found while compiling: its status and where the bad text is.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"

namespace vantra::formula {

struct CompileError {
    VSTATUS status;
    uint32_t offset;  // bytes from the start of the text
    uint32_t length;  // bytes of the bad text (0 at the end of the text)
};

}  // namespace vantra::formula
