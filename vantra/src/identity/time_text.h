// Stamps as identities show them: GMT, "2026-03-15 10:00:00Z", independent of any settings.
#pragma once

#include <string>

#include "vantra/vtypes.h"

namespace vantra::identity {

std::string gmtText(const TIMEDATE &t);

}  // namespace vantra::identity
